// SPDX-License-Identifier: BSD-2-Clause
// The arguments of the module's functions and methods: taken by position or
// by name, ints and integers checked to be of 0 ... 2^64 - 1, the dtype of a
// result, and paths.
#ifndef ZERKA_PYTHON_ARGUMENTS_HPP
#define ZERKA_PYTHON_ARGUMENTS_HPP

#include "python.hpp"

#include <cstdint>

namespace zerka::internal {

// Takes the arguments of a method of the fast calling convention, by
// position or by name, into given[0 ... count - 1], leaving those not passed
// as they are (null, or a default). The positional ones go to given[shift]
// on: 1 for a range given by its max alone (count(max)), whose min keeps its
// default. False with TypeError set, in the words Python uses for its own
// functions: too many, an unknown name, one given twice, or one of the first
// `required` missing (but those before `shift`).
bool take_arguments(const char* function, const char* const* names, int count, int required,
                    PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** given,
                    int shift = 0);

// The shift of take_arguments for a question of a range that may be given
// by its max alone: 1 for one argument by position and no max= beside it
// (count(max), count(max, min=...)) and for none (count(max=...)), else 0.
int one_bound_shift(Py_ssize_t nargs, PyObject* kwnames);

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

// OverflowError for a number out of 0 ... 2^64 - 1.
void number_out_of_bounds(const char* function, const char* name, PyObject* value);

// A Python int as a number of the module's range, 0 ... 2^64 - 1; false
// with OverflowError for a negative one or one of 2^64 and more. Inline:
// it is most of a scalar question's cost.
inline bool take_int(PyObject* value, const char* function, const char* name, std::uint64_t* number)
{
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(value, &overflow);
    if (overflow == 0 && n >= 0) {
        *number = static_cast<std::uint64_t>(n);
        return true;
    }
    if (overflow == 0 && n == -1 && PyErr_Occurred() != nullptr)
        return false;
    if (overflow > 0) {
        // 2^63 ... 2^64 - 1, or more.
        const unsigned long long large = PyLong_AsUnsignedLongLong(value);
        if (large != static_cast<unsigned long long>(-1) || PyErr_Occurred() == nullptr) {
            *number = large;
            return true;
        }
        if (!PyErr_ExceptionMatches(PyExc_OverflowError))
            return false;
        PyErr_Clear();
    }
    number_out_of_bounds(function, name, value);
    return false;
}

// Anything that is an integer by __index__ (a Python int, a numpy integer)
// as a number of that range; false with TypeError for a bool (numpy's own
// are no integers by its rules), a masked element, a float or anything
// else, and OverflowError as take_int.
bool take_index(PyObject* value, const char* function, const char* name, std::uint64_t* number);

// The dtype= of a question's result: null or None for the question's own
// choice (*type = -1), else numpy.uint32 or numpy.uint64, or anything
// numpy makes one of them of ("uint32", numpy.dtype("u8"), ...); false with
// TypeError for any other.
bool take_result_type(PyObject* dtype, const char* function, int* type);

// A path as the library takes it, encoded, and as errors name it, as
// os.fspath gives it (a str or bytes); false with the interpreter's error.
bool take_path(PyObject* path, owned* encoded, owned* name);

}  // namespace zerka::internal

#endif
