// SPDX-License-Identifier: BSD-2-Clause
// The questions on numbers or arrays of them, of a zerka.Table or of none:
// Python ints answered at once, anything else through numpy's broadcasting,
// each with its call of the library, the numpy type of its result and the
// words of its errors.
#include "questions.hpp"

#include "arguments.hpp"
#include "arrays.hpp"
#include "broadcast.hpp"
#include "errors.hpp"
#include "lease.hpp"
#include "masks.hpp"

#include "lib/zerka.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace zerka::internal {

namespace {

// The least elements a worker takes of a question that sieves: counts and
// n-th primes beyond a table, about 100 us each below 2^32 (so 32 of them,
// 3 ms, against some 20 us to start a thread), and neighbours, 1 to 7 us.
constexpr npy_intp PARALLEL_SIEVES = 32;
constexpr npy_intp PARALLEL_NEIGHBOURS = 1024;

// What a question knows of its table, read with the GIL held: nothing for
// the module's own questions or a closed table.
struct table_view {
    bool any = false;
    std::uint64_t covers = 0;
    std::uint64_t primes = 0;
};

table_view view_of(const table_object* table)
{
    if (table == nullptr || table->handle == nullptr)
        return {};
    return {true, table->covers, table->primes};
}

// The questions on numbers or arrays of them, each with its call of the
// library, the words of its errors, the numbers that stand in for masked
// ones (fills, which every question answers), and what sets its result's
// dtype and its cost; this is what they have in common.
template <int Inputs> struct question_shape {
    static constexpr int inputs = Inputs;
    // A bool, or a number whose dtype a caller may choose (dtype=).
    static constexpr bool boolean = false;
    // count(max) for count(0, max).
    static constexpr bool one_bound = false;
    // The input whose largest number sets the dtype and the cost.
    static constexpr int scanned = Inputs - 1;
    // The arguments up to which every answer lies below 2^32, a uint32
    // result; 0 for uint64 whatever they are.
    static constexpr std::uint64_t narrow_up_to = 0;
    // The least elements a worker takes beyond a table (within it, every
    // question is a lookup).
    static constexpr npy_intp far_share = PARALLEL_SIEVES;
    // The largest of the scanned numbers that the table answers by a
    // lookup; 0 with none.
    static std::uint64_t lookups_up_to(const table_view& view) { return view.covers; }
};

struct is_prime_question : question_shape<1> {
    static constexpr const char* name = "is_prime";
    static constexpr const char* names[] = {"n"};
    static constexpr std::uint64_t fills[] = {0};
    static constexpr bool boolean = true;
    static constexpr int scanned = -1;
    // A bit, or about 80 ns of tests: as many as lookups.
    static constexpr npy_intp far_share = PARALLEL_LOOKUPS;
    static int ask(const zerka_table* table, const std::uint64_t* in, std::uint64_t* out)
    {
        int prime = 0;
        const int code = zerka_is_prime64(table, in[0], &prime);
        *out = prime != 0 ? 1 : 0;
        return code;
    }
    static bool long_work(const std::uint64_t* /*in*/, const table_view& /*view*/) { return false; }
    static void explain(int code, const std::uint64_t* /*in*/) { library_error(name, code); }
};

struct count_question : question_shape<2> {
    static constexpr const char* name = "count";
    static constexpr const char* names[] = {"min", "max", "dtype"};
    static constexpr std::uint64_t fills[] = {0, 0};
    static constexpr bool one_bound = true;
    static int ask(const zerka_table* table, const std::uint64_t* in, std::uint64_t* out)
    {
        return zerka_count64(table, in[0], in[1], out);
    }
    // Within a table, two lookups: under a microsecond, less than the
    // GIL's release and return cost beside it (41 ns a call held, 84
    // released, in a Python loop); beyond it, a sieve.
    static bool long_work(const std::uint64_t* in, const table_view& view)
    {
        return !view.any || in[1] > view.covers;
    }
    static void explain(int code, const std::uint64_t* /*in*/) { library_error(name, code); }
};

struct nth_prime_question : question_shape<1> {
    static constexpr const char* name = "nth_prime";
    static constexpr const char* names[] = {"n", "dtype"};
    static constexpr std::uint64_t fills[] = {1};
    static constexpr std::uint64_t narrow_up_to = PRIMES_BELOW_2_32;
    static std::uint64_t lookups_up_to(const table_view& view) { return view.primes; }
    static int ask(const zerka_table* table, const std::uint64_t* in, std::uint64_t* out)
    {
        return zerka_nth_prime64(table, in[0], out);
    }
    static bool long_work(const std::uint64_t* in, const table_view& view)
    {
        return !view.any || in[0] > view.primes;
    }
    static void explain(int code, const std::uint64_t* in)
    {
        if (code == EINVAL)
            PyErr_Format(PyExc_ValueError, "%s(): n = 0: the primes count from n = 1, which is 2",
                         name);
        else if (code == ERANGE)
            PyErr_Format(PyExc_ValueError,
                         "%s(): n = %llu is past the primes below 2**64: there are %llu", name,
                         static_cast<unsigned long long>(in[0]),
                         static_cast<unsigned long long>(PRIMES_BELOW_2_64));
        else
            library_error(name, code);
    }
};

// next_prime and prev_prime: a lookup in a table, beyond it a window of
// about a hundred numbers sieved and tested, 1 to 7 us.
template <typename Question> struct neighbour_question : question_shape<1> {
    static constexpr const char* names[] = {"n", "dtype"};
    static constexpr npy_intp far_share = PARALLEL_NEIGHBOURS;
    static bool long_work(const std::uint64_t* /*in*/, const table_view& /*view*/) { return false; }
    static void explain(int code, const std::uint64_t* in)
    {
        if (code == ERANGE)
            Question::no_prime(in[0]);
        else
            library_error(Question::name, code);
    }
};

struct next_prime_question : neighbour_question<next_prime_question> {
    static constexpr const char* name = "next_prime";
    static constexpr std::uint64_t fills[] = {0};
    static constexpr std::uint64_t narrow_up_to = LAST_PRIME_BELOW_2_32;
    static int ask(const zerka_table* table, const std::uint64_t* in, std::uint64_t* out)
    {
        return zerka_next_prime64(table, in[0], out);
    }
    static void no_prime(std::uint64_t n)
    {
        PyErr_Format(
            PyExc_ValueError, "%s(): n = %llu: no prime from n up to 2**64 - 1, the last is %llu",
            name, static_cast<unsigned long long>(n), static_cast<unsigned long long>(LAST_PRIME));
    }
};

struct prev_prime_question : neighbour_question<prev_prime_question> {
    static constexpr const char* name = "prev_prime";
    static constexpr std::uint64_t fills[] = {2};
    static constexpr std::uint64_t narrow_up_to = UINT32_MAX;
    static int ask(const zerka_table* table, const std::uint64_t* in, std::uint64_t* out)
    {
        return zerka_prev_prime64(table, in[0], out);
    }
    static void no_prime(std::uint64_t n)
    {
        PyErr_Format(PyExc_ValueError, "%s(): n = %llu: no prime is n or below, the first is 2",
                     name, static_cast<unsigned long long>(n));
    }
};

struct count_tuplets_question : question_shape<3> {
    static constexpr const char* name = "count_tuplets";
    static constexpr const char* names[] = {"k", "min", "max", "dtype"};
    static constexpr std::uint64_t fills[] = {1, 0, 0};
    static int ask(const zerka_table* table, const std::uint64_t* in, std::uint64_t* out)
    {
        return zerka_count_tuplets64(table, tuplet_k(in[0]), in[1], in[2], out);
    }
    // The first count of a k makes its index: up to 130 ms on one CPU.
    static bool long_work(const std::uint64_t* /*in*/, const table_view& /*view*/) { return true; }
    static void explain(int code, const std::uint64_t* in) { range_error(name, code, in[0]); }
};

// A question on Python ints, answered in Python ints (a bool for is_prime):
// with the GIL held where it is a lookup or a test, without it (under a
// lease of a table's handle) where it may sieve.
template <typename Question> PyObject* ask_ints(table_object* table, PyObject* const* values)
{
    std::uint64_t in[Question::inputs];
    for (int i = 0; i < Question::inputs; ++i) {
        if (!take_int(values[i], Question::name, Question::names[i], &in[i]))
            return nullptr;
    }
    if (table != nullptr && table->handle == nullptr) {
        closed_error(Question::name);
        return nullptr;
    }
    std::uint64_t answer = 0;
    int code = 0;
    if (Question::long_work(in, view_of(table))) {
        if (!without_gil(table, Question::name, [&](const zerka_table* handle) {
                code = Question::ask(handle, in, &answer);
            }))
            return nullptr;
    } else {
        code = Question::ask(table != nullptr ? table->handle : nullptr, in, &answer);
    }
    if (code != 0) {
        Question::explain(code, in);
        return nullptr;
    }
    if constexpr (Question::boolean)
        return PyBool_FromLong(static_cast<long>(answer));
    else
        return PyLong_FromUnsignedLongLong(answer);
}

// The arguments of a question into values[0 ... inputs - 1] and its dtype=
// into values[inputs]: by position or by name, and for count by its max
// alone (count(max), count(max, min=...)), min then 0.
template <typename Question>
bool take_question_arguments(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                             PyObject** values)
{
    constexpr int inputs = Question::inputs;
    constexpr int names = inputs + (Question::boolean ? 0 : 1);
    const int shift = Question::one_bound ? one_bound_shift(nargs, kwnames) : 0;
    if (!take_arguments(Question::name, Question::names, names, inputs, args, nargs, kwnames,
                        values, shift))
        return false;
    // values are borrowed: min's 0, made once, is the module's for good.
    static PyObject* const zero = PyLong_FromLong(0);
    if (values[0] == nullptr)
        values[0] = zero;
    return values[0] != nullptr;
}

// A method or function of a question: Python ints give a Python result;
// anything else, or a dtype= given, goes through numpy, broadcast, and
// gives an array, a numpy scalar for 0-d. `table` is the table asked, or
// null for the module's own questions.
template <typename Question>
PyObject* ask_any(table_object* table, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
{
    constexpr int inputs = Question::inputs;
    PyObject* values[inputs + 1] = {};
    if (kwnames == nullptr && nargs == inputs)
        std::copy(args, args + nargs, values);  // the common call, at a few ns less
    else if (!take_question_arguments<Question>(args, nargs, kwnames, values))
        return nullptr;
    int requested = -1;
    if (!Question::boolean && !take_result_type(values[inputs], Question::name, &requested))
        return nullptr;
    bool ints = requested < 0;
    for (int i = 0; i < inputs; ++i)
        ints = ints && is_int(values[i]);
    if (ints)
        return ask_ints<Question>(table, values);
    masked_inputs<inputs> masked;
    if (!unmask(values, Question::fills, &masked))
        return nullptr;
    const table_view view = view_of(table);
    // The dtype and the workers' share from the largest scanned number,
    // read only where a comparison needs it.
    auto choose = [&](PyArrayObject* const* arrays, int* type, npy_intp* least) {
        const bool by_dtype = requested < 0 && Question::narrow_up_to > 0;
        const bool by_table = view.any && Question::scanned >= 0;
        std::uint64_t largest = 0;
        if (by_dtype || by_table) {
            const std::uint64_t enough =
                std::min(by_dtype ? Question::narrow_up_to : UINT64_MAX,
                         by_table ? Question::lookups_up_to(view) : UINT64_MAX);
            if (!largest_number(arrays[std::max(Question::scanned, 0)], enough, &largest))
                return false;
        }
        *type = Question::boolean                               ? NPY_BOOL
                : requested >= 0                                ? requested
                : by_dtype && largest <= Question::narrow_up_to ? NPY_UINT32
                                                                : NPY_UINT64;
        *least = by_table && largest <= Question::lookups_up_to(view) ? PARALLEL_LOOKUPS
                                                                      : Question::far_share;
        return true;
    };
    const zerka_table* handle = nullptr;
    broadcast_failure failure;
    PyObject* result = broadcast<inputs>(
        values, Question::name, Question::names, choose,
        [&](const auto& run) {
            return without_gil(table, Question::name, [&](const zerka_table* leased) {
                handle = leased;
                run();
            });
        },
        [&handle](const std::uint64_t* in, std::uint64_t* out) {
            return Question::ask(handle, in, out);
        },
        &failure);
    if (result == nullptr && failure.code == DOES_NOT_FIT)
        does_not_fit(Question::name, Question::names, failure.asked, inputs, failure.answer);
    else if (result == nullptr && failure.code != 0)
        Question::explain(failure.code, failure.asked);
    if (result == nullptr || !masked.any)
        return result;
    return mask_result(result, masked.masks, inputs);
}

template <typename Question>
PyObject* ask_table(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
{
    return ask_any<Question>(as_table(self), args, nargs, kwnames);
}

template <typename Question>
PyObject* ask_module(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames)
{
    return ask_any<Question>(nullptr, args, nargs, kwnames);
}

}  // namespace

const fast_method table_is_prime = ask_table<is_prime_question>;
const fast_method table_count = ask_table<count_question>;
const fast_method table_nth_prime = ask_table<nth_prime_question>;
const fast_method table_next_prime = ask_table<next_prime_question>;
const fast_method table_prev_prime = ask_table<prev_prime_question>;
const fast_method table_count_tuplets = ask_table<count_tuplets_question>;

const fast_method module_is_prime = ask_module<is_prime_question>;
const fast_method module_count = ask_module<count_question>;
const fast_method module_nth_prime = ask_module<nth_prime_question>;
const fast_method module_next_prime = ask_module<next_prime_question>;
const fast_method module_prev_prime = ask_module<prev_prime_question>;
const fast_method module_count_tuplets = ask_module<count_tuplets_question>;

}  // namespace zerka::internal
