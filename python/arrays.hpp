// SPDX-License-Identifier: BSD-2-Clause
// The arrays of the questions' numbers: any argument as an integer array of
// the host's byte order, read without the GIL a run of elements at a time,
// each checked to be of 0 ... 2^64 - 1.
#ifndef ZERKA_PYTHON_ARRAYS_HPP
#define ZERKA_PYTHON_ARRAYS_HPP

#include "python.hpp"

#include <cstdint>

namespace zerka::internal {

// An argument of a question as an array of integers of the host's byte
// order: an int becomes a 0-d uint64 array, anything else what numpy makes
// of it, a list or an array of objects (huge ints, or ints that no one
// integer type holds) checked and converted number by number. A new
// reference, or null with TypeError (floats, bools, strings, ...),
// OverflowError (an object out of bounds) or numpy's error set.
PyArrayObject* take_array(PyObject* value, const char* function, const char* name);

// Reads `count` elements of an array, `stride` bytes apart from `data`, into
// numbers[0 ... count - 1]; returns the index of the first that is negative,
// or count. Needs no GIL.
using load_numbers = npy_intp (*)(const char* data, npy_intp stride, npy_intp count,
                                  std::uint64_t* numbers);
// The loader of an array that take_array gave.
load_numbers loader_of(PyArrayObject* array);

// The largest number of an array that take_array gave, or where its dtype
// holds no number above `enough`, the largest that it holds; the GIL is
// released while a large array is read. An element out of bounds is none
// of them: the question's own loop refuses it in its place. False with
// numpy's error set.
bool largest_number(PyArrayObject* array, std::uint64_t enough, std::uint64_t* largest);

// OverflowError for the element at `element` of `array`.
void element_out_of_bounds(PyArrayObject* array, const char* element, const char* function,
                           const char* name);

}  // namespace zerka::internal

#endif
