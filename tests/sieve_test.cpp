// The segmented sieve against the plain one, word for word: every small
// bound, bounds around segment edges and prime squares, random bounds.
#include "reference/literal_sieve.hpp"
#include "support/harness.hpp"
#include "table/bitmap.hpp"
#include "table/sieve.hpp"
#include "table/tuning.hpp"

#include <gtest/gtest.h>

#include <random>

namespace {

// Compares words 0 ... max >> 6 of the bitmap after sieve_table(max) with
// `reference`, a correct table at least that long.
void expect_sieve_matches(std::uint32_t max, const std::vector<std::uint32_t>& reference)
{
    sieve_table(max);
    const std::uint32_t last = max >> 6;
    ASSERT_GT(reference.size(), last);
    for (std::uint32_t i = 0; i <= last; ++i)
        if (bitmap[i] != reference[i]) {
            ADD_FAILURE() << "max " << max << ": word " << i << " is 0x" << std::hex << bitmap[i]
                          << ", not 0x" << reference[i];
            return;
        }
}

TEST(Sieve, MatchesThePlainSieveForEverySmallBound)
{
    // Every block edge and prime square up to 5000 (61^2 = 3721 among
    // them), then on past 113^2 = 12769, the first square crossed off by
    // the wheel rather than the patterns.
    for (std::uint32_t max = 2; max <= 30000; max += max < 5000 ? 1 : 61)
        expect_sieve_matches(max, literal_sieve(max));
}

TEST(Sieve, MatchesThePlainSieveAroundSegmentEdgesAndAtRandom)
{
    const std::uint32_t top = 100000000;
    const std::vector<std::uint32_t> reference = literal_sieve(top);
    // The edges of the L1-sized parts and of whole segments.
    const std::uint32_t part_numbers = 64 * PART_WORDS;
    const std::uint32_t segment_numbers = 64 * SEGMENT_WORDS;
    std::vector<std::uint32_t> edges = {part_numbers, 3 * part_numbers, 7 * part_numbers};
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
