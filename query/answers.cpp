// SPDX-License-Identifier: BSD-2-Clause
// zerka-query's answers, through the library's 64-bit calls. A question
// about a file opens the range of words it needs (zerka_open_range) of the
// numbers a table can hold: is-prime, next and prev a few words about each
// N, count, primes and tuplets the words of [MIN, MAX], nth the words from
// the start up to a bound of its answer; the handle answers from its bits
// within its range and as no table beyond it. With --sieve every question
// asks the one table sieved in memory; with no -t and no primtab.o8 in the
// folder, none.
#include "query/answers.hpp"

#include "lib/zerka.h"
#include "process/natural_log.hpp"
#include "query/listing.hpp"
#include "query/output.hpp"
#include "query/tuning.hpp"

#include <cerrno>
#include <cstdio>

namespace zerka::internal::query {

namespace {

constexpr std::uint32_t TOP = 0xFFFFFFFFu;

// The count of the primes below 2^64; the primes of the largest table, up
// to 4,100,000,063, beyond which no table holds an n-th prime.
constexpr std::uint64_t PRIMES_BELOW_2_64 = 425656284035217743ull;
constexpr std::uint64_t PRIMES_OF_THE_LARGEST_TABLE = 194481071;

const command* asked_for = nullptr;
zerka_table* sieved = nullptr;  // with --sieve, made by the first question
// No -t, and no primtab.o8 in the folder: every question without a table.
bool without_table = false;

// What to do about a table file that cannot be read: its own remedy where
// the error has one, and answering without a table.
[[noreturn]] void cannot_read(int error)
{
    const char* file = asked_for->file;
    char remedy[4096] = {};
    switch (error) {
    case ENOENT:
        (void)std::snprintf(remedy, sizeof remedy, "make one with 'zerka MAX %s', or ", file);
        break;
    case ZERKA_TOO_SHORT:
    case ZERKA_NOT_A_TABLE:
        (void)std::snprintf(remedy, sizeof remedy, "make it anew with 'zerka MAX %s', or ", file);
        break;
    case EACCES:
    case EPERM:
        (void)std::snprintf(remedy, sizeof remedy, "let this user read it, or ");
        break;
    case EISDIR:
    case ENOTDIR:
        (void)std::snprintf(remedy, sizeof remedy, "name a table file, or ");
        break;
    case EAGAIN:
        (void)std::snprintf(remedy, sizeof remedy,
                            "a zerka run is writing it: ask again once it is done, or ");
        break;
    default:
        break;
    }
    const char* instead =
        asked_for->file_named ? "leave out -t" : "move it away to answer without a table";
    if (error == ZERKA_TOO_SHORT)
        fail(STATUS_TOO_SHORT, "'%s' is too short (%s%s)", file, remedy, instead);
    if (error == ZERKA_NOT_A_TABLE)
        fail(STATUS_NOT_A_TABLE, "'%s' is not a prime table (%s%s)", file, remedy, instead);
    fail(STATUS_UNANSWERED, "cannot open '%s': %s (%s%s)", file, zerka_strerror(error), remedy,
         instead);
}

// The handle that answers about [min, max], min <= max: the range of the
// file that a table can hold of it (word 0 alone where it lies past any
// table), the sieved table, or none (null) where the folder has no table.
// A table that cannot be had ends the run.
zerka_table* table_for(std::uint64_t min, std::uint64_t max)
{
    const char* file = asked_for->file;
    if (file == nullptr) {
        if (sieved == nullptr) {
            const int error = zerka_sieve(asked_for->sieve_max, &sieved);
            if (error != 0)
                fail(STATUS_UNANSWERED, "cannot sieve the table for %u: %s", asked_for->sieve_max,
                     zerka_strerror(error));
        }
        return sieved;
    }
    if (without_table)
        return nullptr;
    zerka_table* opened = nullptr;
    const auto low = static_cast<std::uint32_t>(min < TOP ? min : TOP);
    const auto high = static_cast<std::uint32_t>(max < TOP ? max : TOP);
    const int error = zerka_open_range(file, low, high, &opened);
    // Only a default table that is not there means none: any other
    // failure, and every one of a table named, is the run's.
    if (error == ENOENT && !asked_for->file_named) {
        without_table = true;
        return nullptr;
    }
    if (error != 0)
        cannot_read(error);
    return opened;
}

// A file's range is closed once asked; the sieved table stays.
void done_with(zerka_table* table)
{
    if (table != sieved)
        zerka_close(table);
}

// Whether `table` is a file's range that read all it was asked, up to
// `high`, of a file that may go on: a table whose bits are not the primes'
// may hold its answer beyond the range read.
bool file_goes_on(const zerka_table* table, std::uint64_t high)
{
    return table != nullptr && table != sieved && high < TOP && zerka_covers(table) >= high;
}

// A question the library could not answer (it ran out of memory).
[[noreturn]] void not_answered(int error)
{
    fail(STATUS_UNANSWERED, "cannot answer: %s", zerka_strerror(error));
}

void put_line(std::uint64_t n)
{
    put_number(n);
    put("\n", 1);
}

// An upper bound of the n-th prime, n >= 1: n (ln n + ln ln n - 0.9484)
// from n = 39017 on (Dusart, 1999), n (ln n + ln ln n) from 6 on (Rosser,
// 1941), 13 below; and a block more for the rounding. The millionth prime,
// 15,485,863, is bounded by 15,492,996: the question reads 0.05% more than
// its answer's words.
std::uint32_t nth_prime_bound(std::uint64_t n)
{
    if (n < 6)
        return 13;
    const auto x = static_cast<double>(n);
    const double ln = natural_log(x);
    const double bound = x * (ln + natural_log(ln) - (n >= 39017 ? 0.9484 : 0)) + 64;
    return bound >= TOP ? TOP : static_cast<std::uint32_t>(bound);
}

// The range that a question opens: [MIN, MAX], or for an empty range
// nothing but word 0.
std::uint64_t low_of(const command& c)
{
    return c.min <= c.max ? c.min : 0;
}
std::uint64_t high_of(const command& c)
{
    return c.min <= c.max ? c.max : 0;
}

// count and tuplets K: the k-tuplets of [MIN, MAX], k = 1 the primes.
void count(const command& c)
{
    zerka_table* table = table_for(low_of(c), high_of(c));
    std::uint64_t found = 0;
    const int error = zerka_count_tuplets64(table, c.k, c.min, c.max, &found);
    if (error != 0)
        not_answered(error);
    put_line(found);
    done_with(table);
}

// primes and tuplets --list: the primes, or the k-tuplets' first members,
// of [MIN, MAX], one a line, from the one handle of the range.
void walk(const command& c)
{
    zerka_table* table = table_for(low_of(c), high_of(c));
    if (c.min <= c.max)
        list_numbers(table, c.k, c.min, c.max);
    done_with(table);
}

// is-prime N...: a file's range for each N that the last one does not
// hold and the file may.
void is_prime(const command& c)
{
    zerka_table* table = nullptr;
    bool opened = false;
    std::uint64_t low = 0;
    std::uint64_t file_end = UINT64_MAX;  // known once a range read less
    for (int i = 0; i < c.number_count; ++i) {
        std::uint64_t n = 0;
        (void)read_number(c.numbers[i], n);
        const bool held = table != nullptr && n >= low && n <= zerka_covers(table);
        const bool a_range = table != nullptr && table != sieved;
        if (!opened || (a_range && !held && n <= TOP && n <= file_end)) {
            done_with(table);
            table = table_for(n, n);
            opened = true;
            low = n / 64 * 64;
            if (table != nullptr && table != sieved && zerka_covers(table) < (n < TOP ? n : TOP))
                file_end = zerka_covers(table);
        }
        int prime = 0;
        const int error = zerka_is_prime64(table, n, &prime);
        if (error != 0)
            not_answered(error);
        put_number(n);
        put_text(prime != 0 ? ": prime\n" : ": not prime\n");
    }
    done_with(table);
}

// next N (`up`) and prev N: the range from N to a prime gap beyond it,
// the least or the greatest prime there; where a file's bits are not the
// primes' and hold none in it, a range the larger.
void neighbour(const command& c, bool up)
{
    for (std::uint64_t span = PRIME_GAP;; span *= GAP_GROWTH) {
        const std::uint64_t min = up ? c.n : c.n > span ? c.n - span : 0;
        const std::uint64_t max = !up ? c.n : c.n > UINT64_MAX - span ? UINT64_MAX : c.n + span;
        zerka_table* table = table_for(min, max);
        std::uint64_t prime = 0;
        const int error =
            up ? zerka_next_prime64(table, c.n, &prime) : zerka_prev_prime64(table, c.n, &prime);
        if (error == ERANGE && up)
            fail(STATUS_UNANSWERED, "no prime from %llu up to 2^64 - 1: the last is %llu",
                 static_cast<unsigned long long>(c.n), static_cast<unsigned long long>(LAST_PRIME));
        if (error == ERANGE)
            fail(STATUS_UNANSWERED, "no prime at or below %llu",
                 static_cast<unsigned long long>(c.n));
        if (error != 0)
            not_answered(error);
        const bool beyond = up ? prime > max : prime < min / 64 * 64;
        const bool a_range = table != nullptr && table != sieved;
        const bool more = up ? file_goes_on(table, max) : a_range && min > 0 && min <= TOP;
        done_with(table);
        if (!beyond || !more) {
            put_line(prime);
            return;
        }
    }
}

// nth N: the words from the start up to the bound of the N-th prime, or,
// where a table's bits are not the primes', all of them; word 0 alone for
// an N past the primes of any table.
void nth(const command& c)
{
    if (c.n > PRIMES_BELOW_2_64)
        fail(STATUS_UNANSWERED, "there are %llu primes below 2^64, not %llu",
             static_cast<unsigned long long>(PRIMES_BELOW_2_64),
             static_cast<unsigned long long>(c.n));
    const bool past_every_table = c.n > PRIMES_OF_THE_LARGEST_TABLE;
    const std::uint32_t bound = past_every_table ? TOP : nth_prime_bound(c.n);
    zerka_table* table = table_for(past_every_table ? TOP : 0, bound);
    std::uint64_t held = 0;
    if (!past_every_table && file_goes_on(table, bound) &&
        zerka_count(table, 0, zerka_covers(table), &held) == 0 && held < c.n) {
        done_with(table);
        table = table_for(0, TOP);
    }
    std::uint64_t prime = 0;
    const int error = zerka_nth_prime64(table, c.n, &prime);
    if (error != 0)
        not_answered(error);
    put_line(prime);
    done_with(table);
}

}  // namespace

void answer(const command& asked)
{
    asked_for = &asked;
    switch (asked.question) {
    case question_kind::count:
        count(asked);
        break;
    case question_kind::primes:
        walk(asked);
        break;
    case question_kind::tuplets:
        if (asked.list)
            walk(asked);
        else
            count(asked);
        break;
    case question_kind::is_prime:
        is_prime(asked);
        break;
    case question_kind::next:
    case question_kind::prev:
        neighbour(asked, asked.question == question_kind::next);
        break;
    case question_kind::nth:
        nth(asked);
        break;
    }
    if (sieved != nullptr)
        zerka_close(sieved);
}

}  // namespace zerka::internal::query
