// SPDX-License-Identifier: BSD-2-Clause
// The walks over a range's primes or k-tuplets, of a table or of none: into
// a new array, of the exact size of their count where that count is a
// lookup (its parts then filled side by side), else into memory that grows
// as the walk fills it; or a buffer at a time for an iterator.
#include "walks.hpp"

#include "arguments.hpp"
#include "broadcast.hpp"
#include "docstrings.hpp"
#include "errors.hpp"
#include "lease.hpp"
#include "questions.hpp"
#include "workers.hpp"

#include "lib/zerka.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace zerka::internal {

namespace {

// zerka.PrimeIterator: the primes of a range, a buffer at a time.
struct iterator_object {
    PyObject_HEAD
    // A reference of its own: the table lives while its iterators do; null
    // for the module's, which need none.
    table_object* table;
    std::uint64_t from;
    std::uint64_t max;
    std::uint64_t* buffer;
    std::size_t capacity;
    std::size_t at;
    std::size_t got;
    // A fill without the GIL is under way (another thread's next() is refused).
    bool filling;
    // The last fill was slow: the next takes a larger buffer.
    bool grow;
    bool done;
};

// The least numbers a worker of a walk takes: a million primes, about a
// millisecond of walking and 4 MiB of pages to make, against some 20 us to
// start its thread. The pages of a large array cost more than the walk
// (every prime up to 4,100,000,000: 0.93 s on one thread, 0.2 s of it the
// walk), and the threads make them side by side.
constexpr std::uint64_t PARALLEL_NUMBERS = 1 << 20;

// The 64-bit numbers a part of a walk below 2^32 without a table takes at
// a time, for an array of uint32: 512 KiB, each call's start (the sieving
// primes below 2^16) paid for some 65,000 primes.
constexpr std::size_t BOUNCE_NUMBERS = std::size_t{1} << 16;

// Hardy and Littlewood's constants of each k's admissible patterns, all of
// a k's patterns together, and the steps of the integral they multiply.
constexpr double TUPLET_CONSTANTS[] = {0, 1, 1.3203, 5.7165, 4.1511, 20.2635, 17.2986};
constexpr int ESTIMATE_STEPS = 128;

// About how many k-tuplets have their first member in lo ... hi, as a
// walk's first reservation: C_k times the integral of dt / ln^k t, by
// Simpson's rule in u = ln t (the integrand e^u / u^k). Within some 0.1 %
// for the primes of a range of 10^8 near 10^18; a walk that outgrows it
// grows by the density it found.
double expected_tuplets(int k, std::uint64_t lo, std::uint64_t hi)
{
    const double a = std::log(static_cast<double>(std::max<std::uint64_t>(lo, 3)));
    const double b = std::log(static_cast<double>(std::max<std::uint64_t>(hi, 4)));
    if (b <= a)
        return 1;
    const double h = (b - a) / ESTIMATE_STEPS;
    double sum = 0;
    for (int i = 0; i <= ESTIMATE_STEPS; ++i) {
        const double u = a + h * i;
        const double weight = i == 0 || i == ESTIMATE_STEPS ? 1 : i % 2 == 1 ? 4 : 2;
        sum += weight * std::exp(u) / std::pow(u, k);
    }
    return TUPLET_CONSTANTS[k] * sum * h / 3;
}

// A walk's end: *from moved past max, or past the last prime below 2^64.
bool walk_done(std::uint64_t from, std::uint64_t max)
{
    return from > max || (max == UINT64_MAX && from == LAST_PRIME + 1);
}

// A worker's share of a walk: the numbers of its part of the range, whose
// first members lie in [first, next part's first), at its place in the
// array.
struct walk_part {
    std::uint64_t first = 0;
    std::uint64_t at = 0;
    std::uint64_t count = 0;
    int code = 0;
    std::size_t got = 0;
};

// Walks a part into its place in `out`, an array of `type`: by the
// library's 32-bit calls where the table holds the whole range (`by_table`)
// and the array is of uint32, else by its 64-bit calls, straight into an
// array of uint64 or through a buffer of its own into one of uint32.
void walk_one_part(const zerka_table* handle, int k, std::uint64_t max, void* out, int type,
                   bool by_table, walk_part& part)
{
    if (part.count == 0)
        return;
    const auto count = static_cast<std::size_t>(part.count);
    if (type == NPY_UINT32 && by_table) {
        auto from = static_cast<std::uint32_t>(part.first);
        auto* into = static_cast<std::uint32_t*>(out) + part.at;
        const auto last = static_cast<std::uint32_t>(max);
        part.code = k == 1 ? zerka_primes(handle, &from, last, into, count, &part.got)
                           : zerka_tuplets(handle, k, &from, last, into, count, &part.got);
        return;
    }
    std::uint64_t from = part.first;
    if (type == NPY_UINT64) {
        part.code = zerka_tuplets64(handle, k, &from, max,
                                    static_cast<std::uint64_t*>(out) + part.at, count, &part.got);
        return;
    }
    auto* bounce = static_cast<std::uint64_t*>(std::malloc(BOUNCE_NUMBERS * sizeof(std::uint64_t)));
    if (bounce == nullptr) {
        part.code = ENOMEM;
        return;
    }
    auto* into = static_cast<std::uint32_t*>(out) + part.at;
    std::size_t done = 0;
    while (done < count) {
        std::size_t got = 0;
        part.code = zerka_tuplets64(handle, k, &from, max, bounce,
                                    std::min(BOUNCE_NUMBERS, count - done), &got);
        if (part.code != 0 || got == 0)
            break;
        for (std::size_t i = 0; i < got; ++i)
            into[done + i] = static_cast<std::uint32_t>(bounce[i]);
        done += got;
    }
    part.got = done;
    std::free(bounce);
}

// The numbers of a walk, k = 1 for the primes, whose count is a lookup (a
// table that holds the range, or the primes below 2^32 with none), into a
// new array of the exact size that count gives, filled in place (no second
// copy) by the workers, each its part of the range. The count and the walk
// hold a lease each, and the array is made between them, with none held.
PyObject* walk_counted(table_object* self, const char* function, int k, std::uint64_t min,
                       std::uint64_t max, int type, bool by_table)
{
    std::uint64_t count = 0;
    int code = 0;
    if (!without_gil(self, function, [&](const zerka_table* handle) {
            code = zerka_count_tuplets64(handle, k, min, max, &count);
        }))
        return nullptr;
    if (code != 0) {
        range_error(function, code, static_cast<std::uint64_t>(k));
        return nullptr;
    }
    auto size = static_cast<npy_intp>(count);
    owned array(PyArray_SimpleNew(1, &size, type));
    if (!array || count == 0)
        return array.release();
    void* out = PyArray_DATA(as_array(array.get()));
    const unsigned parts = workers_to_share(count, PARALLEL_NUMBERS);
    walk_part walks[MAX_QUESTION_WORKERS];
    const walk_part* failed = nullptr;
    if (!without_gil(self, function, [&](const zerka_table* handle) {
            // The tuplets whose first members lie from a part's first on,
            // all members up to max, counted from each part's first: a
            // part's are the difference to the next one's, and its walk from
            // its first to max stops after that many.
            std::uint64_t after = 0;
            for (unsigned i = parts; i-- > 0;) {
                walk_part& part = walks[i];
                part.first = min + (max - min + 1) * i / parts;
                std::uint64_t from_first = count;
                if (i > 0 && zerka_count_tuplets64(handle, k, part.first, max, &from_first) != 0)
                    from_first = after;  // no error past the checks of the whole range
                part.count = from_first - after;
                part.at = count - from_first;
                after = from_first;
            }
            auto walk = [&](unsigned i) {
                walk_one_part(handle, k, max, out, type, by_table, walks[i]);
            };
            run_parts(parts, walk);
            for (unsigned i = 0; i < parts && failed == nullptr; ++i) {
                if (walks[i].code != 0 || walks[i].got != walks[i].count)
                    failed = &walks[i];
            }
        }))
        return nullptr;
    if (failed != nullptr && failed->code != 0) {
        range_error(function, failed->code, static_cast<std::uint64_t>(k));
        return nullptr;
    }
    if (failed != nullptr) {
        PyErr_Format(PyExc_SystemError, "%s(): a walk gave %zu numbers, its count %llu", function,
                     failed->got, static_cast<unsigned long long>(failed->count));
        return nullptr;
    }
    return array.release();
}

// A walk into memory of its own: `size` numbers held of `capacity`, in
// elements of the result's dtype; the library's error, or DOES_NOT_FIT
// with the number that a uint32 does not hold.
struct grown_walk {
    void* data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
    int code = 0;
    std::uint64_t too_large = 0;
};

// The most elements a walk asks memory for at once: far more than any
// machine has, and no product of bytes that wraps.
constexpr double MOST_ELEMENTS = 1e17;

std::size_t elements_for(double expected)
{
    const double wanted = expected * 1.05 + 3 * std::sqrt(expected) + 1024;
    return static_cast<std::size_t>(std::min(wanted, MOST_ELEMENTS));
}

// Walks lo ... hi with the library's 64-bit calls, each a walk of its own
// over the CPUs that sieves anew from its start, so that as few are made as
// may be: the first into room for the numbers the range is expected to
// hold, each next one into room for those its density so far leaves. An
// array of uint32 takes each call's 64-bit numbers at its end, 8-byte
// aligned, and narrows them in place towards its start (each number moves
// down, never over one still to be read): room for 2n of its elements
// holds a call of n. Runs without the GIL.
void walk_growing(const zerka_table* handle, int k, std::uint64_t lo, std::uint64_t hi, int type,
                  grown_walk& walk)
{
    const std::size_t element = type == NPY_UINT32 ? 4 : 8;
    std::size_t wanted = elements_for(expected_tuplets(k, lo, hi));
    std::uint64_t from = lo;
    for (;;) {
        const std::size_t capacity = walk.size + wanted * (8 / element) + 2;
        if (capacity > walk.capacity) {
            void* grown = std::realloc(walk.data, capacity * element);
            if (grown == nullptr) {
                walk.code = ENOMEM;
                return;
            }
            walk.data = grown;
            walk.capacity = capacity;
        }
        auto* bytes = static_cast<char*>(walk.data);
        const std::size_t start = (walk.size * element + 7) / 8 * 8;
        const std::size_t room = (walk.capacity * element - start) / 8;
        auto* numbers = reinterpret_cast<std::uint64_t*>(bytes + start);
        std::size_t got = 0;
        walk.code = zerka_tuplets64(handle, k, &from, hi, numbers, room, &got);
        if (walk.code != 0)
            return;
        if (element == 4) {
            for (std::size_t i = 0; i < got; ++i) {
                const std::uint64_t n = numbers[i];
                if (n > UINT32_MAX) {
                    walk.code = DOES_NOT_FIT;
                    walk.too_large = n;
                    return;
                }
                const auto narrow = static_cast<std::uint32_t>(n);
                std::memcpy(bytes + (walk.size + i) * 4, &narrow, 4);
            }
        }
        walk.size += got;
        if (got < room || walk_done(from, hi))
            return;
        const double walked = static_cast<double>(from - lo);
        const double left = static_cast<double>(hi - from) + 1;
        wanted = elements_for(static_cast<double>(walk.size) * left / std::max(walked, 1.0) * 1.05);
    }
}

void free_walk(PyObject* capsule)
{
    std::free(PyCapsule_GetPointer(capsule, nullptr));
}

// A grown walk's memory as a 1-D array of `type`, cut to its size: the
// array owns it (through a capsule that frees it), no copy is made.
PyObject* array_of(grown_walk& walk, int type)
{
    auto size = static_cast<npy_intp>(walk.size);
    if (walk.size == 0) {
        std::free(walk.data);
        return PyArray_SimpleNew(1, &size, type);
    }
    const std::size_t element = type == NPY_UINT32 ? 4 : 8;
    void* data = std::realloc(walk.data, walk.size * element);
    if (data == nullptr)
        data = walk.data;
    owned capsule(PyCapsule_New(data, nullptr, free_walk));
    if (!capsule) {
        std::free(data);
        return nullptr;
    }
    owned array(PyArray_SimpleNewFromData(1, &size, type, data));
    if (!array)
        return nullptr;
    // Takes the capsule's reference, even where it fails.
    if (PyArray_SetBaseObject(as_array(array.get()), capsule.release()) != 0)
        return nullptr;
    return array.release();
}

// The numbers of a walk of [min, max], k = 1 for the primes, of a table or
// of none, as a new 1-D array: of `requested` (NPY_UINT32 or NPY_UINT64),
// or of uint32 where max < 2^32 and uint64 otherwise.
PyObject* walk_into_array(table_object* self, const char* function, std::uint64_t k,
                          std::uint64_t min, std::uint64_t max, int requested)
{
    const int kind = tuplet_k(k);
    if (kind == 0) {
        bad_k(function, k);
        return nullptr;
    }
    if (self != nullptr && self->handle == nullptr) {
        closed_error(function);
        return nullptr;
    }
    const int type = requested >= 0 ? requested : max <= UINT32_MAX ? NPY_UINT32 : NPY_UINT64;
    if (min > max) {
        npy_intp none = 0;
        return PyArray_SimpleNew(1, &none, type);
    }
    const bool by_table = self != nullptr && max <= self->covers;
    if (by_table || (kind == 1 && max <= UINT32_MAX))
        return walk_counted(self, function, kind, min, max, type, by_table);
    grown_walk walk;
    if (!without_gil(self, function, [&](const zerka_table* handle) {
            walk_growing(handle, kind, min, max, type, walk);
        })) {
        std::free(walk.data);
        return nullptr;
    }
    if (walk.code != 0) {
        std::free(walk.data);
        if (walk.code == DOES_NOT_FIT)
            PyErr_Format(PyExc_OverflowError,
                         "%s(): %llu, a number of the walk, does not fit dtype uint32", function,
                         static_cast<unsigned long long>(walk.too_large));
        else
            range_error(function, walk.code, k);
        return nullptr;
    }
    return array_of(walk, type);
}

long long monotonic_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

PyObject* iterator_next(PyObject* object)
{
    auto* iterator = reinterpret_cast<iterator_object*>(object);
    if (iterator->table != nullptr && iterator->table->handle == nullptr) {
        closed_error("PrimeIterator.__next__");
        return nullptr;
    }
    if (iterator->at < iterator->got)
        return PyLong_FromUnsignedLongLong(iterator->buffer[iterator->at++]);
    if (iterator->done)
        return nullptr;
    if (iterator->filling) {
        PyErr_SetString(PyExc_ValueError,
                        "PrimeIterator.__next__(): the iterator is running on another thread");
        return nullptr;
    }
    // A larger buffer after a slow fill, made with the GIL held and no
    // lease; where it cannot be had, the one there is.
    if (iterator->grow) {
        iterator->grow = false;
        const std::size_t larger = iterator->capacity * ITERATOR_GROWTH;
        void* buffer = PyMem_Realloc(iterator->buffer, larger * sizeof(std::uint64_t));
        if (buffer != nullptr) {
            iterator->buffer = static_cast<std::uint64_t*>(buffer);
            iterator->capacity = larger;
        }
    }
    iterator->filling = true;
    std::size_t got = 0;
    int code = 0;
    long long took = 0;
    const bool leased =
        without_gil(iterator->table, "PrimeIterator.__next__", [&](const zerka_table* handle) {
            const long long start = monotonic_ns();
            code = zerka_primes64(handle, &iterator->from, iterator->max, iterator->buffer,
                                  iterator->capacity, &got);
            took = monotonic_ns() - start;
        });
    iterator->filling = false;
    if (!leased)
        return nullptr;
    if (code != 0) {
        library_error("PrimeIterator.__next__", code);
        return nullptr;
    }
    iterator->at = 0;
    iterator->got = got;
    iterator->done = got < iterator->capacity || walk_done(iterator->from, iterator->max);
    iterator->grow = took >= ITERATOR_SLOW_FILL_NS && iterator->capacity < ITERATOR_MOST_PRIMES;
    if (got == 0)
        return nullptr;
    return PyLong_FromUnsignedLongLong(iterator->buffer[iterator->at++]);
}

void iterator_dealloc(PyObject* object)
{
    auto* iterator = reinterpret_cast<iterator_object*>(object);
    PyMem_Free(iterator->buffer);
    Py_XDECREF(reinterpret_cast<PyObject*>(iterator->table));
    PyObject_Free(object);
}

// primes(max), primes(min, max) and tuplets(k, min, max), with dtype=.
PyObject* primes_of(table_object* table, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
{
    static const char* const names[] = {"min", "max", "dtype"};
    PyObject* given[3] = {};
    std::uint64_t min = 0;
    std::uint64_t max = 0;
    int type = -1;
    if (!take_arguments("primes", names, 3, 2, args, nargs, kwnames, given,
                        one_bound_shift(nargs, kwnames)) ||
        (given[0] != nullptr && !take_index(given[0], "primes", "min", &min)) ||
        !take_index(given[1], "primes", "max", &max) ||
        !take_result_type(given[2], "primes", &type))
        return nullptr;
    return walk_into_array(table, "primes", 1, min, max, type);
}

PyObject* tuplets_of(table_object* table, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames)
{
    static const char* const names[] = {"k", "min", "max", "dtype"};
    PyObject* given[4] = {};
    std::uint64_t k = 0;
    std::uint64_t min = 0;
    std::uint64_t max = 0;
    int type = -1;
    if (!take_arguments("tuplets", names, 4, 3, args, nargs, kwnames, given) ||
        !take_index(given[0], "tuplets", "k", &k) ||
        !take_index(given[1], "tuplets", "min", &min) ||
        !take_index(given[2], "tuplets", "max", &max) ||
        !take_result_type(given[3], "tuplets", &type))
        return nullptr;
    return walk_into_array(table, "tuplets", k, min, max, type);
}

// iter_primes(min=2, max=None): max None is the table's covers, or for the
// module's 2^64 - 1.
PyObject* iter_primes_of(table_object* table, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames)
{
    static const char* const names[] = {"min", "max"};
    PyObject* given[2] = {};
    std::uint64_t min = 2;
    if (!take_arguments("iter_primes", names, 2, 0, args, nargs, kwnames, given) ||
        (given[0] != nullptr && !take_index(given[0], "iter_primes", "min", &min)))
        return nullptr;
    if (table != nullptr && table->handle == nullptr) {
        closed_error("iter_primes");
        return nullptr;
    }
    std::uint64_t max = table != nullptr ? table->covers : UINT64_MAX;
    if (given[1] != nullptr && given[1] != Py_None &&
        !take_index(given[1], "iter_primes", "max", &max))
        return nullptr;
    auto* buffer =
        static_cast<std::uint64_t*>(PyMem_Malloc(ITERATOR_BUFFER_PRIMES * sizeof(std::uint64_t)));
    if (buffer == nullptr)
        return PyErr_NoMemory();
    iterator_object* iterator = PyObject_New(iterator_object, &iterator_type);
    if (iterator == nullptr) {
        PyMem_Free(buffer);
        return nullptr;
    }
    Py_XINCREF(reinterpret_cast<PyObject*>(table));
    iterator->table = table;
    iterator->from = min;
    iterator->max = max;
    iterator->buffer = buffer;
    iterator->capacity = ITERATOR_BUFFER_PRIMES;
    iterator->at = 0;
    iterator->got = 0;
    iterator->filling = false;
    iterator->grow = false;
    iterator->done = min > max;
    return reinterpret_cast<PyObject*>(iterator);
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
    return primes_of(as_table(self), args, nargs, kwnames);
}

PyObject* table_tuplets(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
{
    return tuplets_of(as_table(self), args, nargs, kwnames);
}

PyObject* table_iter_primes(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames)
{
    return iter_primes_of(as_table(self), args, nargs, kwnames);
}

PyObject* module_primes(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames)
{
    return primes_of(nullptr, args, nargs, kwnames);
}

PyObject* module_tuplets(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames)
{
    return tuplets_of(nullptr, args, nargs, kwnames);
}

PyObject* module_iter_primes(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames)
{
    return iter_primes_of(nullptr, args, nargs, kwnames);
}

}  // namespace zerka::internal
