// SPDX-License-Identifier: BSD-2-Clause
// The arguments of the module's functions and methods, each number checked
// to be an integer of 0 ... 2^64 - 1, never truncated.
#include "arguments.hpp"

#include "masks.hpp"

#include <limits>

namespace zerka::internal {

// Sorts the arguments of a Python call into slots by position and name, then turns single ones
// into a uint64, a numpy type number or an encoded path. The shift from one_bound_shift fits
// take_arguments, which only places the objects; their types are checked afterwards, one value at
// a time. The converters return false on failure and write their results through pointers. Nothing
// is kept between calls.
bool is_bool(PyObject* value)
{
    return PyBool_Check(value) || PyArray_IsScalar(value, Bool);
}

void not_an_integer(const char* function, const char* name, PyObject* value)
{
    PyErr_Format(PyExc_TypeError, "%s(): %s must be an integer, not %.200s", function, name,
                 Py_TYPE(value)->tp_name);
}

void number_out_of_bounds(const char* function, const char* name, PyObject* value)
{
    PyErr_Format(PyExc_OverflowError, "%s(): %s = %R is out of bounds for uint64 (0 ... %llu)",
                 function, name, value, std::numeric_limits<unsigned long long>::max());
}

// The caller must fill `given` with nulls first, since a null slot is how a missing argument is
// recognised. The slots receive borrowed pointers, and after a false return some may already be
// filled.
bool take_arguments(const char* function, const char* const* names, int count, int required,
                    PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** given,
                    int shift)
{
    const Py_ssize_t named = kwnames != nullptr ? PyTuple_GET_SIZE(kwnames) : 0;
    if (nargs + shift > count) {
        PyErr_Format(PyExc_TypeError, "%s() takes at most %d argument%s (%zd given)", function,
                     count, count == 1 ? "" : "s", nargs + named);
        return false;
    }
    for (Py_ssize_t i = 0; i < nargs; ++i)
        given[shift + i] = args[i];
    for (Py_ssize_t j = 0; j < named; ++j) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, j);
        int at = 0;
        while (at < count && PyUnicode_CompareWithASCIIString(key, names[at]) != 0)
            ++at;
        if (at == count) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function,
                         key);
            return false;
        }
        // Only slots filled by position clash; with shift 1, slot 0 may still be named.
        if (at >= shift && at < shift + nargs) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", function,
                         names[at]);
            return false;
        }
        given[at] = args[nargs + j];
    }
    // Slots below `shift` are not demanded: with shift 1, a call may leave out the first argument
    // even where `required` is 2.
    for (int i = shift; i < required; ++i) {
        if (given[i] == nullptr) {
            PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s' (pos %d)", function,
                         names[i], i + 1);
            return false;
        }
    }
    return true;
}

// A lone positional bound is the upper one unless `max` is also named: (10) gives shift 1, so 10
// lands in slot 1, while (10, max=20) gives 0, so 10 lands in slot 0. With no positionals, 1 lets
// slot 0 stay empty.
int one_bound_shift(Py_ssize_t nargs, PyObject* kwnames)
{
    if (nargs != 1)
        return nargs == 0 ? 1 : 0;
    const Py_ssize_t named = kwnames != nullptr ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t j = 0; j < named; ++j)
        if (PyUnicode_CompareWithASCIIString(PyTuple_GET_ITEM(kwnames, j), "max") == 0)
            return 0;
    return 1;
}

bool take_index(PyObject* value, const char* function, const char* name, std::uint64_t* number)
{
    if (is_int(value))
        return take_int(value, function, name, number);
    if (is_bool(value) || PyIndex_Check(value) == 0) {
        not_an_integer(function, name, value);
        return false;
    }
    // numpy gives a masked element's data as its index.
    if (is_masked_array(value)) {
        // Positive means masked and gets its message here; a negative result also fails, but
        // without a new message.
        const int masked = holds_a_masked_element(value);
        if (masked > 0)
            PyErr_Format(PyExc_TypeError, "%s(): %s is masked: one integer is needed here",
                         function, name);
        if (masked != 0)
            return false;
    }
    const owned index(PyNumber_Index(value));
    return index && take_int(index.get(), function, name, number);
}

bool take_result_type(PyObject* dtype, const char* function, int* type)
{
    *type = -1;
    // None must be caught before the converter, which would read it as numpy's default float64 and
    // so have it refused below.
    if (dtype == nullptr || dtype == Py_None)
        return true;
    PyArray_Descr* descr = nullptr;
    if (PyArray_DescrConverter(dtype, &descr) == NPY_FAIL)
        return false;
    // Takes over the converter's new reference, so that each return below releases it.
    const owned held(reinterpret_cast<PyObject*>(descr));
    // numpy.ulonglong is the same integers as numpy.uint64 under another
    // number; the byte order of the result is always the host's.
    if (descr->kind == 'u' && PyArray_ISNBO(descr->byteorder) &&
        (descr->elsize == 4 || descr->elsize == 8)) {
        *type = descr->elsize == 4 ? NPY_UINT32 : NPY_UINT64;
        return true;
    }
    PyErr_Format(PyExc_TypeError, "%s(): dtype must be numpy.uint32 or numpy.uint64, not %R",
                 function, held.get());
    return false;
}

bool take_path(PyObject* path, owned* encoded, owned* name)
{
    name->reset(PyOS_FSPath(path));
    if (!*name)
        return false;
    PyObject* bytes = nullptr;
    // Encodes a str to bytes in the filesystem encoding and refuses embedded null characters; on
    // failure `name` is already set, `encoded` untouched.
    if (PyUnicode_FSConverter(name->get(), &bytes) == 0)
        return false;
    encoded->reset(bytes);
    return true;
}

}  // namespace zerka::internal
