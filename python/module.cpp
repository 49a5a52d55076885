// SPDX-License-Identifier: BSD-2-Clause
// zerka._zerka, the Python module's extension: zerka.Table over a libzerka
// handle, its questions, walks and iterator, and the errors in Python's words.
#define ZERKA_PYTHON_IMPORTS_NUMPY
#include "numbers.hpp"
#include "workers.hpp"

#include "lib/zerka.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <optional>

namespace zerka::internal {

namespace {

// The questions in flight on a table without the GIL, which its close
// waits for before it frees the handle.
struct flight {
    // Guards count. The GIL can't do this, since close() waits for the count with the GIL
    // released.
    std::mutex lock;
    std::condition_variable landed;
    // Goes up in question's constructor and down in its destructor. It never falls below 0, as
    // only a question that went up comes down again.
    Py_ssize_t count = 0;
};

// zerka.Table.
struct table_object {
    PyObject_HEAD
        // The library's handle, null once closed; read and changed with the GIL
        // held only.
        zerka_table* handle;
    // The head of the list of weak references, which tp_weaklistoffset points the interpreter to.
    // It starts null, because tp_alloc clears the memory, and table_dealloc clears the references
    // before the table goes.
    PyObject* weak_references;
    // A C++ object inside memory that Python allocates, so no constructor or destructor runs by
    // itself: new_table constructs it in place and table_dealloc destroys it by hand.
    flight questions;
};

// zerka.PrimeIterator: the primes of a range, a buffer at a time.
struct iterator_object {
    PyObject_HEAD
        // A reference of its own: the table lives while its iterators do.
        table_object* table;
    // Where the next fill starts. The library gets its address and moves it on past the primes it
    // gave, so that fills follow each other without a gap or a repeat.
    std::uint32_t from;
    std::uint32_t max;
    // Owned by the iterator, from PyMem_Malloc; iterator_dealloc frees it.
    std::uint32_t* buffer;
    // The next prime to give. The primes in buffer[at ... got - 1] are still to come, and at ==
    // got means that a fill is due.
    std::size_t at;
    std::size_t got;
    // A fill without the GIL is under way (another thread's next() is refused).
    bool filling;
    // Set when a fill gives no prime, or from the start for an empty range (min > max); next()
    // then ends without asking the library again.
    bool done;
};

// The primes an iterator takes at a time: 16 KiB, a fill of about 4 us,
// against which the GIL's release and return cost about 1 %.
constexpr std::size_t ITERATOR_BUFFER_PRIMES = 4096;

// Declared ahead, since new_table and table_iter_primes make objects of these types, while the
// definitions need the method tables, which in turn need those functions.
extern PyTypeObject table_type;
extern PyTypeObject iterator_type;
// zerka.TableError, null until make_module creates it. This pointer keeps a reference of its own
// besides the module's, so file_error can use it even if the name is deleted from the module.
PyObject* table_error = nullptr;

// An unchecked cast: the object must be a zerka.Table. For the methods and properties the
// interpreter has checked the type of self before it calls them.
table_object* as_table(PyObject* object)
{
    return reinterpret_cast<table_object*>(object);
}

void closed_error(const char* function)
{
    PyErr_Format(PyExc_ValueError, "%s(): the table is closed", function);
}

// A question asked of a table without the GIL. Made with the GIL held, it
// takes the handle, or sets ValueError for a closed table (it is then
// false); it is counted in flight until it ends, and close() waits for the
// count to reach 0, so that no handle is freed under a running question.
class question {
  public:
    // The GIL is held from the read of the handle to the count's increment, so close() can't come
    // between them: it either finds the question counted or has already made the handle null. The
    // handle is copied because close() nulls the table's own while this question still runs.
    question(table_object* table, const char* function) : table_(table), handle_(table->handle)
    {
        if (handle_ == nullptr) {
            closed_error(function);
            return;
        }
        const std::lock_guard<std::mutex> hold(table_->questions.lock);
        ++table_->questions.count;
    }
    // A question refused for a closed table was never counted, so it must not count down either.
    // The others run this with the GIL held and may wait here for the mutex; that can't deadlock,
    // as close() holds the mutex only while it has no need of the GIL.
    ~question()
    {
        if (handle_ == nullptr)
            return;
        const std::lock_guard<std::mutex> hold(table_->questions.lock);
        if (--table_->questions.count == 0)
            table_->questions.landed.notify_all();
    }
    // A copy would count down a second time for a single count up, and close() could then free the
    // handle under a question still running.
    question(const question&) = delete;
    question& operator=(const question&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }
    const zerka_table* handle() const { return handle_; }

