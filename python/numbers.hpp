// SPDX-License-Identifier: BSD-2-Clause
// The numbers of the Python module's questions: arguments by position or by
// name, a number from a Python int, an array of numbers from anything numpy
// takes, their bounds checked, and the loop over broadcast arrays that asks
// the library element by element without the GIL.
#ifndef ZERKA_PYTHON_NUMBERS_HPP
#define ZERKA_PYTHON_NUMBERS_HPP

#define PY_SSIZE_T_CLEAN
#include <Python.h>
// numpy's C interface: one table of its functions for the whole module,
// which module.cpp imports when the module is loaded.
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#define PY_ARRAY_UNIQUE_SYMBOL zerka_python_numpy_api
#ifndef ZERKA_PYTHON_IMPORTS_NUMPY
#define NO_IMPORT_ARRAY
#endif
#include <numpy/arrayobject.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace zerka::internal {

// A reference owned, dropped at the end of its scope.
struct drop_reference {
    void operator()(PyObject* object) const { Py_DECREF(object); }
};
using owned = std::unique_ptr<PyObject, drop_reference>;

struct free_iterator {
    void operator()(NpyIter* iterator) const { NpyIter_Deallocate(iterator); }
};
using owned_iterator = std::unique_ptr<NpyIter, free_iterator>;

inline PyArrayObject* as_array(PyObject* object)
{
    return reinterpret_cast<PyArrayObject*>(object);
}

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

// A Python int as a number of the library's range, 0 ... 2^32 - 1; false
// with OverflowError for a negative one or one of 2^32 and more.
bool take_int(PyObject* value, const char* function, const char* name, std::uint32_t* number);

// Anything that is an integer by __index__ (a Python int, a numpy integer)
// as a number of that range; false with TypeError for a bool (numpy's own
// are no integers by its rules), a float or anything else, and OverflowError
// as take_int.
bool take_index(PyObject* value, const char* function, const char* name, std::uint32_t* number);

// An argument of a question as an array of integers of the host's byte
// order: an int becomes a 0-d uint32 array, anything else what numpy makes
// of it, a list or an array of objects (huge ints, or ints that no one
// integer type holds) checked and converted number by number. A new
// reference, or null with TypeError (floats, bools, strings, ...),
// OverflowError (an object out of bounds) or numpy's error set.
PyArrayObject* take_array(PyObject* value, const char* function, const char* name);

// Reads `count` elements of an array, `stride` bytes apart from `data`, into
// numbers[0 ... count - 1]; returns the index of the first that is negative
// or 2^32 or more, or count. Needs no GIL.
using load_numbers = npy_intp (*)(const char* data, npy_intp stride, npy_intp count,
                                  std::uint32_t* numbers);
// The loader of an array that take_array gave.
load_numbers loader_of(PyArrayObject* array);

// OverflowError for the element at `element` of `array`.
void element_out_of_bounds(PyArrayObject* array, const char* element, const char* function,
                           const char* name);

// How many numbers of each input the loop converts at a time: three inputs'
// worth, 12 KiB, stay in the L1 cache beside the table's words.
constexpr npy_intp BROADCAST_CHUNK = 1024;

// Why a broadcast failed when it set no error: an element out of bounds,
// or the library's error for the numbers asked.
struct broadcast_failure {
    int input = -1;  // the input with an element out of bounds, or -1
    const char* element = nullptr;
    int code = 0;  // the library's error, or 0
    std::uint32_t asked[3] = {};
};

