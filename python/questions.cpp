// SPDX-License-Identifier: BSD-2-Clause
// The questions of zerka.Table on numbers or arrays of them: Python ints
// answered at once, anything else through numpy's broadcasting, each with
// its call of the library, the numpy type of its result and the words of
// its errors.
#include "questions.hpp"

#include "arguments.hpp"
#include "broadcast.hpp"
#include "errors.hpp"
#include "lease.hpp"
#include "masks.hpp"

#include "lib/zerka.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace zerka::internal {

namespace {

// A question's result as Python gives it: a bool, or an int.
PyObject* python_result(npy_bool prime)
{
    return PyBool_FromLong(prime);
}
PyObject* python_result(npy_uint32 number)
{
    return PyLong_FromUnsignedLong(number);
}
PyObject* python_result(npy_uint64 count)
{
    return PyLong_FromUnsignedLongLong(count);
}

// The questions on numbers or arrays of them, each with its call of the
// library, the numpy type of its result, the words of its errors and the
// numbers that stand in for masked ones (fills, which every table
// answers); this is what they have in common.
template <int Inputs, typename Result, int ResultType> struct question_shape {
    static constexpr int inputs = Inputs;
    using result = Result;
    static constexpr int result_type = ResultType;
    // On ints, the GIL kept: a bit, or two lookups in the index and at most
    // a section's popcounts, under a microsecond; its release and return
    // would cost as much as the call (41 ns a call held, 84 released, in a
    // Python loop).
    static constexpr bool scalar_without_gil = false;
};

struct is_prime_question : question_shape<1, npy_bool, NPY_BOOL> {
    static constexpr const char* name = "is_prime";
    static constexpr std::uint32_t fills[] = {0};
    static constexpr const char* names[] = {"n"};
    static int ask(const zerka_table* table, const std::uint32_t* in, result* out)
    {
        int prime = 0;
        const int code = zerka_is_prime(table, in[0], &prime);
        *out = static_cast<result>(prime != 0);
        return code;
    }
    static void explain(int code, const std::uint32_t* in, const table_facts& facts)
    {
        if (code == ERANGE)
            past_the_end(name, "n", in[0], facts);
        else
            library_error(name, code);
    }
};

struct count_question : question_shape<2, npy_uint64, NPY_UINT64> {
    static constexpr const char* name = "count";
    static constexpr std::uint32_t fills[] = {0, 0};
    static constexpr const char* names[] = {"min", "max"};
    static int ask(const zerka_table* table, const std::uint32_t* in, result* out)
    {
        std::uint64_t count = 0;
        const int code = zerka_count(table, in[0], in[1], &count);
        *out = count;
        return code;
    }
    static void explain(int code, const std::uint32_t* in, const table_facts& facts)
    {
        range_error(name, code, 1, in[1], facts);
    }
};

int nth_prime_of(const zerka_table* table, std::uint32_t n, std::uint32_t* prime)
{
    return zerka_nth_prime(table, n, prime);
}

// A question of one number whose answer is a prime.
template <int (*Call)(const zerka_table*, std::uint32_t, std::uint32_t*)>
struct prime_question : question_shape<1, npy_uint32, NPY_UINT32> {
    static constexpr const char* names[] = {"n"};
    static int ask(const zerka_table* table, const std::uint32_t* in, result* out)
    {
        std::uint32_t prime = 0;
        const int code = Call(table, in[0], &prime);
        *out = prime;
        return code;
    }
};

struct nth_prime_question : prime_question<nth_prime_of> {
    static constexpr const char* name = "nth_prime";
    static constexpr std::uint32_t fills[] = {1};
    static void explain(int code, const std::uint32_t* in, const table_facts& facts)
    {
        if (code == EINVAL)
            PyErr_Format(PyExc_ValueError, "%s(): n = 0: the primes count from n = 1, which is 2",
                         name);
        else if (code == ERANGE)
            PyErr_Format(PyExc_ValueError,
                         "%s(): n = %u is past the table's primes: it holds %llu, up to %u", name,
                         in[0], static_cast<unsigned long long>(facts.primes), facts.covers);
        else
            library_error(name, code);
    }
};

struct next_prime_question : prime_question<zerka_next_prime> {
    static constexpr const char* name = "next_prime";
    static constexpr std::uint32_t fills[] = {0};
    static void explain(int code, const std::uint32_t* in, const table_facts& facts)
    {
        neighbour_error(name, code, in[0], facts, true);
    }
};

struct prev_prime_question : prime_question<zerka_prev_prime> {
    static constexpr const char* name = "prev_prime";
    static constexpr std::uint32_t fills[] = {2};
    static void explain(int code, const std::uint32_t* in, const table_facts& facts)
    {
        neighbour_error(name, code, in[0], facts, false);
    }
};

struct count_tuplets_question : question_shape<3, npy_uint64, NPY_UINT64> {
    static constexpr const char* name = "count_tuplets";
    static constexpr std::uint32_t fills[] = {1, 0, 0};
    static constexpr const char* names[] = {"k", "min", "max"};
    // The first count of a k makes its index: up to 130 ms on one CPU.
    static constexpr bool scalar_without_gil = true;
    static int ask(const zerka_table* table, const std::uint32_t* in, result* out)
    {
        std::uint64_t count = 0;
        const int code = zerka_count_tuplets(table, tuplet_k(in[0]), in[1], in[2], &count);
        *out = count;
        return code;
    }
    static void explain(int code, const std::uint32_t* in, const table_facts& facts)
    {
        range_error(name, code, in[0], in[2], facts);
    }
};

// A question on Python ints, answered in Python ints (a bool for is_prime).
template <typename Question> PyObject* ask_ints(table_object* self, PyObject* const* values)
{
    std::uint32_t in[Question::inputs];
    for (int i = 0; i < Question::inputs; ++i) {
        if (!take_int(values[i], Question::name, Question::names[i], &in[i]))
            return nullptr;
    }
    typename Question::result result{};
    int code = 0;
    table_facts facts;
    if constexpr (Question::scalar_without_gil) {
        if (!without_gil(self, Question::name, [&](const zerka_table* handle) {
                code = Question::ask(handle, in, &result);
                if (code != 0)
                    facts = facts_of(handle);
            }))
            return nullptr;
    } else {
        if (self->handle == nullptr) {
            closed_error(Question::name);
            return nullptr;
        }
        code = Question::ask(self->handle, in, &result);
        if (code != 0)
            facts = facts_of(self->handle);
    }
    if (code != 0) {
        Question::explain(code, in, facts);
        return nullptr;
    }
    return python_result(result);
}

// A method of a question: Python ints give a Python result; anything else
// goes through numpy, broadcast, and gives an array, a numpy scalar for 0-d.
template <typename Question>
PyObject* ask(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
{
    PyObject* values[Question::inputs] = {};
    if (kwnames == nullptr && nargs == Question::inputs)
        std::copy(args, args + nargs, values);  // the common call, at a few ns less
    else if (!take_arguments(Question::name, Question::names, Question::inputs, Question::inputs,
                             args, nargs, kwnames, values))
        return nullptr;
    bool ints = true;
    for (PyObject* value : values)
        ints = ints && is_int(value);
    if (ints)
        return ask_ints<Question>(as_table(self), values);
    masked_inputs<Question::inputs> masked;
    if (!unmask(values, Question::fills, &masked))
        return nullptr;
    table_object* table = as_table(self);
    const zerka_table* handle = nullptr;
    broadcast_failure failure;
    table_facts facts;
    PyObject* result = broadcast<Question::inputs, typename Question::result>(
        values, Question::name, Question::names, Question::result_type,
        [&](const auto& run) {
            return without_gil(table, Question::name, [&](const zerka_table* leased) {
                handle = leased;
                run();
                if (failure.code != 0)
                    facts = facts_of(leased);
            });
        },
        [&handle](const std::uint32_t* in, typename Question::result* out) {
            return Question::ask(handle, in, out);
        },
        &failure);
    if (result == nullptr && failure.code != 0)
        Question::explain(failure.code, failure.asked, facts);
    if (result == nullptr || !masked.any)
        return result;
    return mask_result(result, masked.masks, Question::inputs);
}

}  // namespace

const fast_method table_is_prime = ask<is_prime_question>;
const fast_method table_count = ask<count_question>;
const fast_method table_nth_prime = ask<nth_prime_question>;
const fast_method table_next_prime = ask<next_prime_question>;
const fast_method table_prev_prime = ask<prev_prime_question>;
const fast_method table_count_tuplets = ask<count_tuplets_question>;

}  // namespace zerka::internal
