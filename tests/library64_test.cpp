// SPDX-License-Identifier: BSD-2-Clause
// libzerka's questions about ranges of every number below 2^64 (counts,
// walks and n-th primes of the primes and the prime k-tuplets) against a
// plain model, with no table, a whole table and a ranged one, across their
// edges; known values; the walks' moves of *from; every error in its order.
#include "lib/bits.hpp"
#include "lib/zerka.h"
#include "process/threads.hpp"
#include "reference/plain_range.hpp"
#include "support/harness.hpp"
#include "support/oracles.hpp"
#include "table/range/prime_counts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

using namespace zerka::internal;

namespace {

constexpr std::uint64_t TOP = UINT64_MAX;
constexpr std::uint64_t LAST_PRIME = TOP - 58;

// The first members of the k-tuplets all of whose members lie in lo ... hi,
// from the plain sieve's primes by the patterns written out.
std::vector<std::uint64_t> plain_tuplets(int k, std::uint64_t lo, std::uint64_t hi)
{
    const std::vector<std::uint64_t> primes = plain_range_primes(lo, hi);
    const auto prime = [&primes](std::uint64_t n) {
        return std::binary_search(primes.begin(), primes.end(), n);
    };
    std::vector<std::uint64_t> firsts;
    for (const std::uint64_t p : primes)
        for (const std::vector<std::uint32_t>& pattern : zt::tuplet_patterns(k)) {
            const bool all = std::all_of(pattern.begin(), pattern.end(), [&](std::uint32_t d) {
                return p + d <= hi && prime(p + d);
            });
            if (all) {
                firsts.push_back(p);
                break;
            }
        }
    return firsts;
}

// Every first member of lo ... hi through zerka_tuplets64, `capacity` a
// call; the moves of *from checked on the way.
std::vector<std::uint64_t> walked(const zerka_table* table, int k, std::uint64_t lo,
                                  std::uint64_t hi, std::size_t capacity)
{
    std::vector<std::uint64_t> all;
    std::vector<std::uint64_t> out(capacity);
    std::uint64_t from = lo;
    for (;;) {
        std::size_t got = 0;
        const std::uint64_t before = from;
        EXPECT_EQ(zerka_tuplets64(table, k, &from, hi, out.data(), capacity, &got), 0);
        if (got == 0) {
            EXPECT_TRUE(before > hi || from == hi + 1) << before << " -> " << from;
            break;
        }
        all.insert(all.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got));
        EXPECT_GT(from, all.back());
        if (from > hi)
            break;
        EXPECT_EQ(from, all.back() + 1);
    }
    return all;
}

class Library64 : public zt::ScratchDir {};

// The plain model's answers on ranges around and across the edges of a
// whole table and of a ranged one, and with no table.
TEST_F(Library64, AnswersAsThePlainSieveWithAndWithoutATable)
{
    zerka_table* whole = nullptr;
    ASSERT_EQ(zerka_sieve(1000000, &whole), 0);
    ASSERT_EQ(zerka_save(whole, path("t.o8").c_str()), 0);
    zerka_table* ranged = nullptr;
    ASSERT_EQ(zerka_open_range(path("t.o8").c_str(), 200000, 400000, &ranged), 0);
    const zerka_table* const tables[] = {nullptr, whole, ranged};
    struct range {
        std::uint64_t lo;
        std::uint64_t hi;
    };
    const range ranges[] = {
        {0, 0},
        {0, 40},
        {2, 2},
        {3, 5},
        {5, 19},
        {7, 23},
        {199990, 200030},
        {199000, 201000},
        {399900, 400200},
        {150000, 450000},
        {999000, 1002000},
        {1000050, 1000100},
        {0, 1200000},
        {4294967296ull - 100000, 4294967296ull + 100000},
    };
    for (const zerka_table* table : tables)
        for (const range r : ranges)
            for (int k = 1; k <= 6; ++k) {
                SCOPED_TRACE(testing::Message() << "table "
                                                << (table == nullptr ? "none"
                                                    : table == whole ? "whole"
                                                                     : "ranged")
                                                << ", k " << k << ", " << r.lo << " ... " << r.hi);
                const std::vector<std::uint64_t> expected = plain_tuplets(k, r.lo, r.hi);
                std::uint64_t count = 0;
                ASSERT_EQ(zerka_count_tuplets64(table, k, r.lo, r.hi, &count), 0);
                EXPECT_EQ(count, expected.size());
                if (k == 1) {
                    ASSERT_EQ(zerka_count64(table, r.lo, r.hi, &count), 0);
                    EXPECT_EQ(count, expected.size());
                }
                EXPECT_EQ(walked(table, k, r.lo, r.hi, 7), expected);
            }
    zerka_close(ranged);
    zerka_close(whole);
}

