// SPDX-License-Identifier: BSD-2-Clause
// The segmented sieve against the plain one, word for word: every small
// bound, bounds around chunk and segment edges and prime squares, random
// bounds.
#include "process/threads.hpp"
#include "reference/literal_sieve.hpp"
#include "support/oracles.hpp"
#include "table/generate/expand.hpp"
#include "table/generate/presieve.hpp"
#include "table/generate/sieve.hpp"
#include "table/generate/tuning.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

using namespace zerka::internal;

namespace {

// Compares table words 0 ... max >> 6 made from the mod-30 sieve after
// sieving up to max with `reference`, a correct table at least that long.
void expect_sieve_matches(std::uint32_t max, const std::vector<std::uint32_t>& reference,
                          std::uint32_t threads = 1, std::uint32_t slab_bytes = 0)
{
    std::vector<std::uint8_t> memory(sieve_memory_bytes(max, threads));
    static sieve_job job;  // large; one test thread
    const std::uint32_t workers =
        prepare_sieve(job, max, memory.data(), threads, threads > 1, slab_bytes);
    (void)run_in_parallel(
        workers,
        [](std::uint32_t index, std::uint32_t, void* context) {
            sieve_slabs(*static_cast<sieve_job*>(context), index);
        },
        &job);
    const std::uint8_t* sieve = job.sieve;
    const std::uint32_t words = (max >> 6) + 1;
    ASSERT_GE(reference.size(), words);
    std::vector<std::uint32_t> table(words);
    // In two parts, as the writer makes them, the second from a whole group.
    const std::uint32_t split = words / 2 / GROUP_WORDS * GROUP_WORDS;
    expand_words(sieve, 0, split, table.data());
    expand_words(sieve, split, words - split, table.data() + split);
    for (std::uint32_t i = 0; i < words; ++i)
        if (table[i] != reference[i]) {
            ADD_FAILURE() << "max " << max << ", " << threads << " threads, slabs of " << slab_bytes
                          << ": word " << std::dec << i << " is 0x" << std::hex << table[i]
                          << ", not 0x" << reference[i];
            return;
        }
}

TEST(Sieve, MatchesThePlainSieveForEverySmallBound)
{
    // Every block edge and prime square up to 5000, then on past 257^2 =
    // 66049, the first square crossed off rather than presieved, and past
    // the first whole laps of the wheel.
    for (std::uint32_t max = 2; max <= 200000; max += max < 5000 ? 1 : 61)
        expect_sieve_matches(max, literal_sieve(max));
}

TEST(Sieve, MatchesThePlainSieveAroundSegmentEdgesAndAtRandom)
{
    // 10^8, or more to pass the square of the first medium prime by two
    // segments.
    constexpr std::uint32_t medium = SMALL_PRIME_LIMIT * SMALL_PRIME_LIMIT + 60 * SEGMENT_BYTES;
    constexpr std::uint32_t top = medium > 100000000 ? medium : 100000000;
    const std::vector<std::uint32_t> reference = literal_sieve(top);
    // The edges of chunks and of segments, in numbers, and where the small
    // primes of each wheel and the medium primes start to cross off.
    const std::uint32_t chunk_numbers = 30 * CHUNK_BYTES;
    const std::uint32_t segment_numbers = 30 * SEGMENT_BYTES;
    std::vector<std::uint32_t> edges = {chunk_numbers, 3 * chunk_numbers, 7 * chunk_numbers,
                                        WHEEL210_PRIME_LIMIT * WHEEL210_PRIME_LIMIT,
                                        SMALL_PRIME_LIMIT * SMALL_PRIME_LIMIT};
    for (std::uint32_t edge = segment_numbers; edge + segment_numbers <= top; edge *= 3)
        edges.push_back(edge);
    for (std::uint32_t edge : edges)
        for (std::uint32_t max : {edge - 64, edge - 1, edge, edge + 63, edge + 64})
            expect_sieve_matches(max, reference);

    const unsigned seed = zt::test_seed();
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::uint32_t> bound(2, top);
    for (int n = 0; n < 40; ++n) {
        const std::uint32_t max = bound(random);
        SCOPED_TRACE(zt::seed_trace(seed));
        expect_sieve_matches(max, reference);
    }
}

TEST(Sieve, AnyCountOfThreadsGivesTheSameSieve)
{
    // Slabs of one segment, so that a 10^8 table has 13 of them and the
    // threads take them in every order; and the slabs the sieve chooses.
    // Every slab's edge cuts the laps of the primes that straddle it.
    const std::vector<std::uint32_t> reference = literal_sieve(100000000);
    const unsigned seed = zt::test_seed();
    SCOPED_TRACE(zt::seed_trace(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::uint32_t> bound(2, 100000000);
    for (const std::uint32_t threads : {2u, 3u, 7u, 15u})
        for (const std::uint32_t slab : {SEGMENT_BYTES, 3 * SEGMENT_BYTES, 0u}) {
            expect_sieve_matches(100000000, reference, threads, slab);
            // Bounds whose last slab is short, at a slab's edge, or random.
            for (const std::uint32_t max : {30 * 3 * SEGMENT_BYTES - 1, 30 * 3 * SEGMENT_BYTES + 64,
                                            30 * SEGMENT_BYTES + 100000, bound(random)})
                expect_sieve_matches(max, reference, threads, slab);
        }
}

TEST(Expansion, EveryVersionGivesTheSameWords)
{
    // Random bytes through every version there is.
    const unsigned seed = zt::test_seed();
    SCOPED_TRACE(zt::seed_trace(seed));
    std::mt19937 random(seed);
    std::vector<std::uint8_t> sieve(std::size_t{64} * MOD30_GROUP_BYTES);
    for (std::uint8_t& byte : sieve)
        byte = static_cast<std::uint8_t>(random());
    std::vector<std::uint32_t> portable(std::size_t{64} * GROUP_WORDS);
    expand_groups_portable(sieve.data(), 64, portable.data());
    // From word 15 on, where word 0's 3 and 5 play no part; and ending
    // inside a group.
    std::vector<std::uint32_t> chosen(63 * GROUP_WORDS - 4);
    expand_words(sieve.data(), GROUP_WORDS, 63 * GROUP_WORDS - 4, chosen.data());
    EXPECT_TRUE(std::equal(chosen.begin(), chosen.end(), portable.begin() + GROUP_WORDS));
    for (const expansion_version& version : EXPANSION_VERSIONS) {
        bool runs = runs_here(version);
#if defined(ZERKA_X86_64_VERSIONS)
        // A slow pdep is right all the same: only BMI2 itself is needed.
        if (std::string(version.name) == "bmi2")
            runs = __builtin_cpu_supports("bmi2");
#endif
        if (!runs) {
            std::printf("the processor runs no %s expansion: not compared\n", version.name);
            continue;
        }
        std::vector<std::uint32_t> words(std::size_t{64} * GROUP_WORDS);
        version.loops.expand_groups(sieve.data(), 64, words.data());
        EXPECT_EQ(words, portable) << version.name;
    }
    // Each bit lands on the bit of its number.
    for (std::uint32_t k = 0; k < 64 * MOD30_GROUP_BYTES; ++k)
        for (std::uint32_t j = 0; j < 8; ++j) {
            const std::uint32_t bit = (30 * k + RESIDUES[j] - 1) / 2;
            ASSERT_EQ((sieve[k] >> j & 1u) != 0, (portable[bit / 32] >> (bit % 32) & 1u) != 0)
                << "byte " << k << " bit " << j;
        }
}

TEST(Presieve, EveryVersionAndsTheSameBytes)
{
    const unsigned seed = zt::test_seed();
    SCOPED_TRACE(zt::seed_trace(seed));
    std::mt19937 random(seed);
    std::vector<std::uint8_t> patterns(std::size_t{8} * 5000);
    for (std::uint8_t& byte : patterns)
        byte = static_cast<std::uint8_t>(random());
    const std::uint8_t* in[8];
    for (std::size_t k = 0; k < 8; ++k)
        in[k] = patterns.data() + 5000 * k + k;  // each at its own alignment
    for (const std::uint32_t stretch : {1u, 31u, 32u, 33u, 63u, 64u, 65u, 100u, 991u, 4096u})
        for (const bool store : {true, false}) {
            std::vector<std::uint8_t> expected(stretch + 1, 0xA5);
            for (std::uint32_t i = 0; i < stretch; ++i) {
                std::uint8_t all = store ? 0xFF : expected[i];
                for (const std::uint8_t* pattern : in)
                    all = static_cast<std::uint8_t>(all & pattern[i]);
                expected[i] = all;
            }
            std::vector<std::uint8_t> portable(stretch + 1, 0xA5);
            and_patterns_portable(portable.data(), in, stretch, store);
            EXPECT_EQ(portable, expected) << stretch << (store ? " stored" : " ANDed");
            for (const presieve_version& version : PRESIEVE_VERSIONS) {
                if (!runs_here(version)) {
                    if (stretch == 1 && store)
                        std::printf("the processor runs no %s presieve: not compared\n",
                                    version.name);
                    continue;
                }
                std::vector<std::uint8_t> out(stretch + 1, 0xA5);
                version.loops.and_patterns(out.data(), in, stretch, store);
                EXPECT_EQ(out, expected)
                    << version.name << " " << stretch << (store ? " stored" : " ANDed");
            }
        }
}

}  // namespace