// One inner loop of the iterator: asks each element, a chunk at a time;
// false at the first failure. Runs without the GIL.
template <int Inputs, typename Result, typename Ask>
bool ask_each(const Ask& ask, char* const* data, const npy_intp* strides, npy_intp count,
              const load_numbers* loaders, broadcast_failure* failure)
{
    std::uint32_t numbers[Inputs][BROADCAST_CHUNK];
    for (npy_intp start = 0; start < count; start += BROADCAST_CHUNK) {
        const npy_intp chunk = std::min(BROADCAST_CHUNK, count - start);
        for (int i = 0; i < Inputs; ++i) {
            const char* first = data[i] + start * strides[i];
            const npy_intp bad = loaders[i](first, strides[i], chunk, numbers[i]);
            if (bad < chunk) {
                failure->input = i;
                failure->element = first + bad * strides[i];
                return false;
            }
        }
        char* out = data[Inputs] + start * strides[Inputs];
        for (npy_intp j = 0; j < chunk; ++j) {
            std::uint32_t asked[Inputs];
            for (int i = 0; i < Inputs; ++i)
                asked[i] = numbers[i][j];
            Result result{};
            const int code = ask(asked, &result);
            if (code != 0) {
                failure->code = code;
                std::copy(asked, asked + Inputs, failure->asked);
                return false;
            }
            std::memcpy(out + j * strides[Inputs], &result, sizeof result);
        }
    }
    return true;
}

// Asks `ask(numbers, &result)` (the library's error, or 0) of every element
// of the inputs broadcast against each other as numpy broadcasts, into a new
// array of `result_type`, all without the GIL; a 0-d result is a numpy
// scalar. Null on a failure, with a Python error set, or with
// failure->code set for the caller to explain: no partial result.
template <int Inputs, typename Result, typename Ask>
PyObject* broadcast(PyObject* const* values, const char* function, const char* const* names,
                    int result_type, const Ask& ask, broadcast_failure* failure)
{
    owned inputs[Inputs];
    PyArrayObject* operands[Inputs + 1] = {};
    npy_uint32 flags[Inputs + 1] = {};
    PyArray_Descr* types[Inputs + 1] = {};
    load_numbers loaders[Inputs] = {};
    for (int i = 0; i < Inputs; ++i) {
        inputs[i].reset(reinterpret_cast<PyObject*>(take_array(values[i], function, names[i])));
        if (!inputs[i])
            return nullptr;
        operands[i] = as_array(inputs[i].get());
        flags[i] = NPY_ITER_READONLY;
        loaders[i] = loader_of(operands[i]);
    }
    owned type(reinterpret_cast<PyObject*>(PyArray_DescrFromType(result_type)));
    if (!type)
        return nullptr;
    types[Inputs] = reinterpret_cast<PyArray_Descr*>(type.get());
    flags[Inputs] = NPY_ITER_WRITEONLY | NPY_ITER_ALLOCATE;
    const owned_iterator iterator(NpyIter_MultiNew(Inputs + 1, operands,
                                                   NPY_ITER_EXTERNAL_LOOP | NPY_ITER_ZEROSIZE_OK,
                                                   NPY_KEEPORDER, NPY_NO_CASTING, flags, types));
    if (!iterator)
        return nullptr;
    if (NpyIter_GetIterSize(iterator.get()) > 0) {
        NpyIter_IterNextFunc* next = NpyIter_GetIterNext(iterator.get(), nullptr);
        if (next == nullptr)
            return nullptr;
        char** data = NpyIter_GetDataPtrArray(iterator.get());
        const npy_intp* strides = NpyIter_GetInnerStrideArray(iterator.get());
        const npy_intp* size = NpyIter_GetInnerLoopSizePtr(iterator.get());
        bool asked = true;
        Py_BEGIN_ALLOW_THREADS do
        {
            asked = ask_each<Inputs, Result>(ask, data, strides, *size, loaders, failure);
        }
        while (asked && next(iterator.get()) != 0)
            ;
        Py_END_ALLOW_THREADS if (!asked)
        {
            if (failure->input >= 0)
                element_out_of_bounds(operands[failure->input], failure->element, function,
                                      names[failure->input]);
            return nullptr;
        }
    }
    PyArrayObject* result = NpyIter_GetOperandArray(iterator.get())[Inputs];
    Py_INCREF(result);
    return PyArray_Return(result);
}

}  // namespace zerka::internal

#endif
