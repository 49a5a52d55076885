// The segmented sieve against the plain one, word for word: every small
// bound, bounds around chunk and segment edges and prime squares, random
// bounds.
#include "reference/literal_sieve.hpp"
#include "support/harness.hpp"
#include "table/held.hpp"
#include "table/sieve.hpp"
#include "table/tuning.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// Compares table words 0 ... max >> 6 made from the held sieve after
// sieve_table(max) with `reference`, a correct table at least that long.
void expect_sieve_matches(std::uint32_t max, const std::vector<std::uint32_t>& reference)
{
    const std::uint8_t* held = sieve_table(max, "test");
    const std::uint32_t words = (max >> 6) + 1;
    ASSERT_GE(reference.size(), words);
    std::vector<std::uint32_t> table(words);
    // In two parts, as the writer makes them, the second from a whole group.
    const std::uint32_t split = words / 2 / GROUP_WORDS * GROUP_WORDS;
    expand_words(held, 0, split, table.data());
    expand_words(held, split, words - split, table.data() + split);
    for (std::uint32_t i = 0; i < words; ++i)
        if (table[i] != reference[i]) {
            ADD_FAILURE() << "max " << max << ": word " << i << " is 0x" << std::hex << table[i]
                          << ", not 0x" << reference[i];
            return;
        }
}

TEST(Sieve, MatchesThePlainSieveForEverySmallBound)
{
    // Every block edge and prime square up to 5000, then on past 257^2 =
    // 66049, the first square crossed off rather than presieved, and past
    // the first whole turns of the wheel.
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
    // and the medium primes start to cross off.
    const std::uint32_t chunk_numbers = 30 * CHUNK_BYTES;
    const std::uint32_t segment_numbers = 30 * SEGMENT_BYTES;
    std::vector<std::uint32_t> edges = {chunk_numbers, 3 * chunk_numbers, 7 * chunk_numbers,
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

TEST(Expansion, EveryWayGivesTheSameWords)
{
    // Random held bytes through every way there is.
    const unsigned seed = zt::test_seed();
    SCOPED_TRACE(zt::seed_trace(seed));
    std::mt19937 random(seed);
    std::vector<std::uint8_t> held(std::size_t{64} * HELD_GROUP_BYTES);
    for (std::uint8_t& byte : held)
        byte = static_cast<std::uint8_t>(random());
    std::vector<std::uint32_t> portable(std::size_t{64} * GROUP_WORDS);
    expand_groups_portable(held.data(), 64, portable.data());
    // From word 15 on, where word 0's 3 and 5 play no part; and ending
    // inside a group.
    std::vector<std::uint32_t> chosen(63 * GROUP_WORDS - 4);
    expand_words(held.data(), GROUP_WORDS, 63 * GROUP_WORDS - 4, chosen.data());
    EXPECT_TRUE(std::equal(chosen.begin(), chosen.end(), portable.begin() + GROUP_WORDS));
#if defined(ZERKA_HAVE_BMI2_EXPANSION)
    if (__builtin_cpu_supports("bmi2")) {
        std::vector<std::uint32_t> bmi2(std::size_t{64} * GROUP_WORDS);
        expand_groups_bmi2(held.data(), 64, bmi2.data());
        EXPECT_EQ(bmi2, portable);
    }
#endif
    // Each held bit lands on the bit of its number.
    for (std::uint32_t k = 0; k < 64 * HELD_GROUP_BYTES; ++k)
        for (std::uint32_t j = 0; j < 8; ++j) {
            const std::uint32_t bit = (30 * k + RESIDUES[j] - 1) / 2;
            ASSERT_EQ((held[k] >> j & 1u) != 0, (portable[bit / 32] >> (bit % 32) & 1u) != 0)
                << "byte " << k << " bit " << j;
        }
}

}  // namespace
