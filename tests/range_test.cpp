// SPDX-License-Identifier: BSD-2-Clause
// The range sieve against the plain sieve of a range, at ranges that reach
// each of its ways: the engine's primes, the medium primes, the large
// primes' buckets in one round and in several, their first multiples from a
// table and from their own small sieves, squares inside a window, windows,
// slabs and segments cut anywhere; and the same bytes on any count of
// threads.
#include "lib/handle.hpp"
#include "lib/zerka.h"
#include "reference/plain_range.hpp"
#include "support/oracles.hpp"
#include "table/generate/mod30.hpp"
#include "table/range/primality.hpp"
#include "table/range/range_sieve.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace zerka::internal;

// Hosts where the whole sieve's windows near 2^64 would take minutes: an
// emulator's, or a sanitizer's.
#if defined(ZERKA_FOREIGN_HOST) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZERKA_SLOW_HOST true
#else
#define ZERKA_SLOW_HOST false
#endif

namespace {

// Every window's numbers of lo ... hi in order, and a hash of its bytes.
struct gathered {
    std::vector<std::uint64_t> primes;
    std::uint64_t hash = 1469598103934665603ull;
    std::uint32_t windows = 0;
};

bool gather(const range_window& window, std::uint64_t, void* context)
{
    auto& g = *static_cast<gathered*>(context);
    ++g.windows;
    for (std::uint32_t i = 0; i < window.count; ++i) {
        const std::uint8_t bits = window.bytes[i];
        for (std::uint32_t j = 0; j < 8; ++j) {
            const std::uint64_t n = 30 * (window.base + i) + RESIDUES[j];
            if (n < window.lo || n > window.hi || n < 30 * window.base)
                continue;
            if ((bits >> j & 1u) != 0)
                g.primes.push_back(n);
            g.hash = (g.hash ^ ((bits >> j & 1u) + 2 * j)) * 1099511628211ull;
        }
    }
    return true;
}

gathered sieve(std::uint64_t lo, std::uint64_t hi, const range_plan& plan,
               const range_primes_source& source = {})
{
    gathered g;
    const range_consumer consumer{nullptr, &gather, &g, false};
    EXPECT_EQ(sieve_range(lo, hi, source, plan, consumer), 0);
    return g;
}

// The plain sieve's primes of lo ... hi that the mod-30 bytes hold: 7 on.
std::vector<std::uint64_t> plain_from_7(std::uint64_t lo, std::uint64_t hi)
{
    std::vector<std::uint64_t> primes = plain_range_primes(lo, hi);
    std::erase_if(primes, [](std::uint64_t p) { return p < 7; });
    return primes;
}

// Whether two lists of primes agree; where not, the first place they part.
testing::AssertionResult same_primes(const std::vector<std::uint64_t>& got,
                                     const std::vector<std::uint64_t>& expected)
{
    const auto parted = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    if (parted.first == got.end() && parted.second == expected.end())
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << got.size() << " primes against " << expected.size() << ", parting at "
           << (parted.first != got.end() ? std::to_string(*parted.first) : "the end") << " against "
           << (parted.second != expected.end() ? std::to_string(*parted.second) : "the end");
}

// A count by the range sieve, by windows or, where it may, by streams.
bool take_total(const range_window&, std::uint64_t count, void* context)
{
    *static_cast<std::uint64_t*>(context) += count;
    return true;
}
std::uint64_t count_part(const range_window& window, std::uint32_t first, std::uint32_t end,
                         const void*)
{
    std::uint64_t count = 0;
    for (std::uint32_t i = first; i < end; ++i)
        for (std::uint32_t j = 0; j < 8; ++j) {
            const std::uint64_t n = 30 * (window.base + i) + RESIDUES[j];
            count += n >= window.lo && n <= window.hi && (window.bytes[i] >> j & 1u) != 0;
        }
    return count;
}
std::uint64_t count(std::uint64_t lo, std::uint64_t hi, const range_plan& plan, bool alone,
                    const range_primes_source& source = {})
{
    std::uint64_t total = 0;
    const range_consumer consumer{&count_part, &take_total, &total, false, alone};
    EXPECT_EQ(sieve_range(lo, hi, source, plan, consumer), 0);
    return total;
}

struct range_case {
    const char* what;
    std::uint64_t lo;
    std::uint64_t hi;
    range_plan plan;
};

constexpr std::uint64_t E9 = 1000000000ull;

const range_case CASES[] = {
    {"the first numbers, one window", 0, 1000000, {1u << 20, 1}},
    {"slabs of a segment, each going on from the one before",
     7 * E9,
     7 * E9 + 40000000,
     {1u << 21, 1, 1u << 16, 1u << 18}},
    {"slabs of a segment on three threads",
     7 * E9,
     7 * E9 + 40000000,
     {1u << 21, 3, 1u << 16, 1u << 18}},
    {"windows of 4096 bytes from 0, on three threads", 0, 3000000, {4096, 3}},
    {"a window's end inside a slab's last segment", 1000, 40000000, {1310721, 2}},
    {"around 2^32, the medium primes' squares below",
     4294967296ull - 5000000,
     4294967296ull + 5000000,
     {1u << 19, 2}},
    {"medium primes whose squares lie in the window", 5 * E9, 5 * E9 + 12000000, {1u << 18, 3}},
    {"large primes whose squares lie in the window",
     1099511627776ull - 4000000,
     1099511627776ull + 40000000,
     {1u << 18, 2}},
    {"large primes in one round", 10000 * E9, 10000 * E9 + 20000000, {1u << 20, 2}},
    {"large primes in rounds, small buckets",
     10000 * E9,
     10000 * E9 + 20000000,
     {1u << 19, 3, 1u << 16}},
    {"large primes by a count's streams, chunks of several slabs, buckets round their ring",
     10000 * E9,
     10000 * E9 + 100000000,
     {1u << 20, 2, RANGE_BUCKET_BYTES, 1u << 18}},
    {"large primes each at most once in a window",
     1ull << 50,
     (1ull << 50) + (1u << 21),
     {1u << 15, 4, 1u << 16}},
};

// A count whose parts read the byte past them, as a constellation's count
// does: that byte must be sieved as well, each of its numbers below 2^64
// checked by the strong test.
struct reading_past {
    std::uint64_t total = 0;
    mutable std::atomic<std::uint64_t> wrong{0};
};
std::uint64_t count_reading_past_part(const range_window& window, std::uint32_t first,
                                      std::uint32_t end, const void* context)
{
    const auto& r = *static_cast<const reading_past*>(context);
    const std::uint64_t past = window.base + end;
    if (past <= LAST_RANGE_BYTE)
        for (std::uint32_t j = 0; j < 8; ++j) {
            const std::uint64_t n = 30 * past + RESIDUES[j];
            // Past 2^64 in the last byte: no number.
            r.wrong += n >= 30 * past && ((window.bytes[end] >> j & 1u) != 0) != is_prime_u64(n);
        }
    return count_part(window, first, end, nullptr);
}
bool take_reading_past(const range_window&, std::uint64_t count, void* context)
{
    static_cast<reading_past*>(context)->total += count;
    return true;
}
testing::AssertionResult counts_reading_past(std::uint64_t lo, std::uint64_t hi,
                                             const range_plan& plan, bool alone,
                                             std::uint64_t expected)
{
    reading_past r;
    const range_consumer consumer{&count_reading_past_part, &take_reading_past, &r, true, alone};
    if (sieve_range(lo, hi, {}, plan, consumer) != 0)
        return testing::AssertionFailure() << "the sieve failed";
    if (r.total != expected || r.wrong != 0)
        return testing::AssertionFailure() << r.total << " primes against " << expected << ", "
                                           << r.wrong << " wrong bits past the parts";
    return testing::AssertionSuccess();
}

TEST(RangeSieve, MatchesThePlainSieve)
{
    for (const range_case& c : CASES) {
        SCOPED_TRACE(c.what);
        const gathered g = sieve(c.lo, c.hi, c.plan);
        const std::vector<std::uint64_t> plain = plain_from_7(c.lo, c.hi);
        EXPECT_TRUE(same_primes(g.primes, plain));
        // A count alone, by streams where no prime is large.
        EXPECT_EQ(count(c.lo, c.hi, c.plan, true), plain.size());
        for (const bool alone : {false, true})
            EXPECT_TRUE(counts_reading_past(c.lo, c.hi, c.plan, alone, plain.size())) << alone;
        EXPECT_GE(g.windows, (c.hi / 30 - c.lo / 30) / c.plan.window_bytes);
    }
}

TEST(RangeSieve, TakesItsSievingPrimesFromATableWhereItHoldsThem)
{
    // A table up to 6 * 10^6 holds the medium primes and the first block of
    // the large ones; the next block comes from the sieve's own.
    zerka_table* table = nullptr;
    ASSERT_EQ(zerka_sieve(6000000, &table), 0);
    const range_primes_source source{table->words, table->word_count};
    const std::uint64_t lo = 100000 * E9;
    const std::uint64_t hi = lo + 10000000;
    EXPECT_TRUE(same_primes(sieve(lo, hi, {1u << 18, 2}, source).primes, plain_from_7(lo, hi)));
    EXPECT_EQ(sieve(lo, hi, {1u << 18, 1}, source).hash, sieve(lo, hi, {1u << 18, 1}).hash);
    // The root in the last 30 numbers of the table: the last block's bytes
    // reach past the table's end, its primes do not.
    const std::uint64_t root = 64 * std::uint64_t{table->word_count} - 1;
    ASSERT_GT(30 * (root / 30 + 1), root + 1);
    const std::uint64_t top = root * root;
    const std::vector<std::uint64_t> plain = plain_from_7(top - 10000000, top);
    EXPECT_TRUE(same_primes(sieve(top - 10000000, top, {1u << 18, 2}, source).primes, plain));
    EXPECT_EQ(count(top - 10000000, top, {1u << 18, 2}, true, source), plain.size());
    zerka_close(table);
}

// High up, where no plain sieve reaches: every number of windows around
// 2^32, around the square of the largest table's end and at the top of the
// 64-bit numbers, and at random heights, against the strong test, by the
// sieve and by the tests of a narrow range's survivors. The sieve's windows
// near 2^64 take every prime below 2^32: natively alone.
TEST(RangeSieve, AgreesWithTheStrongTestHighUp)
{
    const unsigned seed = zt::test_seed();
    SCOPED_TRACE(zt::seed_trace(seed));
    std::mt19937_64 random(seed);
    struct window {
        std::uint64_t lo;
        std::uint64_t hi;
        bool sieve;  // by the whole sieve too
    };
    constexpr std::uint64_t TOP = UINT64_MAX;
    constexpr std::uint64_t SQUARE = 4100000063ull * 4100000063ull;
    std::vector<window> windows = {
        {4294967296ull - 300000, 4294967296ull + 300000, true},
        {SQUARE - 100000, SQUARE + 100000, !ZERKA_SLOW_HOST},
        {TOP - 200000, TOP, !ZERKA_SLOW_HOST},
    };
    for (int i = 0; i < 3; ++i) {
        const std::uint64_t lo = random() >> (random() % 30);
        windows.push_back({lo, lo + 50000 > lo ? lo + 50000 : TOP, !ZERKA_SLOW_HOST});
    }
    for (const window& w : windows) {
        SCOPED_TRACE(testing::Message() << w.lo << " ... " << w.hi);
        std::vector<std::uint64_t> tested;
        for (std::uint64_t n = w.lo < 7 ? 7 : w.lo;; ++n) {
            if (is_prime_u64(n))
                tested.push_back(n);
            if (n == w.hi)
                break;
        }
        range_plan narrow{1u << 14, 1};
        EXPECT_TRUE(same_primes(sieve(w.lo, w.hi, narrow).primes, tested));
        EXPECT_TRUE(counts_reading_past(w.lo, w.hi, narrow, false, tested.size()));
        if (w.sieve) {
            range_plan whole{1u << 20, 15};
            whole.narrow = false;
            EXPECT_TRUE(same_primes(sieve(w.lo, w.hi, whole).primes, tested));
        }
    }
}

TEST(RangeSieve, SameBytesOnAnyCountOfThreads)
{
    const std::uint64_t lo = 3000 * E9 + 7;
    const std::uint64_t hi = lo + 30000000;
    const gathered one = sieve(lo, hi, {1u << 19, 1, 1u << 16});
    for (const std::uint32_t threads : {2u, 3u, 15u, 64u}) {
        SCOPED_TRACE(threads);
        const gathered many = sieve(lo, hi, {1u << 19, threads, 1u << 16});
        EXPECT_EQ(many.hash, one.hash);
        EXPECT_TRUE(same_primes(many.primes, one.primes));
    }
}

}  // namespace