// The k-tuplets that cross an edge of a table's cover, a member on each
// side: past the end of a whole table and below the lowest number of a
// ranged one, each edge at a word's end inside a tuplet.
TEST_F(Library64, TupletsAcrossTheEdgesOfATablesCover)
{
    zerka_table* source = nullptr;
    ASSERT_EQ(zerka_sieve(3000000, &source), 0);
    ASSERT_EQ(zerka_save(source, path("t.o8").c_str()), 0);
    zerka_close(source);
    for (int k = 2; k <= 6; ++k) {
        const std::uint64_t span = tuplet_span(k);
        std::uint64_t edge = 0;  // 64 w - 1, from a tuplet's first member to before its last
        for (const std::uint64_t first : plain_tuplets(k, 1000, 2000000))
            if ((first + span) / 64 > first / 64) {
                edge = (first / 64 + 1) * 64 - 1;
                break;
            }
        ASSERT_NE(edge, 0u) << k;
        zerka_table* whole = nullptr;
        ASSERT_EQ(zerka_sieve(static_cast<std::uint32_t>(edge), &whole), 0);
        ASSERT_EQ(zerka_covers(whole), edge);
        zerka_table* ranged = nullptr;
        ASSERT_EQ(zerka_open_range(path("t.o8").c_str(), static_cast<std::uint32_t>(edge + 1),
                                   2500000, &ranged),
                  0);
        for (const zerka_table* table :
             {static_cast<const zerka_table*>(whole), static_cast<const zerka_table*>(ranged)})
            for (const std::uint64_t lo : {edge - 200, edge - span + 1}) {
                const std::uint64_t hi = edge + span + 200;
                SCOPED_TRACE(testing::Message()
                             << "k " << k << ", " << (table == whole ? "whole" : "ranged") << ", "
                             << lo << " ... " << hi);
                const std::vector<std::uint64_t> expected = plain_tuplets(k, lo, hi);
                std::uint64_t count = 0;
                ASSERT_EQ(zerka_count_tuplets64(table, k, lo, hi, &count), 0);
                EXPECT_EQ(count, expected.size());
                EXPECT_EQ(walked(table, k, lo, hi, 3), expected);
            }
        zerka_close(ranged);
        zerka_close(whole);
    }
}

// Values that no one here computed: pi at powers of ten and 2^32, and, by
// primesieve, the primes and twins of the top million numbers below 2^64
// and the primes of the 10^9 numbers below 10^12.
TEST_F(Library64, KnownCounts)
{
    struct known {
        std::uint64_t min;
        std::uint64_t max;
        int k;
        std::uint64_t count;
    };
    const known cases[] = {
        {0, 1000000000, 1, 50847534},
        {0, 4294967295u, 1, 203280221},
        {2, 4294967296u, 1, 203280221},
        {0, 1000000000, 2, 3424506},
        {999000000000ull, 1000000000000ull, 1, 36192139},
        {TOP - 999999, TOP, 1, 22475},
        {TOP - 999999, TOP, 2, 682},
    };
    for (const known& c : cases) {
        std::uint64_t count = 0;
        ASSERT_EQ(zerka_count_tuplets64(nullptr, c.k, c.min, c.max, &count), 0);
        EXPECT_EQ(count, c.count) << c.min << " ... " << c.max << ", k " << c.k;
    }
}

