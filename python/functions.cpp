// SPDX-License-Identifier: BSD-2-Clause
// The module's own functions: zerka.open of a table file and zerka.sieve
// of a table in memory.
#include "functions.hpp"

#include "arguments.hpp"
#include "docstrings.hpp"
#include "errors.hpp"
#include "table.hpp"

#include "lib/zerka.h"

#include <cerrno>
#include <cstdint>

namespace zerka::internal {

namespace {

PyObject* module_open(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kwnames)
{
    static const char* const names[] = {"path"};
    PyObject* given[1] = {};
    if (!take_arguments("open", names, 1, 0, args, nargs, kwnames, given))
        return nullptr;
    owned default_path;
    if (given[0] == nullptr) {
        default_path.reset(PyUnicode_FromString(ZERKA_DEFAULT_TABLE));
        if (!default_path)
            return nullptr;
        given[0] = default_path.get();
    }
    owned encoded;
    owned name;
    if (!take_path(given[0], &encoded, &name))
        return nullptr;
    const char* path = PyBytes_AS_STRING(encoded.get());
    zerka_table* handle = nullptr;
    int code = 0;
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
    std::uint32_t max = 0;
    if (!take_arguments("sieve", names, 1, 1, args, nargs, kwnames, given) ||
        !take_index(given[0], "sieve", "max", &max))
        return nullptr;
    zerka_table* handle = nullptr;
    int code = 0;
    Py_BEGIN_ALLOW_THREADS
    code = zerka_sieve(max, &handle);
    Py_END_ALLOW_THREADS
    if (code == EINVAL) {
        PyErr_Format(PyExc_ValueError, "sieve(): max = %u: a table is sieved for 2 <= max <= %u",
                     max, ZERKA_LIMIT);
        return nullptr;
    }
    if (code == ENOMEM)
        return PyErr_Format(PyExc_MemoryError, "sieve(): no memory for the table of max = %u", max);
    if (code != 0) {
        library_error("sieve", code);
        return nullptr;
    }
    return new_table(handle);
}

}  // namespace

PyMethodDef module_functions[] = {
    {"open", method(module_open), FAST, open_doc},
    {"sieve", method(module_sieve), FAST, sieve_doc},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace zerka::internal
