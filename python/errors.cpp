// SPDX-License-Identifier: BSD-2-Clause
// The library's errors in Python's words.
#include "errors.hpp"

#include <cerrno>

namespace zerka::internal {

PyObject* table_error = nullptr;

void closed_error(const char* function)
{
    PyErr_Format(PyExc_ValueError, "%s(): the table is closed", function);
}

table_facts facts_of(const zerka_table* handle)
{
    table_facts facts;
    facts.covers = zerka_covers(handle);
    if (zerka_count(handle, 0, facts.covers, &facts.primes) != 0)
        facts.primes = 0;
    return facts;
}

void past_the_end(const char* function, const char* name, std::uint32_t n, const table_facts& facts)
{
    PyErr_Format(PyExc_ValueError, "%s(): %s = %u is past the table's end: it covers 0 ... %u",
                 function, name, n, facts.covers);
}

void bad_k(const char* function, std::uint32_t k)
{
    PyErr_Format(PyExc_ValueError,
                 "%s(): k = %u: the k-tuplets are those of k = 1 (the primes) ... 6", function, k);
}

void library_error(const char* function, int code)
{
    if (code == ENOMEM)
        PyErr_NoMemory();
    else
        PyErr_Format(PyExc_ValueError, "%s(): %s", function, zerka_strerror(code));
}

void range_error(const char* function, int code, std::uint32_t k, std::uint32_t max,
                 const table_facts& facts)
{
    if (code == ERANGE)
        past_the_end(function, "max", max, facts);
    else if (code == EINVAL)
        bad_k(function, k);
    else
        library_error(function, code);
}

void neighbour_error(const char* function, int code, std::uint32_t n, const table_facts& facts,
                     bool upward)
{
    if (code == ERANGE && n > facts.covers)
        past_the_end(function, "n", n, facts);
    else if (code == ERANGE && upward)
        PyErr_Format(PyExc_ValueError, "%s(): n = %u: no prime from n up to the table's end, %u",
                     function, n, facts.covers);
    else if (code == ERANGE)
        PyErr_Format(PyExc_ValueError, "%s(): n = %u: no prime is n or below, the first is 2",
                     function, n);
    else
        library_error(function, code);
}

void file_error(int code, PyObject* filename)
{
    if (code == ENOMEM) {
        PyErr_Format(PyExc_MemoryError, "%s: %R", zerka_strerror(code), filename);
        return;
    }
    if (code > 0) {
        errno = code;
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, filename);
        return;
    }
    const owned message(PyUnicode_FromFormat("%R %s", filename, zerka_strerror(code)));
    if (!message)
        return;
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
