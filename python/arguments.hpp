// SPDX-License-Identifier: BSD-2-Clause
// The arguments of the module's functions and methods: taken by position or
// by name, ints and integers checked to be of 0 ... 2^32 - 1, and paths.
#ifndef ZERKA_PYTHON_ARGUMENTS_HPP
#define ZERKA_PYTHON_ARGUMENTS_HPP

#include "python.hpp"

#include <cstdint>
#include <limits>

namespace zerka::internal {

// Takes the arguments of a method of the fast calling convention, by
// position or by name, into given[0 ... count - 1], leaving those not passed
// as they are (null, or a default). False with TypeError set, in the words
// Python uses for its own functions: too many, an unknown name, one given
// twice, or one of the first `required` missing.
bool take_arguments(const char* function, const char* const* names, int count, int required,
                    PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** given);

// A Python int, not a bool: the questions' scalar case.
inline bool is_int(PyObject* value)
{
    return PyLong_Check(value) && !PyBool_Check(value);
}

// Python's bool and numpy's: no integers here, as numpy has them for an
// index (operator.index(numpy.True_) is deprecated).
bool is_bool(PyObject* value);

// TypeError: `name` must be an integer, not what `value` is.
void not_an_integer(const char* function, const char* name, PyObject* value);

// OverflowError for a number out of 0 ... 2^32 - 1.
void number_out_of_bounds(const char* function, const char* name, PyObject* value);

// A Python int as a number of the library's range, 0 ... 2^32 - 1; false
// with OverflowError for a negative one or one of 2^32 and more. Inline:
// it is most of a scalar question's cost.
inline bool take_int(PyObject* value, const char* function, const char* name, std::uint32_t* number)
{
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(value, &overflow);
    if (overflow == 0 && n >= 0 && n <= std::numeric_limits<std::uint32_t>::max()) {
        *number = static_cast<std::uint32_t>(n);
        return true;
    }
    if (n == -1 && PyErr_Occurred() != nullptr)
        return false;
    number_out_of_bounds(function, name, value);
    return false;
}

// Anything that is an integer by __index__ (a Python int, a numpy integer)
// as a number of that range; false with TypeError for a bool (numpy's own
// are no integers by its rules), a masked element, a float or anything
// else, and OverflowError as take_int.
bool take_index(PyObject* value, const char* function, const char* name, std::uint32_t* number);

// A path as the library takes it, encoded, and as errors name it, as
// os.fspath gives it (a str or bytes); false with the interpreter's error.
bool take_path(PyObject* path, owned* encoded, owned* name);

}  // namespace zerka::internal

#endif
