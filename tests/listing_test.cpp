// SPDX-License-Identifier: BSD-2-Clause
// The listing's inner loops, every compiled version, against the plain
// meaning of a table word: bit k of word i is the number 64i + 2k + 1.
// Random words of every density, from the first word, across 10^4 and each
// power of ten after it, where the high part grows a digit, and at the top.
#include "support/oracles.hpp"
#include "table/list/versions.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace zerka::internal;

namespace {

// A run of words to list, with the masks of its ends.
struct run {
    std::int32_t first;
    std::vector<std::uint32_t> words;
    std::uint32_t first_mask;
    std::uint32_t last_mask;
};

std::vector<std::uint32_t> numbers_of(const run& r)
{
    std::vector<std::uint32_t> numbers;
    const auto count = static_cast<std::int32_t>(r.words.size());
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t bits = r.words[static_cast<std::size_t>(i)];
        if (i == 0)
            bits &= r.first_mask;
        if (i == count - 1)
            bits &= r.last_mask;
        for (std::int32_t k = 0; k < 32; ++k)
            if ((bits >> k & 1u) != 0)
                numbers.push_back(number_at(r.first + i, k));
    }
    return numbers;
}

// Runs at the interesting places, with words whose bits are set with
// densities from a prime table's near LIMIT to every bit.
std::vector<run> random_runs(std::mt19937& random)
{
    const std::int32_t top = word_of(4100000000u);
    const std::int32_t firsts[] = {0,      1,       150,      155, 1561,      15620,
                                   156248, 1562498, 15624998, 99,  top - 300, top - 1};
    const double densities[] = {0.03, 0.1, 0.3, 0.6, 1.0};
    const std::int32_t counts[] = {1, 2, 3, 158, 301};
    std::uniform_int_distribution<std::int32_t> anywhere(0, top - 301);
    std::uniform_int_distribution<std::uint32_t> shift(0, 31);
    std::vector<run> runs;
    for (const std::int32_t count : counts)
        for (const double density : densities) {
            std::bernoulli_distribution set(density);
            for (std::int32_t first : firsts) {
                if (first + count > top + 1)
                    first = top + 1 - count;
                for (int again = 0; again < 2; ++again) {
                    run r{again == 0 ? first : anywhere(random), {}, 0, 0};
                    for (std::int32_t i = 0; i < count; ++i) {
                        std::uint32_t word = 0;
                        for (std::uint32_t k = 0; k < 32; ++k)
                            word |= set(random) ? 1u << k : 0u;
                        r.words.push_back(word);
                    }
                    r.first_mask = 0xFFFFFFFFu << shift(random);
                    r.last_mask = 0xFFFFFFFFu >> shift(random);
                    runs.push_back(r);
                }
            }
        }
    return runs;
}

TEST(Listing, OneNumberPerLineEveryVersionWritesWhatPrintfWrites)
{
    const unsigned seed = zt::test_seed();
    SCOPED_TRACE(zt::seed_trace(seed));
    std::mt19937 random(seed);
    for (const run& r : random_runs(random)) {
        const std::string expected = zt::listing_text(0, numbers_of(r));
        const auto count = static_cast<std::int32_t>(r.words.size());
        // In two calls, the high part carried from one to the next.
        const std::int32_t split = std::uniform_int_distribution<std::int32_t>(0, count)(random);
        for (const listing_version& version : LISTING_VERSIONS) {
            if (!runs_here(version))
                continue;
            listing_state state;
            std::vector<char> one(plain_room(static_cast<std::uint32_t>(split)));
            char* end = version.loops.put_plain_words(r.words.data(), r.first, split, r.first_mask,
                                                      split == count ? r.last_mask : 0xFFFFFFFFu,
                                                      state, one.data());
            std::string text(one.data(), end);
            std::vector<char> two(plain_room(static_cast<std::uint32_t>(count - split)));
            end = version.loops.put_plain_words(
                r.words.data() + split, r.first + split, count - split,
                split == 0 ? r.first_mask : 0xFFFFFFFFu, r.last_mask, state, two.data());
            text.append(two.data(), end);
            ASSERT_EQ(text, expected) << version.name << ": " << count << " words from word "
                                      << r.first << ", split at " << split;
        }
    }
}

TEST(Listing, GatheringEveryVersionFindsEverySetBitInOrder)
{
    const unsigned seed = zt::test_seed();
    SCOPED_TRACE(zt::seed_trace(seed));
    std::mt19937 random(seed);
    for (const run& r : random_runs(random)) {
        const std::vector<std::uint32_t> expected = numbers_of(r);
        const auto count = static_cast<std::uint32_t>(r.words.size());
        for (const listing_version& version : LISTING_VERSIONS) {
            if (!runs_here(version))
                continue;
            std::vector<std::uint32_t> numbers(gather_room(count));
            const std::uint32_t got = version.loops.gather_words(
                r.words.data(), r.first, static_cast<std::int32_t>(count), r.first_mask,
                r.last_mask, numbers.data());
            numbers.resize(got);
            ASSERT_EQ(numbers, expected)
                << version.name << ": " << count << " words from word " << r.first;
        }
    }
}

// Counting, which the column listing does for each part before it lists it:
// the portable counter too, which the tool never runs on a processor with
// POPCNT.
TEST(Listing, CountingEveryVersionCountsEverySetBit)
{
    const unsigned seed = zt::test_seed();
    SCOPED_TRACE(zt::seed_trace(seed));
    std::mt19937 random(seed);
    for (const run& r : random_runs(random)) {
        const std::size_t expected = numbers_of(r).size();
        const auto count = static_cast<std::int32_t>(r.words.size());
        for (const listing_version& version : LISTING_VERSIONS) {
            if (!runs_here(version))
                continue;
            EXPECT_EQ(version.loops.count_words(r.words.data(), count, r.first_mask, r.last_mask),
                      expected)
                << version.name << ": " << count << " words from word " << r.first;
        }
    }
}

}  // namespace
