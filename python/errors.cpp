// SPDX-License-Identifier: BSD-2-Clause
// The library's errors in Python's words.
#include "errors.hpp"

#include "lib/zerka.h"

#include <cerrno>
#include <cstdio>

namespace zerka::internal {

// Turns the library's error codes and the module's own refusals into a pending Python exception.
// Each function returns nothing, so the caller must still return its own failure value after the
// call. The functions narrow by cause: range_error picks out a bad k and hands the rest to
// library_error, while file_error sorts a table file's codes by sign. table_error is null until
// the module sets it, and file_error calls it to build an exception.
PyObject* table_error = nullptr;

void closed_error(const char* function)
{
    PyErr_Format(PyExc_ValueError, "%s(): the table is closed", function);
}

void bad_k(const char* function, std::uint64_t k)
{
    PyErr_Format(PyExc_ValueError,
                 "%s(): k = %llu: the k-tuplets are those of k = 1 (the primes) ... 6", function,
                 static_cast<unsigned long long>(k));
}

void does_not_fit(const char* function, const char* const* names, const std::uint64_t* asked,
                  int count, std::uint64_t answer)
{
    // The pairs are joined first, as in "x = 10, k = 2" for two numbers. snprintf returns the
    // length it wanted, so a cut text can push `at` past 128; the loop's test then stops before
    // the size left wraps round.
    char numbers[128] = {};
    int at = 0;
    for (int i = 0; i < count && at < static_cast<int>(sizeof numbers); ++i)
        at += std::snprintf(numbers + at, sizeof numbers - static_cast<std::size_t>(at),
                            "%s%s = %llu", i > 0 ? ", " : "", names[i],
                            static_cast<unsigned long long>(asked[i]));
    PyErr_Format(PyExc_OverflowError, "%s(): %llu, the answer for %s, does not fit dtype uint32",
                 function, static_cast<unsigned long long>(answer), numbers);
}

void library_error(const char* function, int code)
{
    if (code == ENOMEM)
        PyErr_NoMemory();
    else
        PyErr_Format(PyExc_ValueError, "%s(): %s", function, zerka_strerror(code));
}

void range_error(const char* function, int code, std::uint64_t k)
{
    if (code == EINVAL)
        bad_k(function, k);
    else
        library_error(function, code);
}

void file_error(int code, PyObject* filename)
{
    // Tested before the other positive codes, since ENOMEM is positive too and would otherwise
    // become an OSError.
    if (code == ENOMEM) {
        PyErr_Format(PyExc_MemoryError, "%s: %R", zerka_strerror(code), filename);
        return;
    }
    if (code > 0) {
        // The call below reads errno and picks the subclass from it: ENOENT gives
        // FileNotFoundError.
        errno = code;
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, filename);
        return;
    }
    const owned message(PyUnicode_FromFormat("%R %s", filename, zerka_strerror(code)));
    if (!message)
        return;
    // The exception is built by hand so that its attributes are there before it is raised. Where a
    // step fails, the early return leaves that step's own error set.
    const owned error(PyObject_CallOneArg(table_error, message.get()));
    if (!error)
        return;
    const owned number(PyLong_FromLong(code));
    const owned words(PyUnicode_FromString(zerka_strerror(code)));
    if (!number || !words || PyObject_SetAttrString(error.get(), "errno", number.get()) != 0 ||
        PyObject_SetAttrString(error.get(), "strerror", words.get()) != 0 ||
        PyObject_SetAttrString(error.get(), "filename", filename) != 0)
        return;
    PyErr_SetObject(table_error, error.get());
}

}  // namespace zerka::internal
