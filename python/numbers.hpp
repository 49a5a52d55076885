// SPDX-License-Identifier: BSD-2-Clause
// The numbers of the Python module's questions: arguments, ints and arrays
// checked to be of 0 ... 2^32 - 1, and the loop over broadcast arrays.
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

#include "workers.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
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

// The least elements a worker of a broadcast takes: 32768 random lookups in
// the largest table, about a millisecond, against some 20 us to start its
// thread. On 15 CPUs is_prime of 10^6 random numbers then takes 4 ms
// instead of 36 on one (the lookups wait on memory, which the threads wait
// on side by side).
constexpr npy_intp PARALLEL_ELEMENTS = npy_intp{1} << 15;

// Why a broadcast failed when it set no error: an element out of bounds,
// or the library's error for the numbers asked.
struct broadcast_failure {
    int input = -1;  // the input with an element out of bounds, or -1
    const char* element = nullptr;
    int code = 0;  // the library's error, or 0
    std::uint32_t asked[3] = {};
};

// One inner loop of the iterator: asks each element, a chunk at a time;
// false at the first failure, true also when another part failed first.
// Runs without the GIL.
template <int Inputs, typename Result, typename Ask>
bool ask_each(const Ask& ask, char* const* data, const npy_intp* strides, npy_intp count,
              const load_numbers* loaders, const std::atomic<bool>& stop,
              broadcast_failure* failure)
{
    std::uint32_t numbers[Inputs][BROADCAST_CHUNK];
    for (npy_intp start = 0; start < count && !stop.load(std::memory_order_relaxed);
         start += BROADCAST_CHUNK) {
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

// A worker's share of a broadcast: a copy of the iterator (none for the
// first, which takes the iterator itself) over its range of the elements.
struct broadcast_part {
    owned_iterator copy;
    NpyIter* iterator = nullptr;
    NpyIter_IterNextFunc* next = nullptr;
    char** data = nullptr;
    const npy_intp* strides = nullptr;
    const npy_intp* size = nullptr;
    bool asked = true;
    broadcast_failure failure;
};

// Asks every element of the iterator's `size` over the workers, without the
// GIL; false with a Python error set, or with *failure set.
template <int Inputs, typename Result, typename Ask>
bool ask_in_parts(NpyIter* iterator, npy_intp size, const load_numbers* loaders, const Ask& ask,
                  broadcast_failure* failure)
{
    const unsigned count = workers_for(static_cast<std::size_t>(size), PARALLEL_ELEMENTS);
    broadcast_part parts[MOST_WORKERS];
    for (unsigned i = 0; i < count; ++i) {
        broadcast_part& part = parts[i];
        if (i > 0) {
            part.copy.reset(NpyIter_Copy(iterator));
            if (!part.copy)
                return false;
        }
        part.iterator = i > 0 ? part.copy.get() : iterator;
        if (NpyIter_ResetToIterIndexRange(part.iterator, size * i / count, size * (i + 1) / count,
                                          nullptr) != NPY_SUCCEED)
            return false;
        part.next = NpyIter_GetIterNext(part.iterator, nullptr);
        if (part.next == nullptr)
            return false;
        part.data = NpyIter_GetDataPtrArray(part.iterator);
        part.strides = NpyIter_GetInnerStrideArray(part.iterator);
        part.size = NpyIter_GetInnerLoopSizePtr(part.iterator);
    }
    std::atomic<bool> failed{false};
    auto run = [&](unsigned i) {
        broadcast_part& part = parts[i];
        do {
            part.asked = ask_each<Inputs, Result>(ask, part.data, part.strides, *part.size, loaders,
                                                  failed, &part.failure);
        } while (part.asked && !failed.load(std::memory_order_relaxed) &&
                 part.next(part.iterator) != 0);
        if (!part.asked)
            failed.store(true, std::memory_order_relaxed);
    };
    Py_BEGIN_ALLOW_THREADS run_parts(count, run);
    Py_END_ALLOW_THREADS for (unsigned i = 0; i < count; ++i)
    {
        if (!parts[i].asked) {
            *failure = parts[i].failure;
            return false;
        }
    }
    return true;
}

// Asks `ask(numbers, &result)` (the library's error, or 0) of every element
// of the inputs broadcast against each other as numpy broadcasts, into a new
// array of `result_type`, without the GIL and over the workers; a 0-d
// result is a numpy scalar. `start()` begins the question once the inputs
// are taken, which may run Python code (an element's __index__) that must
// not find a question of its own thread in flight (a close would wait for
// it for ever); false, with an error set, ends the call. Null on a failure,
// with a Python error set, or with failure->code set for the caller to
// explain: no partial result.
template <int Inputs, typename Result, typename Start, typename Ask>
PyObject* broadcast(PyObject* const* values, const char* function, const char* const* names,
                    int result_type, const Start& start, const Ask& ask, broadcast_failure* failure)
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
    // Ranges of the elements for the workers need a buffered iterator; it
    // never buffers here, the inputs being read as they lie and the result
    // made aligned in the host's order.
    const owned_iterator iterator(NpyIter_MultiNew(Inputs + 1, operands,
                                                   NPY_ITER_EXTERNAL_LOOP | NPY_ITER_ZEROSIZE_OK |
                                                       NPY_ITER_BUFFERED | NPY_ITER_GROWINNER |
                                                       NPY_ITER_RANGED | NPY_ITER_DELAY_BUFALLOC,
                                                   NPY_KEEPORDER, NPY_NO_CASTING, flags, types));
    if (!iterator || !start())
        return nullptr;
    const npy_intp size = NpyIter_GetIterSize(iterator.get());
    if (size > 0 && !ask_in_parts<Inputs, Result>(iterator.get(), size, loaders, ask, failure)) {
        if (failure->input >= 0)
            element_out_of_bounds(operands[failure->input], failure->element, function,
                                  names[failure->input]);
        return nullptr;
    }
    PyArrayObject* result = NpyIter_GetOperandArray(iterator.get())[Inputs];
    Py_INCREF(result);
    return PyArray_Return(result);
}

}  // namespace zerka::internal

#endif
