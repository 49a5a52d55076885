// SPDX-License-Identifier: BSD-2-Clause
// libzerka on the tables the tool makes, against known answers and, where
// it is installed, primesieve's library (an independent sieve): counts,
// n-th primes and the primes of random ranges agree. The largest table's
// case is slow (a quarter of a gigabyte); the other is not.
#include "lib/zerka.hpp"
#include "support/harness.hpp"
#include "support/oracles.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <unistd.h>
#include <vector>

#if defined(ZERKA_HAVE_PRIMESIEVE)
#include <primesieve.h>
#endif

namespace {

class LibraryPeer : public zt::ScratchDir {};

// Random counts, n-th primes and ranges of `table` against primesieve's;
// false when its library is not there to ask.
bool expect_as_primesieve(const zerka::table& table, std::uint32_t top, int questions)
{
#if defined(ZERKA_HAVE_PRIMESIEVE)
    const unsigned seed = zt::test_seed();
    SCOPED_TRACE(zt::seed_trace(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::uint32_t> any(0, top);
    std::uniform_int_distribution<std::uint32_t> width(0, 3000000);
    const std::uint64_t all = table.count(0, top);
    EXPECT_EQ(all, primesieve_count_primes(0, top));
    std::uniform_int_distribution<std::uint64_t> any_rank(1, all);
    for (int i = 0; i < questions; ++i) {
        const std::uint32_t a = any(random);
        const std::uint32_t b = a + std::min(top - a, width(random));
        EXPECT_EQ(table.count(a, b), primesieve_count_primes(a, b)) << a << " " << b;
        const std::uint64_t n = any_rank(random);
        EXPECT_EQ(table.nth_prime(n), primesieve_nth_prime(static_cast<std::int64_t>(n), 0)) << n;
        const std::uint32_t c = a + std::min(top - a, width(random) % 100000);
        std::size_t size = 0;
        auto* peer =
            static_cast<std::uint32_t*>(primesieve_generate_primes(a, c, &size, UINT32_PRIMES));
        std::vector<std::uint32_t> ours;
        for (const std::uint32_t p : table.primes(a, c))
            ours.push_back(p);
        EXPECT_EQ(ours, std::vector<std::uint32_t>(peer, peer + size)) << a << " " << c;
        primesieve_free(peer);
    }
    return true;
#else
    (void)table;
    (void)top;
    (void)questions;
    return false;
#endif
}

constexpr const char* NO_PEER =
    "primesieve's library is not installed for this host (apt-get install libprimesieve-dev)";

TEST_F(LibraryPeer, AgreesWithPrimesieveOnATableOfTenToTheEighth)
{
    ASSERT_EQ(zerka({"100000000", "t.o8"}).status, 0);
    const zerka::table table(path("t.o8"));
    if (!expect_as_primesieve(table, table.covers(), 300))
        GTEST_SKIP() << NO_PEER;
}

class LibraryLimit : public zt::ScratchDir {};

TEST_F(LibraryLimit, KnowsTheLargestTable)
{
    ASSERT_EQ(zerka({"4100000000", "limit.o8"}).status, 0);
    const zerka::table table(path("limit.o8"));
    EXPECT_EQ(table.covers(), 4100000063u);
    EXPECT_EQ(table.count(0, 1000000000), 50847534u);
    EXPECT_EQ(table.count(2, 4100000000u), 194481069u);
    EXPECT_EQ(table.count(0, 4100000063u), 194481071u);
    EXPECT_EQ(table.nth_prime(100000000), 2038074743u);
    EXPECT_EQ(table.nth_prime(194481071), table.prev_prime(4100000063u));
    EXPECT_THROW((void)table.nth_prime(194481072), std::system_error);
    EXPECT_THROW((void)table.count(0, 4100000064u), std::system_error);
    EXPECT_THROW((void)table.next_prime(table.prev_prime(4100000063u) + 1), std::system_error);
    // Above 2^31 and at the top, against trial division.
    for (const std::uint32_t low : {2147483000u, 4099990000u, 4100000000u}) {
        const std::uint32_t high = low == 4100000000u ? 4100000063u : low + 10000;
        std::vector<std::uint32_t> ours;
        for (const std::uint32_t p : table.primes(low, high))
            ours.push_back(p);
        EXPECT_EQ(ours, zt::primes_between(low, high)) << low;
    }
    // A longer file counts as the largest table.
    ASSERT_EQ(truncate(path("limit.o8").c_str(), 256250004 + 4096), 0);
    const zerka::table longer(path("limit.o8"));
    EXPECT_EQ(longer.covers(), 4100000063u);
    EXPECT_EQ(longer.count(0, 4100000063u), 194481071u);
    if (!expect_as_primesieve(table, 4100000000u, 40))
        std::printf("%s: the comparison left out\n", NO_PEER);
    // Sieved in memory, it is the tool's file to the byte, saved or not.
    const zerka::table sieved = zerka::table::sieve(4100000000u);
    sieved.save(path("saved.o8"));
    ASSERT_EQ(truncate(path("limit.o8").c_str(), 256250004), 0);
    EXPECT_TRUE(zt::read_file(path("saved.o8")) == zt::read_file(path("limit.o8")));
    EXPECT_EQ(sieved.count_tuplets(2, 2, 4100000000u), table.count_tuplets(2, 2, 4100000000u));
}

}  // namespace