  private:
    table_object* table_;
    const zerka_table* handle_;
};

// What the words of a question's error say of its table.
struct table_facts {
    // Plain copies of the table's numbers, so that an error can be worded after the question has
    // ended and the handle may be gone.
    std::uint32_t covers = 0;
    std::uint64_t primes = 0;
};

// The handle must still be held, by a question in flight or by the GIL. It uses no Python call, so
// ask_ints can run it with the GIL released. Should the count fail, primes is 0 and the error is
// still worded.
table_facts facts_of(const zerka_table* handle)
{
    table_facts facts;
    facts.covers = zerka_covers(handle);
    if (zerka_count(handle, 0, facts.covers, &facts.primes) != 0)
        facts.primes = 0;
    return facts;
}

void past_the_end(const char* function, const char* name, std::uint32_t n, const table_facts& facts)
{
    PyErr_Format(PyExc_ValueError, "%s(): %s = %u is past the table's end: it covers 0 ... %u",
                 function, name, n, facts.covers);
}

// Takes k as the caller gave it, not as tuplet_k changed it, so that the message for k = 9 says 9
// and not 0.
void bad_k(const char* function, std::uint32_t k)
{
    PyErr_Format(PyExc_ValueError,
                 "%s(): k = %u: the k-tuplets are those of k = 1 (the primes) ... 6", function, k);
}

// Any other error of the library, which no question should meet.
void library_error(const char* function, int code)
{
    if (code == ENOMEM)
        PyErr_NoMemory();
    else
        PyErr_Format(PyExc_ValueError, "%s(): %s", function, zerka_strerror(code));
}

// A range's error: ERANGE for its max, EINVAL for its k.
void range_error(const char* function, int code, std::uint32_t k, std::uint32_t max,
                 const table_facts& facts)
{
    if (code == ERANGE)
        past_the_end(function, "max", max, facts);
    else if (code == EINVAL)
        bad_k(function, k);
    else
        library_error(function, code);
}

// k as the library takes it: one out of bounds stays out of bounds.
int tuplet_k(std::uint32_t k)
{
    // The test comes before the cast, because a large k need not fit an int: 4294967295 would
    // typically turn into -1. Here 7 and 4294967295 both become 0, and 6 stays 6.
    return k <= 6 ? static_cast<int>(k) : 0;
}

// A question's result as Python gives it: a bool, or an int.
PyObject* python_result(npy_bool prime)
{
    // The three overloads are picked by the exact type of a question's result, so a question with
    // a new result type needs an overload of its own here.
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
// library, the numpy type of its result and the words of its errors; this
// is what they have in common.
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

// ask_ints and ask use a question type through the same few names: ask calls the library and may
// run without the GIL, so it must not touch Python; explain turns the error code into a Python
// exception and needs the GIL. The table facts reach explain as copies.
struct is_prime_question : question_shape<1, npy_bool, NPY_BOOL> {
    static constexpr const char* name = "is_prime";
    static constexpr const char* names[] = {"n"};
    static int ask(const zerka_table* table, const std::uint32_t* in, result* out)
    {
        // The library answers in an int, while a numpy bool is one byte; comparing with 0 makes
        // that byte exactly 0 or 1 instead of cutting the int down.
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
        // A count of primes has no k, so 1 stands in its place; range_error needs it only for the
        // words of an EINVAL. The max, in[1], is what an ERANGE names.
        range_error(name, code, 1, in[1], facts);
    }
};

// A template argument must be a function of exactly the type that Call states, with no conversion
// of its parameters. This wrapper has that type, and any conversion the library's own parameters
// need happens in the call.
int nth_prime_of(const zerka_table* table, std::uint32_t n, std::uint32_t* prime)
{
    return zerka_nth_prime(table, n, prime);
}

// A question of one number whose answer is a prime.
template <int (*Call)(const zerka_table*, std::uint32_t, std::uint32_t*)>
struct prime_question : question_shape<1, npy_uint32, NPY_UINT32> {
    static constexpr const char* names[] = {"n"};
    // On an error *out is still written, with 0 unless the library set prime; the code returned
    // tells whether it means anything.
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

// next_prime's and prev_prime's errors: n past the end, or no prime on
// their side of it.
void neighbour_error(const char* function, int code, std::uint32_t n, const table_facts& facts,
                     bool upward)
{
    // ERANGE has three meanings here, told apart in this order. With a table that covers 1000063,
    // next_prime(1000064) is past the end; next_prime(1000040) is inside, but the next prime is
    // 1000081, so none lies up to the end; prev_prime(1) is inside with no prime at or below it.
    if (code == ERANGE && n > facts.covers)
        past_the_end(function, "n", n, facts);
    else if (code == ERANGE && upward)
        PyErr_Format(PyExc_ValueError, "%s(): n = %u: no prime from n up to the table's end, %u",
                     function, n, facts.covers);
    else if (code == ERANGE)
        PyErr_Format(PyExc_ValueError, "%s(): n = %u: no prime is n or below, the first is 2",
                     function, n);
    else
        library_error(function, code);
}

struct next_prime_question : prime_question<zerka_next_prime> {
    static constexpr const char* name = "next_prime";
    static void explain(int code, const std::uint32_t* in, const table_facts& facts)
    {
        neighbour_error(name, code, in[0], facts, true);
    }
};

struct prev_prime_question : prime_question<zerka_prev_prime> {
    static constexpr const char* name = "prev_prime";
    static void explain(int code, const std::uint32_t* in, const table_facts& facts)
    {
        neighbour_error(name, code, in[0], facts, false);
    }
};

struct count_tuplets_question : question_shape<3, npy_uint64, NPY_UINT64> {
    static constexpr const char* name = "count_tuplets";
    static constexpr const char* names[] = {"k", "min", "max"};
    // The first count of a k makes its index: up to 130 ms on one CPU.
    static constexpr bool scalar_without_gil = true;
    static int ask(const zerka_table* table, const std::uint32_t* in, result* out)
    {
        std::uint64_t count = 0;
        // The order of in follows names: k, min, max. On arrays k may differ from element to
        // element, so it goes through tuplet_k for each one.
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
    // All the values are converted before the table is looked at, so a bad argument to a closed
    // table gives the argument's error, not the closed table's.
    std::uint32_t in[Question::inputs];
    for (int i = 0; i < Question::inputs; ++i) {
        if (!take_int(values[i], Question::name, Question::names[i], &in[i]))
            return nullptr;
    }
    typename Question::result result{};
    int code = 0;
    table_facts facts;
    // Chosen at compile time. Without the GIL the question must be counted in flight, so that
    // close() on another thread waits for it; with the GIL kept no other thread can close the
    // table during the call, and the count and its mutex are saved.
    if constexpr (Question::scalar_without_gil) {
        const question asked(self, Question::name);
        if (!asked)
            return nullptr;
        Py_BEGIN_ALLOW_THREADS code = Question::ask(asked.handle(), in, &result);
        // Read here, while the question still holds the handle: asked ends with this branch, and a
        // waiting close() may free the table before explain runs below. That is why explain gets
        // facts and no handle.
        if (code != 0)
            facts = facts_of(asked.handle());
        Py_END_ALLOW_THREADS
    } else {
        if (self->handle == nullptr) {
            closed_error(Question::name);
            return nullptr;
        }
        // The handle is used straight from the table, which is right only as long as nothing
        // between the null test and facts_of releases the GIL or runs Python code.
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
    // Borrowed references, in the order of Question::names. They are good for the length of the
    // call, since the caller holds its arguments.
    PyObject* values[Question::inputs] = {};
    if (kwnames == nullptr && nargs == Question::inputs)
        std::copy(args, args + nargs, values);  // the common call, at a few ns less
    else if (!take_arguments(Question::name, Question::names, Question::inputs, Question::inputs,
                             args, nargs, kwnames, values))
        return nullptr;
    // One value that is no Python int sends them all through numpy: count(2, array) broadcasts the
    // 2 against the array, while count(2, 100) goes to ask_ints.
    bool ints = true;
    for (PyObject* value : values)
        ints = ints && is_int(value);
    if (ints)
        return ask_ints<Question>(as_table(self), values);
    // Empty until broadcast calls the first function below, so the table counts no question before
    // that. It lives to the end of ask, which keeps the handle good for facts_of after broadcast
    // has returned.
    std::optional<question> asked;
    const zerka_table* handle = nullptr;
    broadcast_failure failure;
    // The first function starts the question and, for a closed table, returns false with
    // ValueError set. The second asks for one element; it takes handle by reference because the
    // first assigns it only later. Question::ask sets no Python error, so a failing element comes
    // back in failure with its code and its inputs.
    PyObject* result = broadcast<Question::inputs, typename Question::result>(
        values, Question::name, Question::names, Question::result_type,
        [&] {
            asked.emplace(as_table(self), Question::name);
            handle = asked->handle();
            return handle != nullptr;
        },
        [&handle](const std::uint32_t* in, typename Question::result* out) {
            return Question::ask(handle, in, out);
        },
        &failure);
    // A null result with code 0 means that a Python error is already set, such as a closed
    // table's, and explain must not replace it. A code other than 0 comes from a library call, so
    // handle has been set by then.
    if (result == nullptr && failure.code != 0)
        Question::explain(failure.code, failure.asked, facts_of(handle));
    return result;
}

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
    // Part i starts at min + (max - min + 1) * i / parts. The walk is given the whole range's max
    // and is stopped by count, not by the next part's first.
    std::uint32_t first = 0;
    // The index in the array of the part's first number: the sum of the counts of the parts before
    // it.
    std::uint64_t at = 0;
    std::uint64_t count = 0;
    // The worker's outcome, stored for the thread that called, since a worker has no GIL to raise
    // an error with. Both stay 0 for a part with nothing to do.
    int code = 0;
    std::size_t got = 0;
};

// The numbers of a walk, k = 1 for the primes, into a new array of the
// exact size that its count gives, filled in place (no second copy) by the
// workers, each its part of the range.
PyObject* walk_into_array(table_object* self, const char* function, std::uint32_t k,
                          std::uint32_t min, std::uint32_t max)
{
    // Lives to the end of the function, across both stretches without the GIL and the error paths,
    // so close() on another thread can't free the handle under the workers.
    const question asked(self, function);
    if (!asked)
        return nullptr;
    const zerka_table* handle = asked.handle();
    const int kind = tuplet_k(k);
    std::uint64_t count = 0;
    int code = 0;
    // The whole range is counted first: this finds a bad k or max before anything is allocated and
    // gives the array's exact size. k = 1 goes the same way, as the primes are the 1-tuplets.
    Py_BEGIN_ALLOW_THREADS code = zerka_count_tuplets(handle, kind, min, max, &count);
    Py_END_ALLOW_THREADS if (code != 0)
    {
        range_error(function, code, k, max, facts_of(handle));
        return nullptr;
    }
    npy_intp size = static_cast<npy_intp>(count);
    // The memory is not initialised, so the walks have to write every element. The array is owned
    // here, and an error return below drops it.
    owned array(PyArray_SimpleNew(1, &size, NPY_UINT32));
    // Two cases share this return: a failed allocation gives null with numpy's error set, and an
    // empty range gives an array of length 0. Below this line count is at least 1, so min <= max
    // holds for the split.
    if (!array || count == 0)
        return array.release();
    auto* out = static_cast<std::uint32_t*>(PyArray_DATA(as_array(array.get())));
    const unsigned parts = workers_for(count, PARALLEL_NUMBERS);
    // One slot for each worker, on the stack, so parts must not exceed MOST_WORKERS.
    walk_part walks[MOST_WORKERS];
    // Runs on several threads at once without the GIL. Each call writes only its own walks[i] and
    // its own stretch of the array, from part.at for part.count numbers, so no lock is needed; a
    // Python call in here would break that.
    auto walk = [&](unsigned i) {
        walk_part& part = walks[i];
        // A local copy, as the library moves the start it is given; part.first stays as it was.
        std::uint32_t from = part.first;
        if (part.count > 0)
            part.code =
                k == 1
                    ? zerka_primes(handle, &from, max, out + part.at, part.count, &part.got)
                    : zerka_tuplets(handle, kind, &from, max, out + part.at, part.count, &part.got);
    };
    Py_BEGIN_ALLOW_THREADS
        // The tuplets whose first members lie from a part's first on, all
        // members up to max, counted from each part's first: a part's are the
        // difference to the next one's, and its walk from its first to max
        // stops after that many.
        std::uint64_t after = 0;
    // From the last part to the first, since a part's count needs the count from the next part's
    // start. Take the primes of 0 ... 99 in 4 parts, starting at 0, 25, 50 and 75: the counts up
    // to 99 from there are 25, 16, 10 and 4, so the parts hold 9, 6, 6 and 4 primes and begin at
    // 0, 9, 15 and 21 in the array.
    for (unsigned i = parts; i-- > 0;) {
        walk_part& part = walks[i];
        // In 64 bits, because the range 0 ... 2**32 - 1 has 2**32 numbers, which 32 bits would
        // make 0. As i < parts, the result is at most max and the cast loses nothing.
        part.first = static_cast<std::uint32_t>(min + (std::uint64_t{max} - min + 1) * i / parts);
        // For part 0 this is the count of the whole range, known already, so the first part needs
        // no count of its own.
        std::uint64_t from_first = count;
        if (i > 0 && zerka_count_tuplets(handle, kind, part.first, max, &from_first) != 0)
            from_first = after;  // no error past the checks of the whole range
        // A tuplet across a border belongs to the part of its first member: with a part that
        // starts at 30, the twins 29 and 31 are not counted from 30 on, so they fall to the part
        // before. No tuplet is lost or given twice.
        part.count = from_first - after;
        part.at = count - from_first;
        after = from_first;
    }
    run_parts(parts, walk);
    Py_END_ALLOW_THREADS for (unsigned i = 0; i < parts; ++i)
    {
        // Back under the GIL, where errors can be raised. Only the first failing part is reported.
        if (walks[i].code != 0) {
            range_error(function, walks[i].code, k, max, facts_of(handle));
            return nullptr;
        }
        // A walk shorter than its count would leave uninitialised memory in the array, so the
        // array is dropped and the mismatch raised as an internal error, not as one of the
        // caller's arguments.
        if (walks[i].got != walks[i].count) {
            PyErr_Format(PyExc_SystemError, "%s(): a walk gave %zu numbers, its count %llu",
                         function, walks[i].got, static_cast<unsigned long long>(walks[i].count));
            return nullptr;
        }
    }
    return array.release();
}

PyObject* table_primes(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
{
    static const char* const names[] = {"min", "max"};
    PyObject* given[2] = {};
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    // The arguments are converted before walk_into_array starts its question. The conversions stop
    // at the first failure, whose Python error is then the one raised.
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
    // Neither argument is required, and one left out stays null in given, so min keeps its 2. None
    // is accepted for max only, where it means covers.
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
    // Taken before the iterator is made, so that iterator_dealloc can't meet an iterator without
    // its buffer. If making the iterator fails, the buffer has to be freed by hand.
    auto* buffer =
        static_cast<std::uint32_t*>(PyMem_Malloc(ITERATOR_BUFFER_PRIMES * sizeof(std::uint32_t)));
    if (buffer == nullptr)
        return PyErr_NoMemory();
    iterator_object* iterator = PyObject_New(iterator_object, &iterator_type);
    if (iterator == nullptr) {
        PyMem_Free(buffer);
        return nullptr;
    }
    // The iterator's own reference to the table, given back in iterator_dealloc. PyObject_New
    // leaves the fields below uninitialised, so each one must be set here before the object is
    // returned.
    Py_INCREF(self_object);
    iterator->table = self;
    iterator->from = min;
    iterator->max = max;
    iterator->buffer = buffer;
    iterator->at = 0;
    iterator->got = 0;
    iterator->filling = false;
    // An empty range is no error, even with a max past covers: the iterator just ends at its first
    // next().
    iterator->done = min > max;
    return reinterpret_cast<PyObject*>(iterator);
}

PyObject* iterator_next(PyObject* object)
{
    auto* iterator = reinterpret_cast<iterator_object*>(object);
    // Tested before the buffer, so a closed table stops the loop at once, even with primes left in
    // the buffer.
    if (iterator->table->handle == nullptr) {
        closed_error("PrimeIterator.__next__");
        return nullptr;
    }
    // The common path: no library call, no question counted, and the GIL held throughout, so two
    // threads sharing an iterator get different primes.
    if (iterator->at < iterator->got)
        return PyLong_FromUnsignedLong(iterator->buffer[iterator->at++]);
    // Null with no error set is how tp_iternext says StopIteration.
    if (iterator->done)
        return nullptr;
    // During a fill at == got still holds, so another thread's next() gets past the buffer test
    // and ends here. Otherwise two fills would write to the same buffer and start at once.
    if (iterator->filling) {
        PyErr_SetString(PyExc_ValueError,
                        "PrimeIterator.__next__(): the iterator is running on another thread");
        return nullptr;
    }
    // Only a fill needs to be counted in flight. A close() that starts during it waits until this
    // question ends, on return from this function.
    const question asked(iterator->table, "PrimeIterator.__next__");
    if (!asked)
        return nullptr;
    iterator->filling = true;
    std::size_t got = 0;
    int code = 0;
    // The library writes into the iterator itself without the GIL; filling keeps other threads
    // away from these fields meanwhile.
    Py_BEGIN_ALLOW_THREADS code = zerka_primes(asked.handle(), &iterator->from, iterator->max,
                                               iterator->buffer, ITERATOR_BUFFER_PRIMES, &got);
    Py_END_ALLOW_THREADS iterator->filling = false;
    if (code != 0) {
        range_error("PrimeIterator.__next__", code, 1, iterator->max, facts_of(asked.handle()));
        return nullptr;
    }
    // Set only after a fill without error, so a failed one leaves the buffer marked as used up.
    iterator->at = 0;
    iterator->got = got;
    // A buffer that is only partly full does not end the iteration; an empty one does. For 2 ...
    // 100 the first fill gives 25 primes, the second none, and done spares a third.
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
    // May be the last reference and free the table, so it comes before PyObject_Free, while
    // iterator->table can still be read. PyObject_Free is the counterpart of PyObject_New.
    Py_DECREF(reinterpret_cast<PyObject*>(iterator->table));
    PyObject_Free(object);
}

// The library's error of a table file in Python's words: the system's as
// OSError by its errno (FileNotFoundError, PermissionError,
// BlockingIOError, ...), a file that is no table as zerka.TableError, both
// with the file's name; memory as MemoryError.
void file_error(int code, PyObject* filename)
{
    // Tested before the other positive codes, since it is an errno too and would come out below as
    // a plain OSError.
    if (code == ENOMEM) {
        PyErr_Format(PyExc_MemoryError, "%s: %R", zerka_strerror(code), filename);
        return;
    }
    if (code > 0) {
        // The library gives its error as a return value, while the Python call on the next line
        // reads errno.
        errno = code;
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, filename);
        return;
    }
    // From here on a code is one of the library's own and not an errno. Should any step below
    // fail, its own Python error is already set and stands in place of TableError.
    const owned message(PyUnicode_FromFormat("%R %s", filename, zerka_strerror(code)));
    if (!message)
        return;
    const owned error(PyObject_CallOneArg(table_error, message.get()));
    if (!error)
        return;
    // TableError is a ValueError, which has no errno, strerror or filename of its own, so they are
    // set on the instance. OSError does this by itself.
    const owned number(PyLong_FromLong(code));
    const owned words(PyUnicode_FromString(zerka_strerror(code)));
    if (!number || !words || PyObject_SetAttrString(error.get(), "errno", number.get()) != 0 ||
        PyObject_SetAttrString(error.get(), "strerror", words.get()) != 0 ||
        PyObject_SetAttrString(error.get(), "filename", filename) != 0)
        return;
    // Raises the instance made above, with its attributes, and not a new one.
    PyErr_SetObject(table_error, error.get());
}

// A path as the library takes it, encoded, and as errors name it, as
// os.fspath gives it (a str or bytes).
bool take_path(PyObject* path, owned* encoded, owned* name)
{
    // Runs the path's __fspath__, which may be any Python code; callers should not have a question
    // in flight on the table at this point.
    name->reset(PyOS_FSPath(path));
    if (!*name)
        return false;
    // A new reference to a bytes object, which encoded takes over. The converter also refuses a
    // path with a null byte in it, which a C string would cut short.
    PyObject* bytes = nullptr;
    if (PyUnicode_FSConverter(name->get(), &bytes) == 0)
        return false;
    encoded->reset(bytes);
    return true;
}

PyObject* new_table(zerka_table* handle)
{
    // Takes over the handle in either case: the table owns it on success, and on failure it is
    // closed here, so callers need no cleanup of their own.
    PyObject* object = table_type.tp_alloc(&table_type, 0);
    if (object == nullptr) {
        zerka_close(handle);
        return nullptr;
    }
    table_object* self = as_table(object);
    // tp_alloc only clears the memory, and a zeroed mutex is not a constructed one. This comes
    // before the object is returned, so no question can meet it unmade.
    new (&self->questions) flight();
    self->handle = handle;
    return object;
}

void table_dealloc(PyObject* object)
{
    table_object* self = as_table(object);
    if (self->weak_references != nullptr)
        PyObject_ClearWeakRefs(object);
    // No question is in flight: each holds a reference.
    zerka_close(self->handle);
    // tp_free gives back the raw memory and knows nothing of C++ members, so the destructor is
    // called here.
    self->questions.~flight();
    Py_TYPE(object)->tp_free(object);
}

PyObject* table_close(PyObject* object, PyObject* /*unused*/)
{
    table_object* self = as_table(object);
    // Kept in a local, since the table's own pointer is nulled before the wait. A second close(),
    // even one made while the first still waits, finds null and returns at once.
    zerka_table* handle = self->handle;
    if (handle == nullptr)
        Py_RETURN_NONE;
    // No question starts from here on; those in flight land first.
    self->handle = nullptr;
    // The GIL has to be released for the wait: the questions in flight need it to finish and count
    // down, so waiting with it held would hang. The predicate is tested first, so with none in
    // flight there is no wait.
    Py_BEGIN_ALLOW_THREADS
    {
        std::unique_lock<std::mutex> hold(self->questions.lock);
        self->questions.landed.wait(hold, [self] { return self->questions.count == 0; });
    }
    // Freed after the wait and still without the GIL, so other threads run on while the memory
    // goes back. Only this call still has the handle.
    zerka_close(handle);
    Py_END_ALLOW_THREADS Py_RETURN_NONE;
}

PyObject* table_enter(PyObject* object, PyObject* /*unused*/)
{
    if (as_table(object)->handle == nullptr) {
        closed_error("__enter__");
        return nullptr;
    }
    // The with statement gets a reference of its own to the same table; no new object is made.
    Py_INCREF(object);
    return object;
}

PyObject* table_exit(PyObject* object, PyObject* const* /*args*/, Py_ssize_t /*nargs*/)
{
    // Returns None, which is false, so an exception raised in the with block goes on after the
    // table is closed.
    return table_close(object, nullptr);
}

PyObject* table_save(PyObject* object, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
{
    static const char* const names[] = {"path"};
    PyObject* given[1] = {};
    owned encoded;
    owned name;
    if (!take_arguments("save", names, 1, 1, args, nargs, kwnames, given) ||
        !take_path(given[0], &encoded, &name))
        return nullptr;
    // Started after take_path, which may run Python code of the path's class. If that code closed
    // the table with this question already counted, close() would wait on this very thread for a
    // count that can't fall.
    const question asked(as_table(object), "save");
    if (!asked)
        return nullptr;
    // Points into encoded, which must therefore outlive the save.
    const char* path = PyBytes_AS_STRING(encoded.get());
    int code = 0;
    Py_BEGIN_ALLOW_THREADS code = zerka_save(asked.handle(), path);
    Py_END_ALLOW_THREADS if (code != 0)
    {
        file_error(code, name.get());
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject* table_covers(PyObject* object, void* /*unused*/)
{
    // No question is needed: the handle is read and used with the GIL held all along, so no
    // close() can come between.
    const zerka_table* handle = as_table(object)->handle;
    if (handle == nullptr) {
        closed_error("covers");
        return nullptr;
    }
    return PyLong_FromUnsignedLong(zerka_covers(handle));
}

PyObject* table_closed(PyObject* object, void* /*unused*/)
{
    return PyBool_FromLong(static_cast<long>(as_table(object)->handle == nullptr));
}

PyObject* table_repr(PyObject* object)
{
    const zerka_table* handle = as_table(object)->handle;
    // A closed table has a repr too and raises nothing, so it can still be printed in a debugger
    // or an error message.
    if (handle == nullptr)
        return PyUnicode_FromString("<zerka.Table closed>");
    return PyUnicode_FromFormat("<zerka.Table covers=%u>", zerka_covers(handle));
}

PyObject* module_open(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kwnames)
{
    static const char* const names[] = {"path"};
    PyObject* given[1] = {};
    if (!take_arguments("open", names, 1, 0, args, nargs, kwnames, given))
        return nullptr;
    // Owns the default path's string, as given[0] only borrows it. The default then goes through
    // take_path like a path from the caller, and errors name it the same way.
    owned default_path;
    if (given[0] == nullptr) {
        default_path.reset(PyUnicode_FromString("primtab.o8"));
        if (!default_path)
            return nullptr;
        given[0] = default_path.get();
    }
    owned encoded;
    owned name;
    if (!take_path(given[0], &encoded, &name))
        return nullptr;
    const char* path = PyBytes_AS_STRING(encoded.get());
    zerka_table* handle = nullptr;
    int code = 0;
    Py_BEGIN_ALLOW_THREADS code = zerka_open(path, &handle);
    Py_END_ALLOW_THREADS if (code != 0)
    {
        file_error(code, name.get());
        return nullptr;
    }
    // The table takes the handle from here, even if making it fails.
    return new_table(handle);
}

PyObject* module_sieve(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames)
{
    static const char* const names[] = {"max"};
    PyObject* given[1] = {};
    std::uint32_t max = 0;
    if (!take_arguments("sieve", names, 1, 1, args, nargs, kwnames, given) ||
        !take_index(given[0], "sieve", "max", &max))
        return nullptr;
    zerka_table* handle = nullptr;
    int code = 0;
    Py_BEGIN_ALLOW_THREADS code = zerka_sieve(max, &handle);
    // The library decides which max it accepts. The 4100000000 below is only the text of the
    // message, as is the 2, and must be changed along with the library's bounds.
    Py_END_ALLOW_THREADS if (code == EINVAL)
    {
        PyErr_Format(PyExc_ValueError, "sieve(): max = %u: a table is sieved for 2 <= max <= %u",
                     max, 4100000000U);
        return nullptr;
    }
    // PyErr_Format gives null, so it can be returned directly as the function's failure.
    if (code == ENOMEM)
        return PyErr_Format(PyExc_MemoryError, "sieve(): no memory for the table of max = %u", max);
    if (code != 0) {
        library_error("sieve", code);
        return nullptr;
    }
    return new_table(handle);
}

// The cast through void (*)() keeps the compiler from warning about unlike function types. It also
// switches off its checks: a function entered in a table with the wrong flags compiles and is then
// called with the wrong arguments.
template <typename Function> PyCFunction method(Function function)
{
    // The fast calling conventions are told apart by the flags beside.
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

// For functions of (self, args, nargs, kwnames), where the values of keywords follow the
// positional ones in args and kwnames holds their names.
constexpr int FAST = METH_FASTCALL | METH_KEYWORDS;

// The first line up to the -- is read by the interpreter as the signature that inspect and help
// show, so it must begin with the method's own name. It is text only: argument names and defaults
// have to be kept in step with the code by hand.
PyDoc_STRVAR(is_prime_doc,
             "is_prime($self, /, n)\n--\n\n"
             "Whether n is prime.\n\n"
             "n is an int, giving a bool, or anything numpy makes an integer array of\n"
             "(an array of any integer dtype, a list, a tuple, a numpy integer), giving\n"
             "an array of dtype bool of its shape (a numpy bool for a 0-d one), all\n"
             "computed without the GIL. Every number must lie in 0 ... 2**32 - 1\n"
             "(OverflowError otherwise) and be an integer (TypeError for floats, bools,\n"
             "strings); ValueError for one past the table's end, covers. One bad\n"
             "element fails the whole call.\n\n"
             "    >>> t.is_prime(97), t.is_prime([97, 99])\n"
             "    (True, array([ True, False]))");

PyDoc_STRVAR(count_doc, "count($self, /, min, max)\n--\n\n"
                        "The number of primes in [min, max]; 0 when min > max.\n\n"
                        "min and max are ints, giving an int, or integer arrays, broadcast\n"
                        "against each other as numpy broadcasts, giving a uint64 array; the\n"
                        "rules of is_prime hold. ValueError for a max past covers (with\n"
                        "min <= max). A lookup whatever the range: about 0.2 us.\n\n"
                        "    >>> t.count(2, 10**6)\n"
                        "    78498");

PyDoc_STRVAR(nth_prime_doc, "nth_prime($self, /, n)\n--\n\n"
                            "The n-th prime, n = 1 giving 2.\n\n"
                            "n is an int or an integer array (giving a uint32 array); the rules\n"
                            "of is_prime hold. ValueError for n = 0 and for an n beyond the\n"
                            "primes the table holds.\n\n"
                            "    >>> t.nth_prime(1000)\n"
                            "    7919");

PyDoc_STRVAR(next_prime_doc,
             "next_prime($self, /, n)\n--\n\n"
             "The least prime >= n.\n\n"
             "n is an int or an integer array (giving a uint32 array); the rules of\n"
             "is_prime hold. ValueError where no prime lies from n up to covers.\n\n"
             "    >>> t.next_prime(1000)\n"
             "    1009");

PyDoc_STRVAR(prev_prime_doc,
             "prev_prime($self, /, n)\n--\n\n"
             "The greatest prime <= n.\n\n"
             "n is an int or an integer array (giving a uint32 array); the rules of\n"
             "is_prime hold. ValueError for n < 2 and for n past covers.\n\n"
             "    >>> t.prev_prime(1000)\n"
             "    997");

PyDoc_STRVAR(count_tuplets_doc,
             "count_tuplets($self, /, k, min, max)\n--\n\n"
             "The prime k-tuplets all of whose members lie in [min, max].\n\n"
             "k = 1 counts the primes, 2 the twins (p, p+2), 3 the triplets (p, p+2,\n"
             "p+6) and (p, p+4, p+6), 4 the quadruplets (p, p+2, p+6, p+8), 5 the\n"
             "quintuplets (p, p+2, p+6, p+8, p+12) and (p, p+4, p+6, p+10, p+12), 6\n"
             "the sextuplets (p, p+4, p+6, p+10, p+12, p+16), as primesieve counts\n"
             "them. k, min and max are ints, giving an int, or integer arrays,\n"
             "broadcast, giving a uint64 array; the rules of is_prime hold.\n"
             "ValueError for k outside 1 ... 6 and for a max past covers. The first\n"
             "count of a k makes its index (6 to 130 ms for the largest table), without\n"
             "the GIL; later counts are lookups.\n\n"
             "    >>> t.count_tuplets(2, 2, 10**6)\n"
             "    8169");

PyDoc_STRVAR(primes_doc, "primes($self, /, min, max)\n--\n\n"
                         "The primes of [min, max] as a 1-D numpy array of dtype uint32.\n\n"
                         "min and max are integers (ints or numpy integers); ValueError for a\n"
                         "max past covers (with min <= max). The array has the exact size of the\n"
                         "range's count and is filled in place without the GIL, about a\n"
                         "nanosecond a prime; it is all the memory the call takes.\n\n"
                         "    >>> t.primes(100, 130)\n"
                         "    array([101, 103, 107, 109, 113, 127], dtype=uint32)");

PyDoc_STRVAR(tuplets_doc,
             "tuplets($self, /, k, min, max)\n--\n\n"
             "The first members of the k-tuplets of [min, max] (see count_tuplets)\n"
             "as a 1-D numpy array of dtype uint32, filled as primes fills its own.\n\n"
             "    >>> t.tuplets(2, 2, 50)\n"
             "    array([ 3,  5, 11, 17, 29, 41], dtype=uint32)");

// The defaults written here are carried out in table_iter_primes, where min starts as 2 and max as
// covers.
PyDoc_STRVAR(iter_primes_doc,
             "iter_primes($self, /, min=2, max=None)\n--\n\n"
             "An iterator over the primes of [min, max] as ints; max None is covers.\n\n"
             "It walks any range a buffer at a time and holds the table alive; a\n"
             "next() after the table is closed raises ValueError. A max past covers\n"
             "raises ValueError here, not in the loop.\n\n"
             "    >>> sum(t.iter_primes(2, 100))\n"
             "    1060");

PyDoc_STRVAR(save_doc, "save($self, /, path)\n--\n\n"
                       "Writes the table to the file path (str, bytes or os.PathLike) as a prime\n"
                       "table file, by the rules of the tool zerka: under an exclusive lock taken\n"
                       "without waiting (BlockingIOError while another zerka run or program\n"
                       "reads or writes it); a new file is made with mode 0600 less the umask.\n"
                       "OSError's subclasses by errno, with the file's name, for the system's\n"
                       "failures. The GIL is released while it writes.");

PyDoc_STRVAR(close_doc, "close($self, /)\n--\n\n"
                        "Frees the table's memory; every question afterwards raises\n"
                        "ValueError. Waits, with the GIL released, for the questions running on\n"
                        "other threads; closing a closed table does nothing.");

PyDoc_STRVAR(enter_doc, "__enter__($self, /)\n--\n\nReturns the table; the with block closes it.");
PyDoc_STRVAR(exit_doc, "__exit__($self, /, *exc_info)\n--\n\nCloses the table.");

// close and __enter__ already have the plain PyCFunction type and go in without a cast, so the
// compiler checks them. __exit__ takes its three values by position, without METH_KEYWORDS. The
// null entry ends the table.
PyMethodDef table_methods[] = {
    {"is_prime", method(ask<is_prime_question>), FAST, is_prime_doc},
    {"count", method(ask<count_question>), FAST, count_doc},
    {"nth_prime", method(ask<nth_prime_question>), FAST, nth_prime_doc},
    {"next_prime", method(ask<next_prime_question>), FAST, next_prime_doc},
    {"prev_prime", method(ask<prev_prime_question>), FAST, prev_prime_doc},
    {"count_tuplets", method(ask<count_tuplets_question>), FAST, count_tuplets_doc},
    {"primes", method(table_primes), FAST, primes_doc},
    {"tuplets", method(table_tuplets), FAST, tuplets_doc},
    {"iter_primes", method(table_iter_primes), FAST, iter_primes_doc},
    {"save", method(table_save), FAST, save_doc},
    {"close", table_close, METH_NOARGS, close_doc},
    {"__enter__", table_enter, METH_NOARGS, enter_doc},
    {"__exit__", method(table_exit), METH_FASTCALL, exit_doc},
    {nullptr, nullptr, 0, nullptr},
};

// The null after each getter is the missing setter, which makes the property read-only: assigning
// to it raises AttributeError.
PyGetSetDef table_properties[] = {
    {"covers", table_covers, nullptr,
     "The largest number the table covers: the end of its last 64-number block\n"
     "(4100000063 for the largest table, 1000063 for sieve(10**6)).",
     nullptr},
    {"closed", table_closed, nullptr, "Whether the table was closed.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyDoc_STRVAR(table_doc, "A prime table in memory, from zerka.open or zerka.sieve.\n\n"
                        "Its questions take Python ints and give Python results, or take integer\n"
                        "arrays and give numpy arrays; they may be asked from many threads at\n"
                        "once and run without the GIL where they take longer than its release.\n"
                        "close() (or the end of a with block) frees its memory, once the\n"
                        "questions in flight are done; it is also freed with the object.\n\n"
                        "    >>> with zerka.sieve(10**6) as t:\n"
                        "    ...     t.covers, t.count(2, 10**6), t.nth_prime(10), t.is_prime(97)\n"
                        "    (1000063, 78498, 29, True)");

PyDoc_STRVAR(iterator_doc, "An iterator over a range of primes of a zerka.Table, from\n"
                           "Table.iter_primes: ints, a buffer at a time.");

PyDoc_STRVAR(open_doc, "open(path='primtab.o8')\n--\n\n"
                       "Opens the prime table file path (str, bytes or os.PathLike), made by the\n"
                       "tool zerka or by Table.save, and reads it whole into memory: a Table.\n\n"
                       "The file is read under a shared lock taken without waiting and closed\n"
                       "before the return, with the GIL released. Errors: OSError's subclasses\n"
                       "by errno with the file's name (FileNotFoundError, PermissionError,\n"
                       "IsADirectoryError, BlockingIOError while a zerka run writes it, ...),\n"
                       "zerka.TableError for a file too short or not a prime table, MemoryError.");

PyDoc_STRVAR(sieve_doc, "sieve(max)\n--\n\n"
                        "Sieves the table for max (2 <= max <= 4100000000) in memory, with no\n"
                        "file, on the CPUs the process may run on, without the GIL: a Table\n"
                        "with the same answers as open() of the file that `zerka max` writes.\n"
                        "The largest takes 40 to 50 ms on 15 CPUs, 0.4 s on one. ValueError for\n"
                        "a max out of bounds, MemoryError.");

PyMethodDef module_functions[] = {
    {"open", method(module_open), FAST, open_doc},
    {"sieve", method(module_sieve), FAST, sieve_doc},
    {nullptr, nullptr, 0, nullptr},
};

PyDoc_STRVAR(module_doc,
             "Questions about the primes up to 4,100,000,063 answered from a zerka prime\n"
             "table: is n prime, how many primes in a range, the n-th prime, the next\n"
             "and previous prime, the primes of a range, and the prime k-tuplets.\n\n"
             "A table is opened from a file that the tool zerka (or Table.save) wrote,\n"
             "or sieved in memory; its questions take Python ints, or integer arrays of\n"
             "any shape, which they answer in C++ without the GIL:\n\n"
             "    >>> import zerka, numpy\n"
             "    >>> t = zerka.sieve(10**6)\n"
             "    >>> t.count(2, 10**6), t.nth_prime(78498), t.is_prime(999983)\n"
             "    (78498, 999983, True)\n"
             "    >>> t.is_prime(numpy.arange(10))\n"
             "    array([False, False,  True,  True, False,  True, False,  True, False, False])\n"
             "    >>> t.primes(100, 130)\n"
             "    array([101, 103, 107, 109, 113, 127], dtype=uint32)\n\n"
             "Numbers are integers of 0 ... 2**32 - 1: TypeError for floats, strings and\n"
             "bools (True, numpy.True_ and arrays of dtype bool, which numpy does not\n"
             "take as integers either), OverflowError for negatives and numbers of 2**32\n"
             "and more, never a truncation; ValueError for a number past the table's end\n"
             "(Table.covers) or a question without an answer. Files fail with OSError's\n"
             "subclasses (errno and filename set) or zerka.TableError.");

// The interpreter's structures are named field by field; those not named
// are null, as the interpreter means them to be.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
PyTypeObject table_type = {
    .ob_base = {PyObject_HEAD_INIT(nullptr) 0},
    .tp_name = "zerka.Table",
    .tp_basicsize = sizeof(table_object),
    .tp_dealloc = table_dealloc,
    .tp_repr = table_repr,
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_doc = table_doc,
    .tp_weaklistoffset = offsetof(table_object, weak_references),
    .tp_methods = table_methods,
    .tp_getset = table_properties,
};

// Like the table's type it has no tp_new, so Python code can't call it to make an object whose
// fields were never set, and without Py_TPFLAGS_BASETYPE it can't be subclassed. It needs no
// garbage collector support: an iterator refers to its table, and a table to no iterator, so they
// form no cycle.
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

// The -1 says that the module keeps its state in globals, here table_error and the two static
// types, and so can't be set up separately for each sub-interpreter.
PyModuleDef module_definition = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "zerka._zerka",
    .m_doc = module_doc,
    .m_size = -1,
    .m_methods = module_functions,
};
#pragma GCC diagnostic pop

PyDoc_STRVAR(table_error_doc,
             "A file that is no prime table: too short to hold a word (errno\n"
             "zerka.TOO_SHORT), or not beginning as every table does (zerka.NOT_A_TABLE).\n"
             "A ValueError; errno, strerror and filename as OSError has them.");

PyObject* make_module()
{
    // These come first for a reason: numpy's functions go through a table of pointers that
    // _import_array fills in, and PyType_Ready supplies the slots left null, such as the tp_alloc
    // that new_table calls.
    if (_import_array() < 0 || PyType_Ready(&table_type) < 0 || PyType_Ready(&iterator_type) < 0)
        return nullptr;
    owned module(PyModule_Create(&module_definition));
    if (!module)
        return nullptr;
    table_error =
        PyErr_NewExceptionWithDoc("zerka.TableError", table_error_doc, PyExc_ValueError, nullptr);
    // PyModule_AddObjectRef takes a reference of its own, so the one in table_error stays valid.
    // PyModule_AddType names a type by the part of tp_name after the last dot, Table and
    // PrimeIterator. At the first failure the chain stops with its error set, and the half-filled
    // module is dropped by its owner.
    if (table_error == nullptr ||
        PyModule_AddObjectRef(module.get(), "TableError", table_error) < 0 ||
        PyModule_AddType(module.get(), &table_type) < 0 ||
        PyModule_AddType(module.get(), &iterator_type) < 0 ||
        PyModule_AddStringConstant(module.get(), "__version__", zerka_version()) < 0 ||
        PyModule_AddIntConstant(module.get(), "TOO_SHORT", ZERKA_TOO_SHORT) < 0 ||
        PyModule_AddIntConstant(module.get(), "NOT_A_TABLE", ZERKA_NOT_A_TABLE) < 0 ||
        PyModule_AddIntConstant(module.get(), "_ITERATOR_BUFFER_PRIMES", ITERATOR_BUFFER_PRIMES) <
            0)
        return nullptr;
    return module.release();
}

}  // namespace

}  // namespace zerka::internal

// The name Python looks for in the extension _zerka.
PyMODINIT_FUNC PyInit__zerka()  // NOLINT(bugprone-reserved-identifier)
{
    // A null from here comes with a Python exception set, which the import statement raises.
    return zerka::internal::make_module();
}
