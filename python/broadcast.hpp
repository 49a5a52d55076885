// SPDX-License-Identifier: BSD-2-Clause
// The loop of a question over arrays broadcast against each other, as
// numpy broadcasts them: a chunk of each input's numbers at a time, split
// over the workers, without the GIL.
#ifndef ZERKA_PYTHON_BROADCAST_HPP
#define ZERKA_PYTHON_BROADCAST_HPP

#include "arrays.hpp"
#include "python.hpp"
#include "workers.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace zerka::internal {

// How many numbers of each input the loop converts at a time: three inputs'
// worth, 24 KiB, stay in the L1 cache beside the table's words.
constexpr npy_intp BROADCAST_CHUNK = 1024;

// The least elements a worker of a broadcast takes where each is a lookup
// in a table: 32768 random lookups in the largest table, about a
// millisecond, against some 20 us to start its thread. On 15 CPUs is_prime
// of 10^6 random numbers then takes 4 ms instead of 36 on one (the lookups
// wait on memory, which the threads wait on side by side). The questions
// that sieve take fewer (questions.cpp).
constexpr npy_intp PARALLEL_LOOKUPS = npy_intp{1} << 15;

// The failure of an answer that a result of dtype uint32 cannot hold,
// beside the library's errors (positive, or small and negative).
constexpr int DOES_NOT_FIT = -1000;

// Why a broadcast failed when it set no error: an element out of bounds,
// the library's error for the numbers asked, or an answer that does not
// fit the result's dtype; known once the lease's work is done.
struct broadcast_failure {
    int input = -1;  // the input with an element out of bounds, or -1
    const char* element = nullptr;
    int code = 0;  // the library's error, DOES_NOT_FIT, or 0
    std::uint64_t asked[3] = {};
    std::uint64_t answer = 0;  // of DOES_NOT_FIT
};

// One inner loop of the iterator: asks each element, a chunk at a time,
// and stores each answer as a `Stored` (npy_bool, npy_uint32 or
// npy_uint64); false at the first failure, true also when another part
// failed first. Runs without the GIL.
template <int Inputs, typename Stored, typename Ask>
bool ask_each(const Ask& ask, char* const* data, const npy_intp* strides, npy_intp count,
              const load_numbers* loaders, const std::atomic<bool>& stop,
              broadcast_failure* failure)
{
    std::uint64_t numbers[Inputs][BROADCAST_CHUNK];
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
            std::uint64_t asked[Inputs];
            for (int i = 0; i < Inputs; ++i)
                asked[i] = numbers[i][j];
            std::uint64_t answer = 0;
            int code = ask(asked, &answer);
            if (code == 0 && sizeof(Stored) == 4 && answer > UINT32_MAX)
                code = DOES_NOT_FIT;
            if (code != 0) {
                failure->code = code;
                failure->answer = answer;
                std::copy(asked, asked + Inputs, failure->asked);
                return false;
            }
            const auto stored = static_cast<Stored>(answer);
            std::memcpy(out + j * strides[Inputs], &stored, sizeof stored);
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

// Splits the iterator's `size` elements into `count` parts, one a worker,
// with the GIL held; false with a Python error set.
inline bool split_into_parts(NpyIter* iterator, npy_intp size, broadcast_part* parts,
                             unsigned count)
{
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
    return true;
}

// Asks `ask(numbers, &answer)` (the library's error, or 0) of every element
// of the inputs broadcast against each other as numpy broadcasts, into a new
// array, over the workers; a 0-d result is a numpy scalar. `choose(inputs,
// &result_type, &least)`, with the inputs taken as arrays, sets the
// result's dtype (NPY_BOOL, NPY_UINT32 or NPY_UINT64) and the least
// elements a worker takes, or returns false with a Python error set.
// Everything of Python's (the inputs, whose elements' __index__ may run
// Python code, the result, the iterators, the errors) is made with the GIL
// held and before or after `leased(run)`, which runs `run()` without the
// GIL under a lease of the table's handle that `ask` asks (or with no
// table), or returns false with an error set for a table that has none.
// Null on a failure, with a Python error set, or with failure->code set for
// the caller to explain: no partial result.
template <int Inputs, typename Choose, typename Leased, typename Ask>
PyObject* broadcast(PyObject* const* values, const char* function, const char* const* names,
                    const Choose& choose, const Leased& leased, const Ask& ask,
                    broadcast_failure* failure)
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
    int result_type = NPY_UINT64;
    npy_intp least = 1;
    if (!choose(operands, &result_type, &least))
        return nullptr;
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
    if (!iterator)
        return nullptr;
    const npy_intp size = NpyIter_GetIterSize(iterator.get());
    const unsigned count =
        size > 0 ? workers_to_share(static_cast<std::size_t>(size), static_cast<std::size_t>(least))
                 : 0;
    broadcast_part parts[MAX_QUESTION_WORKERS];
    if (!split_into_parts(iterator.get(), size, parts, count))
        return nullptr;
    std::atomic<bool> failed{false};
    const auto each = [&](broadcast_part& part) {
        const npy_intp inner = *part.size;
        switch (result_type) {
        case NPY_BOOL:
            return ask_each<Inputs, npy_bool>(ask, part.data, part.strides, inner, loaders, failed,
                                              &part.failure);
        case NPY_UINT32:
            return ask_each<Inputs, npy_uint32>(ask, part.data, part.strides, inner, loaders,
                                                failed, &part.failure);
        default:
            return ask_each<Inputs, npy_uint64>(ask, part.data, part.strides, inner, loaders,
                                                failed, &part.failure);
        }
    };
    auto work = [&](unsigned i) {
        broadcast_part& part = parts[i];
        do {
            part.asked = each(part);
        } while (part.asked && !failed.load(std::memory_order_relaxed) &&
                 part.next(part.iterator) != 0);
        if (!part.asked)
            failed.store(true, std::memory_order_relaxed);
    };
    // The first failure, as the lease's holder sees it.
    auto run = [&] {
        if (count > 0)
            run_parts(count, work);
        for (unsigned i = 0; i < count; ++i) {
            if (!parts[i].asked) {
                *failure = parts[i].failure;
                break;
            }
        }
    };
    if (!leased(run))
        return nullptr;
    if (failure->input >= 0) {
        element_out_of_bounds(operands[failure->input], failure->element, function,
                              names[failure->input]);
        return nullptr;
    }
    if (failure->code != 0)
        return nullptr;
    PyArrayObject* result = NpyIter_GetOperandArray(iterator.get())[Inputs];
    Py_INCREF(result);
    return PyArray_Return(result);
}

}  // namespace zerka::internal

#endif
