// The segmented sieve against the plain one, word for word: every small
// bound, bounds around chunk and segment edges and prime squares, random
// bounds.
#include "reference/literal_sieve.hpp"
#include "support/harness.hpp"
#include "table/held.hpp"
#include "table/sieve.hpp"
#include "table/tuning.hpp"

#include <gtest/gtest.h>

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
    const std::uint32_t top = 100000000;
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

}  // namespace
