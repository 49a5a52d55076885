// SPDX-License-Identifier: BSD-2-Clause
// The walks of zerka.Table over a range's primes or k-tuplets: into a new
// array of the exact size of their count, its parts filled side by side,
// or a buffer at a time for an iterator.
#include "walks.hpp"

#include "arguments.hpp"
#include "docstrings.hpp"
#include "errors.hpp"
#include "lease.hpp"
#include "questions.hpp"
#include "workers.hpp"

#include "lib/zerka.h"

#include <cstdint>

namespace zerka::internal {

namespace {

// zerka.PrimeIterator: the primes of a range, a buffer at a time.
struct iterator_object {
    PyObject_HEAD
    // A reference of its own: the table lives while its iterators do.
    table_object* table;
    std::uint32_t from;
    std::uint32_t max;
    std::uint32_t* buffer;
    std::size_t at;
    std::size_t got;
    // A fill without the GIL is under way (another thread's next() is refused).
    bool filling;
    bool done;
};

// The least numbers a worker of a walk takes: a million primes, about a
// millisecond of walking and 4 MiB of pages to make, against some 20 us to
// start its thread. The pages of a large array cost more than the walk
// (every prime up to 4,100,000,000: 0.93 s on one thread, 0.2 s of it the
// walk), and the threads make them side by side.
constexpr std::uint64_t PARALLEL_NUMBERS = 1 << 20;

// A worker's share of a walk: the numbers of its part of the range, whose
// first members lie in [first, next part's first), at its place in the
// array.
struct walk_part {
    std::uint32_t first = 0;
    std::uint64_t at = 0;
    std::uint64_t count = 0;
    int code = 0;
    std::size_t got = 0;
};

// The numbers of a walk, k = 1 for the primes, into a new array of the
// exact size that its count gives, filled in place (no second copy) by the
// workers, each its part of the range. The count and the walk hold a lease
// each, and the array is made between them, with none held.
PyObject* walk_into_array(table_object* self, const char* function, std::uint32_t k,
                          std::uint32_t min, std::uint32_t max)
{
    const int kind = tuplet_k(k);
    std::uint64_t count = 0;
    int code = 0;
    table_facts facts;
    if (!without_gil(self, function, [&](const zerka_table* handle) {
            code = zerka_count_tuplets(handle, kind, min, max, &count);
            if (code != 0)
                facts = facts_of(handle);
        }))
        return nullptr;
    if (code != 0) {
        range_error(function, code, k, max, facts);
        return nullptr;
    }
    npy_intp size = static_cast<npy_intp>(count);
    owned array(PyArray_SimpleNew(1, &size, NPY_UINT32));
    if (!array || count == 0)
        return array.release();
    auto* out = static_cast<std::uint32_t*>(PyArray_DATA(as_array(array.get())));
    const unsigned parts = workers_to_share(count, PARALLEL_NUMBERS);
    walk_part walks[MAX_QUESTION_WORKERS];
    const walk_part* failed = nullptr;
    if (!without_gil(self, function, [&](const zerka_table* handle) {
            auto walk = [&](unsigned i) {
                walk_part& part = walks[i];
                std::uint32_t from = part.first;
                if (part.count > 0)
                    part.code = k == 1 ? zerka_primes(handle, &from, max, out + part.at, part.count,
                                                      &part.got)
                                       : zerka_tuplets(handle, kind, &from, max, out + part.at,
                                                       part.count, &part.got);
            };
            // The tuplets whose first members lie from a part's first on,
            // all members up to max, counted from each part's first: a
            // part's are the difference to the next one's, and its walk from
            // its first to max stops after that many.
            std::uint64_t after = 0;
            for (unsigned i = parts; i-- > 0;) {
                walk_part& part = walks[i];
                part.first =
                    static_cast<std::uint32_t>(min + (std::uint64_t{max} - min + 1) * i / parts);
                std::uint64_t from_first = count;
                if (i > 0 && zerka_count_tuplets(handle, kind, part.first, max, &from_first) != 0)
                    from_first = after;  // no error past the checks of the whole range
                part.count = from_first - after;
                part.at = count - from_first;
                after = from_first;
            }
            run_parts(parts, walk);
            for (unsigned i = 0; i < parts && failed == nullptr; ++i) {
                if (walks[i].code != 0 || walks[i].got != walks[i].count)
                    failed = &walks[i];
            }
            if (failed != nullptr && failed->code != 0)
                facts = facts_of(handle);
        }))
        return nullptr;
    if (failed != nullptr && failed->code != 0) {
        range_error(function, failed->code, k, max, facts);
        return nullptr;
    }
    if (failed != nullptr) {
        PyErr_Format(PyExc_SystemError, "%s(): a walk gave %zu numbers, its count %llu", function,
                     failed->got, static_cast<unsigned long long>(failed->count));
        return nullptr;
    }
    return array.release();
}

PyObject* iterator_next(PyObject* object)
{
    auto* iterator = reinterpret_cast<iterator_object*>(object);
    if (iterator->table->handle == nullptr) {
        closed_error("PrimeIterator.__next__");
        return nullptr;
    }
    if (iterator->at < iterator->got)
        return PyLong_FromUnsignedLong(iterator->buffer[iterator->at++]);
    if (iterator->done)
        return nullptr;
    if (iterator->filling) {
        PyErr_SetString(PyExc_ValueError,
                        "PrimeIterator.__next__(): the iterator is running on another thread");
        return nullptr;
    }
    iterator->filling = true;
    std::size_t got = 0;
    int code = 0;
    table_facts facts;
    const bool leased =
        without_gil(iterator->table, "PrimeIterator.__next__", [&](const zerka_table* handle) {
            code = zerka_primes(handle, &iterator->from, iterator->max, iterator->buffer,
                                ITERATOR_BUFFER_PRIMES, &got);
            if (code != 0)
                facts = facts_of(handle);
        });
    iterator->filling = false;
    if (!leased)
        return nullptr;
    if (code != 0) {
        range_error("PrimeIterator.__next__", code, 1, iterator->max, facts);
        return nullptr;
    }
    iterator->at = 0;
    iterator->got = got;
    if (got == 0) {
        iterator->done = true;
        return nullptr;
    }
    return PyLong_FromUnsignedLong(iterator->buffer[iterator->at++]);
}

void iterator_dealloc(PyObject* object)
{
    auto* iterator = reinterpret_cast<iterator_object*>(object);
    PyMem_Free(iterator->buffer);
    Py_DECREF(reinterpret_cast<PyObject*>(iterator->table));
    PyObject_Free(object);
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
PyTypeObject iterator_type = {
    .ob_base = {PyObject_HEAD_INIT(nullptr) 0},
    .tp_name = "zerka.PrimeIterator",
    .tp_basicsize = sizeof(iterator_object),
    .tp_dealloc = iterator_dealloc,
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_doc = iterator_doc,
    .tp_iter = PyObject_SelfIter,
    .tp_iternext = iterator_next,
};
#pragma GCC diagnostic pop

PyObject* table_primes(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
{
    static const char* const names[] = {"min", "max"};
    PyObject* given[2] = {};
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    if (!take_arguments("primes", names, 2, 2, args, nargs, kwnames, given) ||
        !take_index(given[0], "primes", "min", &min) ||
        !take_index(given[1], "primes", "max", &max))
        return nullptr;
    return walk_into_array(as_table(self), "primes", 1, min, max);
}

PyObject* table_tuplets(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
{
    static const char* const names[] = {"k", "min", "max"};
    PyObject* given[3] = {};
    std::uint32_t k = 0;
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    if (!take_arguments("tuplets", names, 3, 3, args, nargs, kwnames, given) ||
        !take_index(given[0], "tuplets", "k", &k) ||
        !take_index(given[1], "tuplets", "min", &min) ||
        !take_index(given[2], "tuplets", "max", &max))
        return nullptr;
    return walk_into_array(as_table(self), "tuplets", k, min, max);
}

PyObject* table_iter_primes(PyObject* self_object, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames)
{
    static const char* const names[] = {"min", "max"};
    PyObject* given[2] = {};
    std::uint32_t min = 2;
    if (!take_arguments("iter_primes", names, 2, 0, args, nargs, kwnames, given) ||
        (given[0] != nullptr && !take_index(given[0], "iter_primes", "min", &min)))
        return nullptr;
    table_object* self = as_table(self_object);
    if (self->handle == nullptr) {
        closed_error("iter_primes");
        return nullptr;
    }
    const std::uint32_t covers = zerka_covers(self->handle);
    std::uint32_t max = covers;
    if (given[1] != nullptr && given[1] != Py_None &&
        !take_index(given[1], "iter_primes", "max", &max))
        return nullptr;
    // Any error shows here, not in the middle of a loop.
    if (min <= max && max > covers) {
        past_the_end("iter_primes", "max", max, facts_of(self->handle));
        return nullptr;
    }
    auto* buffer =
        static_cast<std::uint32_t*>(PyMem_Malloc(ITERATOR_BUFFER_PRIMES * sizeof(std::uint32_t)));
    if (buffer == nullptr)
        return PyErr_NoMemory();
    iterator_object* iterator = PyObject_New(iterator_object, &iterator_type);
    if (iterator == nullptr) {
        PyMem_Free(buffer);
        return nullptr;
    }
    Py_INCREF(self_object);
    iterator->table = self;
    iterator->from = min;
    iterator->max = max;
    iterator->buffer = buffer;
    iterator->at = 0;
    iterator->got = 0;
    iterator->filling = false;
    iterator->done = min > max;
    return reinterpret_cast<PyObject*>(iterator);
}

}  // namespace zerka::internal