// Below 2^32 the counts come from the prime count table and a stretch
// sieved at its nearer end: at each end of a stretch and around its middle,
// against the plain sieve.
TEST_F(Library64, CountsAtTheEdgesOfTheCountTablesStretches)
{
    for (const std::uint32_t s : {1u, 2u, 1000u, 65534u, 65535u}) {
        const prime_count_stretch stretch = count_stretch(s);
        std::uint64_t count = 0;
        ASSERT_EQ(zerka_count64(nullptr, 2, std::uint64_t{stretch.first} - 1, &count), 0);
        EXPECT_EQ(count, stretch.before);
        const std::uint64_t middle = stretch.first + PRIME_COUNT_STRETCH / 2;
        for (const std::uint64_t x :
             {std::uint64_t{stretch.first}, std::uint64_t{stretch.first} + 1, middle - 1, middle,
              middle + 1, std::uint64_t{stretch.last} - 1, std::uint64_t{stretch.last}}) {
            ASSERT_EQ(zerka_count64(nullptr, 2, x, &count), 0);
            EXPECT_EQ(count, stretch.before + plain_range_primes(stretch.first, x).size()) << x;
        }
    }
}

// Every stretch's count in the count table against a sieve of its own
// numbers (primes_in_stretch's division by the odd primes, not the range
// sieve that made the table), on every CPU: with the last, pi(2^32),
// known, every count is then right. Every 61st stretch on an emulated
// host.
TEST_F(Library64, EveryCountOfTheCountTableIsItsStretchSieved)
{
    EXPECT_EQ(PRIME_COUNTS[PRIME_COUNT_STRETCHES - 1], 203280221u);
#if defined(ZERKA_FOREIGN_HOST)
    constexpr std::uint32_t STEP = 61;
#else
    constexpr std::uint32_t STEP = 1;
#endif
    std::atomic<std::uint32_t> next{0};
    std::atomic<std::uint32_t> wrong{0};
    std::atomic<std::uint32_t> last_wrong{0};
    std::vector<std::thread> threads;
    for (std::uint32_t t = 0; t < cpus_to_run_on(); ++t)
        threads.emplace_back([&] {
            for (std::uint32_t s = next.fetch_add(STEP); s < PRIME_COUNT_STRETCHES;
                 s = next.fetch_add(STEP)) {
                const prime_count_stretch stretch = count_stretch(s);
                if (primes_in_stretch(stretch.first, stretch.last) != stretch.count) {
                    ++wrong;
                    last_wrong = s;
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0u) << "stretch " << last_wrong.load() << " among them";
}

// The n-th prime at the edges of the count table's stretches, in a
// stretch, and past 2^32, where the range sieve counts up to it.
TEST_F(Library64, NthPrimes)
{
    struct known {
        std::uint64_t n;
        std::uint64_t prime;
    };
    const known cases[] = {
        {1, 2},
        {2, 3},
        {3, 5},
        {4, 7},
        {6542, 65521},
        {6543, 65537},
        {1000000, 15485863},
        {100000000, 2038074743},
        {203280221, 4294967291u},
        {203280222, 4294967311ull},
        {203280223, 4294967357ull},
    };
    for (const known& c : cases) {
        std::uint64_t prime = 0;
        ASSERT_EQ(zerka_nth_prime64(nullptr, c.n, &prime), 0);
        EXPECT_EQ(prime, c.prime) << c.n;
    }
    for (const std::uint32_t s : {3u, 4096u, 65535u}) {
        const prime_count_stretch stretch = count_stretch(s);
        const std::vector<std::uint64_t> primes = plain_range_primes(stretch.first, stretch.last);
        for (const std::uint64_t rank :
             {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{stretch.count} - 1,
              std::uint64_t{stretch.count}}) {
            std::uint64_t prime = 0;
            ASSERT_EQ(zerka_nth_prime64(nullptr, stretch.before + rank, &prime), 0);
            EXPECT_EQ(prime, primes[rank - 1]) << s << " " << rank;
        }
    }
}

// *from past the last one given, or max + 1 once the range is done, even
// when the buffer is full; at the top, where max + 1 would wrap, past the
// last prime below 2^64, never backwards.
TEST_F(Library64, WalksMoveFromAsTheWalksOfATableDo)
{
    struct move {
        std::uint64_t from;
        std::uint64_t max;
        std::size_t capacity;
        std::vector<std::uint64_t> given;
        std::uint64_t from_after;
    };
    const move cases[] = {
        {2, 10, 4, {2, 3, 5, 7}, 11},
        {2, 12, 4, {2, 3, 5, 7}, 8},
        {990, 1000, 1, {991}, 992},
        {24, 28, 3, {}, 29},
        {TOP - 100, TOP, 8, {TOP - 94, TOP - 82, TOP - 58}, LAST_PRIME + 1},
        {TOP - 100, TOP, 3, {TOP - 94, TOP - 82, TOP - 58}, LAST_PRIME + 1},
        {TOP - 100, TOP, 2, {TOP - 94, TOP - 82}, TOP - 81},
        {TOP - 30, TOP, 2, {}, TOP - 30},
        {TOP, TOP, 2, {}, TOP},
    };
    // The first cases within the table, the others past it.
    zerka_table* small = nullptr;
    ASSERT_EQ(zerka_sieve(1000, &small), 0);
    for (const move& m : cases)
        for (const zerka_table* table : {static_cast<zerka_table*>(nullptr), small}) {
            std::uint64_t from = m.from;
            std::uint64_t out[8] = {};
            std::size_t got = 99;
            ASSERT_EQ(zerka_primes64(table, &from, m.max, out, m.capacity, &got), 0);
            EXPECT_EQ(std::vector<std::uint64_t>(out, out + got), m.given) << m.from;
            EXPECT_EQ(from, m.from_after) << m.from;
        }
    zerka_close(small);
}

// EINVAL first (null pointers, k out of bounds, a buffer of no room, the
// 0th prime), then an empty range (nothing in it, *from left), then
// ERANGE: only an n-th prime beyond pi(2^64).
TEST_F(Library64, ErrorsInTheirOrder)
{
    std::uint64_t value = 7;
    std::uint64_t from = 10;
    std::uint64_t out[1];
    std::size_t got = 7;
    EXPECT_EQ(zerka_count64(nullptr, 5, 4, nullptr), EINVAL);
    EXPECT_EQ(zerka_count_tuplets64(nullptr, 0, 1, 10, &value), EINVAL);
    EXPECT_EQ(zerka_count_tuplets64(nullptr, 7, 1, 10, &value), EINVAL);
    EXPECT_EQ(zerka_nth_prime64(nullptr, 0, &value), EINVAL);
    EXPECT_EQ(zerka_nth_prime64(nullptr, 1, nullptr), EINVAL);
    EXPECT_EQ(zerka_primes64(nullptr, nullptr, 20, out, 1, &got), EINVAL);
    EXPECT_EQ(zerka_primes64(nullptr, &from, 20, nullptr, 1, &got), EINVAL);
    EXPECT_EQ(zerka_primes64(nullptr, &from, 20, out, 0, &got), EINVAL);
    EXPECT_EQ(zerka_primes64(nullptr, &from, 20, out, 1, nullptr), EINVAL);
    EXPECT_EQ(zerka_tuplets64(nullptr, 7, &from, 20, out, 1, &got), EINVAL);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(from, 10u);
    EXPECT_EQ(got, 7u);
    EXPECT_EQ(zerka_count64(nullptr, 5, 4, &value), 0);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(zerka_tuplets64(nullptr, 2, &from, 9, out, 1, &got), 0);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(from, 10u);
    value = 7;
    EXPECT_EQ(zerka_nth_prime64(nullptr, 425656284035217744ull, &value), ERANGE);
    EXPECT_EQ(value, 7u);
}

// Many threads asking at once, with no table and on one handle: one call
// at a time takes threads of its own, the others sieve on their callers'
// threads, and every answer is the same.
TEST_F(Library64, ManyThreadsAtOnce)
{
    zerka_table* table = nullptr;
    ASSERT_EQ(zerka_sieve(2000000, &table), 0);
    struct question {
        std::uint64_t lo;
        std::uint64_t hi;
        std::uint64_t count;
    };
    std::vector<question> questions;
    for (std::uint64_t i = 0; i < 8; ++i) {
        const std::uint64_t lo = 1000000000000ull + i * 3000000;
        questions.push_back({lo, lo + 20000000, 0});
    }
    for (question& q : questions)
        ASSERT_EQ(zerka_count64(nullptr, q.lo, q.hi, &q.count), 0);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (std::size_t t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (std::size_t i = 0; i < questions.size(); ++i) {
                const question& q = questions[(i + t) % questions.size()];
                std::uint64_t count = 0;
                const zerka_table* handle = t % 2 == 0 ? nullptr : table;
                if (zerka_count64(handle, q.lo, q.hi, &count) != 0 || count != q.count)
                    ++wrong;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    zerka_close(table);
}

}  // namespace
