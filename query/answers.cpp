// SPDX-License-Identifier: BSD-2-Clause
// zerka-query's answers. A question about a file opens the range of words
// it needs (zerka_open_range): is-prime, next and prev a few words about
// each N, count, primes and tuplets the words of [MIN, MAX], nth the words
// from the start up to a bound of its answer; with --sieve every question
// asks the one table sieved in memory.
#include "query/answers.hpp"

#include "lib/zerka.h"
#include "query/listing.hpp"
#include "query/output.hpp"

#include <cerrno>
#include <cstdio>

namespace zerka::internal::query {

namespace {

constexpr std::uint32_t TOP = 0xFFFFFFFFu;

// The largest gap between consecutive primes below 4,100,000,000: 336,
// after 3,842,610,773 (the next record, 354, follows 4,302,407,359). A
// next or previous prime of a true table lies that close to any N; where a
// table's bits are not the primes', the range grows GAP_GROWTH times at a
// time until it finds one or reaches the table's end.
constexpr std::uint32_t PRIME_GAP = 336;
constexpr std::uint64_t GAP_GROWTH = 16;

const command* asked_for = nullptr;
zerka_table* sieved = nullptr;  // with --sieve, made by the first question

// The handle that answers about [min, max], min <= max: that range of the
// file, or the sieved table. A table that cannot be had ends the run.
zerka_table* table_for(std::uint32_t min, std::uint32_t max)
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
    zerka_table* opened = nullptr;
    const int error = zerka_open_range(file, min, max, &opened);
    if (error == ZERKA_TOO_SHORT)
        fail(STATUS_TOO_SHORT, "'%s' is too short.", file);
    if (error == ZERKA_NOT_A_TABLE)
        fail(STATUS_NOT_A_TABLE, "'%s' is not a prime table.", file);
    if (error != 0)
        fail(STATUS_UNANSWERED, "cannot open '%s': %s", file, zerka_strerror(error));
    return opened;
}

// A file's range is closed once asked; the sieved table stays.
void done_with(zerka_table* table)
{
    if (table != sieved)
        zerka_close(table);
}

// What the table cannot answer, and how far it goes.
[[noreturn]] void unanswered(const zerka_table* table, const char* what)
{
    if (asked_for->file != nullptr)
        fail(STATUS_UNANSWERED, "%s: '%s' covers the numbers up to %u", what, asked_for->file,
             zerka_covers(table));
    fail(STATUS_UNANSWERED, "%s: the table sieved for %u covers the numbers up to %u", what,
         asked_for->sieve_max, zerka_covers(table));
}

[[noreturn]] void past_the_end(const zerka_table* table, std::uint32_t n)
{
    char what[64];
    (void)std::snprintf(what, sizeof what, "%u is past the end of the table", n);
    unanswered(table, what);
}

void put_line(std::uint64_t n)
{
    put_number(n);
    put("\n", 1);
}

// ln x, x >= 1, without libm (which the binary then need not load): x =
// 2^e m, m in [1, 2), ln m = 2 atanh z = 2 (z + z^3/3 + ...), z = (m - 1) /
// (m + 1) <= 1/3, whose terms past the 12th are below 10^-12.
double natural_log(double x)
{
    int e = 0;
    while (x >= 2) {
        x /= 2;
        ++e;
    }
    const double z = (x - 1) / (x + 1);
    const double z2 = z * z;
    double sum = 0;
    double power = z;
    for (int i = 1; i < 26; i += 2) {
        sum += power / i;
        power *= z2;
    }
    return e * 0.69314718055994530942 + 2 * sum;
}

// An upper bound of the n-th prime, n >= 1: n (ln n + ln ln n - 0.9484)
// from n = 39017 on (Dusart, 1999), n (ln n + ln ln n) from 6 on (Rosser,
// 1941), 13 below; and a block more for the rounding. The millionth prime,
// 15,485,863, is bounded by 15,492,996: the question reads 0.05% more than
// its answer's words.
std::uint32_t nth_prime_bound(std::uint32_t n)
{
    if (n < 6)
        return 13;
    const double x = n;
    const double ln = natural_log(x);
    const double bound = x * (ln + natural_log(ln) - (n >= 39017 ? 0.9484 : 0)) + 64;
    return bound >= TOP ? TOP : static_cast<std::uint32_t>(bound);
}

// count and tuplets K: the k-tuplets of [MIN, MAX], k = 1 the primes.
void count(const command& c)
{
    zerka_table* table = table_for(c.min <= c.max ? c.min : 0, c.min <= c.max ? c.max : 0);
    std::uint64_t found = 0;
    if (zerka_count_tuplets(table, c.k, c.min, c.max, &found) != 0)
        past_the_end(table, c.max);
    put_line(found);
    done_with(table);
}

// primes and tuplets --list: the primes, or the k-tuplets' first members,
// of [MIN, MAX], one a line, from the one handle of the range.
void walk(const command& c)
{
    zerka_table* table = table_for(c.min <= c.max ? c.min : 0, c.min <= c.max ? c.max : 0);
    if (c.min <= c.max) {
        if (c.max > zerka_covers(table))
            past_the_end(table, c.max);
        list_numbers(table, c.k, c.min, c.max);
    }
    done_with(table);
}

// is-prime N...: a file's range for each N that the last one does not hold.
void is_prime(const command& c)
{
    zerka_table* table = nullptr;
    for (int i = 0; i < c.number_count; ++i) {
        std::uint32_t n = 0;
        (void)read_number(c.numbers[i], n);
        int prime = 0;
        int error = table != nullptr ? zerka_is_prime(table, n, &prime) : ERANGE;
        if (error == ERANGE && (table == nullptr || table != sieved)) {
            done_with(table);
            table = table_for(n, n);
            error = zerka_is_prime(table, n, &prime);
        }
        if (error != 0)
            past_the_end(table, n);
        put_number(n);
        put_text(prime != 0 ? ": prime\n" : ": not prime\n");
    }
    done_with(table);
}

// next N (`up`) and prev N: the range from N to a prime gap beyond it,
// the least or the greatest prime there.
void neighbour(const command& c, bool up)
{
    for (std::uint64_t span = PRIME_GAP;; span *= GAP_GROWTH) {
        const std::uint32_t min =
            up || c.n <= span ? (up ? c.n : 0) : static_cast<std::uint32_t>(c.n - span);
        const std::uint32_t max = !up                 ? c.n
                                  : c.n + span >= TOP ? TOP
                                                      : static_cast<std::uint32_t>(c.n + span);
        zerka_table* table = table_for(min, max);
        std::uint32_t prime = 0;
        if ((up ? zerka_next_prime(table, c.n, &prime) : zerka_prev_prime(table, c.n, &prime)) ==
            0) {
            put_line(prime);
            done_with(table);
            return;
        }
        if (c.n > zerka_covers(table))
            past_the_end(table, c.n);
        // None where the handle holds the whole way from N.
        if (up && (table == sieved || zerka_covers(table) < max || max == TOP)) {
            char what[64];
            (void)std::snprintf(what, sizeof what, "no prime from %u to the end of the table", c.n);
            unanswered(table, what);
        }
        if (!up && (table == sieved || min == 0))
            fail(STATUS_UNANSWERED, "no prime at or below %u", c.n);
        done_with(table);
    }
}

// nth N: the words from the start up to the bound of the N-th prime, or,
// where a table's bits are not the primes', all of them.
void nth(const command& c)
{
    const std::uint32_t bound = nth_prime_bound(c.n);
    zerka_table* table = table_for(0, bound);
    std::uint32_t prime = 0;
    int error = zerka_nth_prime(table, c.n, &prime);
    if (error != 0 && table != sieved && bound < TOP && zerka_covers(table) >= bound) {
        done_with(table);
        table = table_for(0, TOP);
        error = zerka_nth_prime(table, c.n, &prime);
    }
    if (error != 0) {
        std::uint64_t held = 0;
        (void)zerka_count(table, 0, zerka_covers(table), &held);
        char what[96];
        (void)std::snprintf(what, sizeof what, "the table holds %llu primes, not %u",
                            static_cast<unsigned long long>(held), c.n);
        unanswered(table, what);
    }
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
