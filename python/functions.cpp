// SPDX-License-Identifier: BSD-2-Clause
// The module's own functions: zerka.open of a table file, zerka.sieve of a
// table in memory, and the questions that need no table.
#include "functions.hpp"

#include "arguments.hpp"
#include "docstrings.hpp"
#include "errors.hpp"
#include "questions.hpp"
#include "table.hpp"
#include "walks.hpp"

#include "lib/zerka.h"

#include <cerrno>
#include <cstdint>

namespace zerka::internal {

namespace {

// Makes tables from a file or by sieving, and lists the functions that the module offers. Both
// makers take the same path: arguments are checked with the GIL held, the library works without
// it, and a code other than 0 becomes a Python exception once it is held again. On success the new
// handle goes to new_table, whose result is returned.
PyObject* module_open(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kwnames)
{
    static const char* const names[] = {"path"};
    PyObject* given[1] = {};
    if (!take_arguments("open", names, 1, 0, args, nargs, kwnames, given))
        return nullptr;
    // given[0] only borrows the default path, so this owner must live as long as given[0] is used.
    owned default_path;
    if (given[0] == nullptr) {
        default_path.reset(PyUnicode_FromString(ZERKA_DEFAULT_TABLE));
        if (!default_path)
            return nullptr;
        given[0] = default_path.get();
    }
    // `encoded` owns the bytes that `path` points into and must outlive zerka_open; `name` is kept
    // for the error's filename.
    owned encoded;
    owned name;
    if (!take_path(given[0], &encoded, &name))
        return nullptr;
    const char* path = PyBytes_AS_STRING(encoded.get());
    zerka_table* handle = nullptr;
    int code = 0;
    // Nothing of Python's may be touched until the GIL is back, so the code is only stored here
    // and turned into an exception afterwards.
    Py_BEGIN_ALLOW_THREADS
    code = zerka_open(path, &handle);
    Py_END_ALLOW_THREADS
    if (code != 0) {
        file_error(code, name.get());
        return nullptr;
    }
    return new_table(handle);
}

PyObject* module_sieve(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames)
{
    static const char* const names[] = {"max"};
    PyObject* given[1] = {};
    std::uint64_t asked = 0;
    // The order matters: given[0] is read only once take_arguments has succeeded.
    if (!take_arguments("sieve", names, 1, 1, args, nargs, kwnames, given) ||
        !take_index(given[0], "sieve", "max", &asked))
        return nullptr;
    // Checked on the 64-bit number, before the cast below: 4294967298 would narrow to 2 and pass
    // for a valid max.
    if (asked < 2 || asked > ZERKA_LIMIT) {
        PyErr_Format(PyExc_ValueError, "sieve(): max = %llu: a table is sieved for 2 <= max <= %u",
                     static_cast<unsigned long long>(asked), ZERKA_LIMIT);
        return nullptr;
    }
    const auto max = static_cast<std::uint32_t>(asked);
    zerka_table* handle = nullptr;
    int code = 0;
    Py_BEGIN_ALLOW_THREADS
    code = zerka_sieve(max, &handle);
    Py_END_ALLOW_THREADS
    if (code == ENOMEM)
        return PyErr_Format(PyExc_MemoryError, "sieve(): no memory for the table of max = %u", max);
    // ENOMEM has returned above with a message naming max, so library_error sets a ValueError
    // here.
    if (code != 0) {
        library_error("sieve", code);
        return nullptr;
    }
    return new_table(handle);
}

}  // namespace

// The interpreter reads entries until the null one, which must stay last.
PyMethodDef module_functions[] = {
    {"open", method(module_open), FAST, open_doc},
    {"sieve", method(module_sieve), FAST, sieve_doc},
    {"is_prime", method(module_is_prime), FAST, module_is_prime_doc},
    {"count", method(module_count), FAST, module_count_doc},
    {"nth_prime", method(module_nth_prime), FAST, module_nth_prime_doc},
    {"next_prime", method(module_next_prime), FAST, module_next_prime_doc},
    {"prev_prime", method(module_prev_prime), FAST, module_prev_prime_doc},
    {"count_tuplets", method(module_count_tuplets), FAST, module_count_tuplets_doc},
    {"primes", method(module_primes), FAST, module_primes_doc},
    {"tuplets", method(module_tuplets), FAST, module_tuplets_doc},
    {"iter_primes", method(module_iter_primes), FAST, module_iter_primes_doc},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace zerka::internal
