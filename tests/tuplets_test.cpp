// SPDX-License-Identifier: BSD-2-Clause
// libzerka's prime k-tuplets against a plain model of their tables (the
// constellations looked for number by number), at the smallest
// constellations, against known counts and primesieve's library, from many
// threads at once, with every error in the order of its checks.
#include "lib/tuning.hpp"
#include "lib/zerka.h"
#include "reference/literal_sieve.hpp"
#include "support/harness.hpp"
#include "support/oracles.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <latch>
#include <random>
#include <string>
#include <thread>
#include <vector>

#if defined(ZERKA_HAVE_PRIMESIEVE)
#include <primesieve.h>
#endif

using namespace zerka::internal;

namespace {

constexpr int MOST_K = 6;

std::uint32_t span_of(int k)
{
    return zt::tuplet_patterns(k)[0].back();
}

// The k-tuplets a table's words hold, looked for at every number: its
// primes are 2 and the numbers of its set bits.
struct tuplet_model {
    std::uint32_t covers = 0;
    std::vector<std::uint32_t> firsts[MOST_K + 1];  // ascending

    explicit tuplet_model(const std::vector<std::uint32_t>& words)
    {
        covers = 64 * static_cast<std::uint32_t>(words.size()) - 1;
        std::vector<bool> prime(std::size_t{covers} + 1);
        prime[2] = true;
        for (std::uint64_t n = 1; n <= covers; n += 2)
            prime[n] = ((words[n >> 6] >> ((n & 63) >> 1)) & 1) != 0;
        for (int k = 1; k <= MOST_K; ++k)
            for (std::uint64_t p = 0; p + span_of(k) <= covers; ++p)
                if (prime[p] && std::any_of(zt::tuplet_patterns(k).begin(),
                                            zt::tuplet_patterns(k).end(), [&](const auto& pattern) {
                                                return std::all_of(
                                                    pattern.begin(), pattern.end(),
                                                    [&](std::uint32_t d) { return prime[p + d]; });
                                            }))
                    firsts[k].push_back(static_cast<std::uint32_t>(p));
    }
    // The first members of the k-tuplets within [min, max].
    std::vector<std::uint32_t> between(int k, std::uint32_t min, std::uint32_t max) const
    {
        if (min > max || max - min < span_of(k))
            return {};
        const auto first = std::lower_bound(firsts[k].begin(), firsts[k].end(), min);
        const auto last = std::upper_bound(firsts[k].begin(), firsts[k].end(), max - span_of(k));
        return {first, last};
    }
    std::uint64_t count(int k, std::uint32_t min, std::uint32_t max) const
    {
        return between(k, min, max).size();
    }
};

// Walks [min, max] through zerka_tuplets with a buffer of `capacity`:
// *from past the last one given, at max + 1 once the range is done.
std::vector<std::uint32_t> walked(const zerka_table* table, int k, std::uint32_t min,
                                  std::uint32_t max, std::size_t capacity)
{
    std::vector<std::uint32_t> buffer(capacity);
    std::vector<std::uint32_t> all;
    std::uint32_t from = min;
    for (;;) {
        std::size_t got = 99;
        const std::uint32_t before = from;
        EXPECT_EQ(zerka_tuplets(table, k, &from, max, buffer.data(), capacity, &got), 0);
        EXPECT_LE(got, capacity);
        if (got == 0 || got > capacity) {
            EXPECT_EQ(from, min > max ? before : max + 1);
            return all;
        }
        all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<long>(got));
        EXPECT_GT(from, all.back());
        if (got < capacity || from != all.back() + 1) {
            EXPECT_EQ(from, max + 1);
        }
        if (from <= before)
            return all;  // no progress: the comparison tells
    }
}

class Tuplets : public zt::ScratchDir {
  protected:
    zerka_table* open_words(const std::vector<std::uint32_t>& words)
    {
        zt::write_file(path("t.o8"), zt::words_to_bytes(words));
        zerka_table* table = nullptr;
        EXPECT_EQ(zerka_open(path("t.o8").c_str(), &table), 0);
        return table;
    }
};

// Numbers worth asking about: the first ones, those around every section
// edge and word edge in reach, the top, and random ones.
std::vector<std::uint32_t> numbers_to_ask(std::uint32_t covers, std::mt19937& random)
{
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t n = 0; n < 100 && n <= covers; ++n)
        numbers.push_back(n);
    const std::uint64_t section = std::uint64_t{64} * INDEX_SECTION_WORDS;
    for (std::uint64_t edge = 64; edge <= covers; edge += edge < 2 * section ? 64 : section)
        for (const std::uint32_t d : {1u, 2u, 3u, 9u, 17u, 20u})
            numbers.insert(numbers.end(), {static_cast<std::uint32_t>(edge - d),
                                           static_cast<std::uint32_t>(edge + d - 1)});
    for (std::uint32_t d = 0; d < 40 && d <= covers; ++d)
        numbers.push_back(covers - d);
    std::uniform_int_distribution<std::uint32_t> any(0, covers);
    for (int i = 0; i < 300; ++i)
        numbers.push_back(any(random));
    numbers.erase(std::remove_if(numbers.begin(), numbers.end(),
                                 [covers](std::uint32_t n) { return n > covers; }),
                  numbers.end());
    return numbers;
}

// Every k's counts and walks on `table` as the model's: the whole table,
// ranges between numbers worth asking (either way round), short ranges
// that cut constellations at either end, a walk with every capacity from 1.
void expect_as_model(const zerka_table* table, const tuplet_model& model, std::mt19937& random)
{
    ASSERT_EQ(zerka_covers(table), model.covers);
    const std::vector<std::uint32_t> numbers = numbers_to_ask(model.covers, random);
    std::uniform_int_distribution<std::size_t> pick(0, numbers.size() - 1);
    std::uniform_int_distribution<std::uint32_t> near(0, 40);
    for (int k = 1; k <= MOST_K; ++k) {
        SCOPED_TRACE("k " + std::to_string(k));
        std::uint64_t count = 7;
        ASSERT_EQ(zerka_count_tuplets(table, k, 0, model.covers, &count), 0);
        ASSERT_EQ(count, model.firsts[k].size());
        for (int i = 0; i < 1500; ++i) {
            const bool short_range = i % 2 == 1;
            const std::uint32_t a = numbers[pick(random)];
            const std::uint32_t b =
                short_range ? std::min(model.covers, a + near(random)) : numbers[pick(random)];
            ASSERT_EQ(zerka_count_tuplets(table, k, a, b, &count), 0);
            ASSERT_EQ(count, model.count(k, a, b)) << a << " " << b;
            if (short_range) {
                ASSERT_EQ(walked(table, k, a, b, 1 + i % 7), model.between(k, a, b))
                    << a << " " << b;
            }
        }
        for (const std::size_t capacity : {1000, 65536})
            ASSERT_EQ(walked(table, k, 0, model.covers, capacity), model.firsts[k]);
        const std::uint32_t a = numbers[pick(random)];
        const std::uint32_t b = a + std::min<std::uint32_t>(model.covers - a, 20000);
        for (std::size_t capacity = 1; capacity <= 80; ++capacity)
            ASSERT_EQ(walked(table, k, a, b, capacity), model.between(k, a, b))
                << a << " " << b << " capacity " << capacity;
    }
}

// The tables asked: the plain sieve's at sizes in words that reach the
// edges of words, index sections and the index makers' parts; and tables
// of any bits after word 0, of full words (where every odd number is a
// first member of every k, up to the table's end) and words of random bits
// or none.
constexpr int PLAIN_SIEVE = -1;
const struct {
    std::uint32_t words;
    int full_percent;  // of words all ones, the others random or empty; or PLAIN_SIEVE
} TABLES[] = {
    {1, PLAIN_SIEVE},
    {2, PLAIN_SIEVE},
    {3, PLAIN_SIEVE},
    {INDEX_SECTION_WORDS - 1, PLAIN_SIEVE},
    {INDEX_SECTION_WORDS, PLAIN_SIEVE},
    {INDEX_SECTION_WORDS + 1, PLAIN_SIEVE},
    {3 * INDEX_SECTION_WORDS + 5, PLAIN_SIEVE},
    {TUPLET_PART_WORDS - 1, PLAIN_SIEVE},
    {TUPLET_PART_WORDS + 1, PLAIN_SIEVE},
    {2 * TUPLET_PART_WORDS + INDEX_SECTION_WORDS + 3, PLAIN_SIEVE},
    {2, 100},
    {3, 100},
    {INDEX_SECTION_WORDS + 1, 100},
    {5000, 40},
    {20000, 5},
};

TEST_F(Tuplets, CountAndWalkAsThePlainModel)
{
    const unsigned seed = zt::test_seed();
    SCOPED_TRACE(zt::seed_trace(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> percent(0, 99);
    for (const auto& c : TABLES) {
        SCOPED_TRACE("words " + std::to_string(c.words) + ", full " +
                     std::to_string(c.full_percent));
        std::vector<std::uint32_t> words = literal_sieve(64 * c.words - 1);
        words.resize(c.words);
        for (std::uint32_t i = 1; i < c.words && c.full_percent != PLAIN_SIEVE; ++i)
            words[i] = percent(random) < c.full_percent ? 0xFFFFFFFFu
                       : percent(random) < 50           ? static_cast<std::uint32_t>(random())
                                                        : 0;
        zerka_table* table = open_words(words);
        ASSERT_NE(table, nullptr);
        expect_as_model(table, tuplet_model(words), random);
        zerka_close(table);
    }
}

// The smallest constellations and ranges that cut them, as known: (3, 5, 7)
// is no triplet and (5, 7, 11, 13, 17, 19) no sextuplet.
TEST_F(Tuplets, KnowTheSmallestConstellations)
{
    zerka_table* table = open_words(literal_sieve(1000));
    ASSERT_NE(table, nullptr);
    const struct {
        int k;
        std::uint32_t min;
        std::uint32_t max;
        std::vector<std::uint32_t> firsts;
    } cases[] = {
        {1, 0, 2, {2}},
        {1, 2, 11, {2, 3, 5, 7, 11}},
        {2, 0, 2, {}},
        {2, 3, 5, {3}},
        {2, 3, 4, {}},
        {2, 4, 7, {5}},
        {2, 0, 20, {3, 5, 11, 17}},
        {2, 6, 6, {}},
        {3, 3, 7, {}},
        {3, 3, 11, {5}},
        {3, 5, 13, {5, 7}},
        {3, 6, 13, {7}},
        {3, 5, 12, {5}},
        {3, 0, 20, {5, 7, 11, 13}},
        {4, 5, 13, {5}},
        {4, 5, 12, {}},
        {4, 6, 13, {}},
        {4, 0, 19, {5, 11}},
        {4, 6, 19, {11}},
        {5, 5, 17, {5}},
        {5, 5, 19, {5, 7}},
        {5, 5, 23, {5, 7, 11}},
        {5, 6, 22, {7}},
        {5, 0, 16, {}},
        {6, 5, 19, {}},
        {6, 5, 23, {7}},
        {6, 7, 22, {}},
        {6, 8, 23, {}},
        {6, 0, 113, {7, 97}},
        {6, 0, 112, {7}},
        {6, 97, 113, {97}},
        {6, 98, 113, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("k " + std::to_string(c.k) + " [" + std::to_string(c.min) + ", " +
                     std::to_string(c.max) + "]");
        std::uint64_t count = 7;
        ASSERT_EQ(zerka_count_tuplets(table, c.k, c.min, c.max, &count), 0);
        EXPECT_EQ(count, c.firsts.size());
        for (const std::size_t capacity : {1, 2, 100})
            EXPECT_EQ(walked(table, c.k, c.min, c.max, capacity), c.firsts);
    }
    zerka_close(table);
}

// Every error, and its checks in their order: EINVAL, then an empty range
// (min > max: nothing, whatever the table covers), then ERANGE; an error
// leaves every result alone.
TEST_F(Tuplets, ReturnEveryErrorInTheOrderOfItsChecks)
{
    zerka_table* table = open_words(literal_sieve(10000));
    ASSERT_NE(table, nullptr);
    const std::uint32_t covers = zerka_covers(table);
    std::uint64_t count = 5;
    std::uint32_t out[4] = {};
    std::size_t got = 5;
    std::uint32_t from = 3;
    for (const int k : {0, 7, -1, 1000}) {
        EXPECT_EQ(zerka_count_tuplets(table, k, 2, 100, &count), EINVAL) << k;
        EXPECT_EQ(zerka_count_tuplets(table, k, 100, 2, &count), EINVAL) << k;
        EXPECT_EQ(zerka_count_tuplets(table, k, 2, covers + 1, &count), EINVAL) << k;
        EXPECT_EQ(zerka_tuplets(table, k, &from, 100, out, 4, &got), EINVAL) << k;
        EXPECT_EQ(zerka_tuplets(table, k, &from, 2, out, 4, &got), EINVAL) << k;
    }
    for (int k = 1; k <= MOST_K; ++k) {
        SCOPED_TRACE("k " + std::to_string(k));
        EXPECT_EQ(zerka_count_tuplets(nullptr, k, 2, 100, &count), EINVAL);
        EXPECT_EQ(zerka_count_tuplets(table, k, 2, 100, nullptr), EINVAL);
        EXPECT_EQ(zerka_tuplets(nullptr, k, &from, 100, out, 4, &got), EINVAL);
        EXPECT_EQ(zerka_tuplets(table, k, nullptr, 100, out, 4, &got), EINVAL);
        EXPECT_EQ(zerka_tuplets(table, k, &from, 100, nullptr, 4, &got), EINVAL);
        EXPECT_EQ(zerka_tuplets(table, k, &from, 100, out, 4, nullptr), EINVAL);
        EXPECT_EQ(zerka_tuplets(table, k, &from, 100, out, 0, &got), EINVAL);
        EXPECT_EQ(zerka_tuplets(table, k, &from, 2, out, 0, &got), EINVAL);
        EXPECT_EQ(zerka_tuplets(table, k, &from, covers + 1, out, 0, &got), EINVAL);
        EXPECT_EQ(count, 5u);
        EXPECT_EQ(got, 5u);
        EXPECT_EQ(from, 3u);
        // Past the table, with min <= max: ERANGE, and nothing given.
        EXPECT_EQ(zerka_count_tuplets(table, k, 2, covers + 1, &count), ERANGE);
        EXPECT_EQ(zerka_count_tuplets(table, k, covers + 1, 0xFFFFFFFFu, &count), ERANGE);
        EXPECT_EQ(zerka_tuplets(table, k, &from, covers + 1, out, 4, &got), ERANGE);
        EXPECT_EQ(count, 5u);
        EXPECT_EQ(got, 5u);
        EXPECT_EQ(from, 3u);
        // An empty range is nothing, past the table or not; *from stays.
        EXPECT_EQ(zerka_count_tuplets(table, k, covers + 2, covers + 1, &count), 0);
        EXPECT_EQ(count, 0u);
        count = 5;
        EXPECT_EQ(zerka_count_tuplets(table, k, 0xFFFFFFFFu, 0, &count), 0);
        EXPECT_EQ(count, 0u);
        count = 5;
        from = 0xFFFFFFFFu;
        EXPECT_EQ(zerka_tuplets(table, k, &from, covers + 1, out, 4, &got), 0);
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(from, 0xFFFFFFFFu);
        got = 5;
        from = 101;
        EXPECT_EQ(zerka_tuplets(table, k, &from, 100, out, 4, &got), 0);
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(from, 101u);
        got = 5;
        from = 3;
        // The top of the table is in it.
        EXPECT_EQ(zerka_count_tuplets(table, k, 0, covers, &count), 0);
        EXPECT_GT(count, 0u);
        count = 5;
    }
    EXPECT_EQ(out[0], 0u);
    zerka_close(table);
}

// A known count that no one here computed: the twin pairs below 10^9.
TEST_F(Tuplets, KnowTheTwinsBelowTenToTheNinth)
{
    ASSERT_EQ(zerka({"1000000000", "t.o8"}).status, 0);
    zerka_table* table = nullptr;
    ASSERT_EQ(zerka_open(path("t.o8").c_str(), &table), 0);
    std::uint64_t count = 0;
    ASSERT_EQ(zerka_count_tuplets(table, 2, 0, 1000000000, &count), 0);
    EXPECT_EQ(count, 3424506u);
    ASSERT_EQ(zerka_count_tuplets(table, 1, 0, 1000000000, &count), 0);
    EXPECT_EQ(count, 50847534u);
    zerka_close(table);
}

#if defined(ZERKA_HAVE_PRIMESIEVE)
std::uint64_t primesieve_count(int k, std::uint64_t min, std::uint64_t max)
{
    switch (k) {
    case 2:
        return primesieve_count_twins(min, max);
    case 3:
        return primesieve_count_triplets(min, max);
    case 4:
        return primesieve_count_quadruplets(min, max);
    case 5:
        return primesieve_count_quintuplets(min, max);
    default:
        return primesieve_count_sextuplets(min, max);
    }
}
#endif

// Against primesieve's library on the tool's table of 10^8: random ranges,
// and ranges that end at a constellation's members or just inside them,
// where primesieve counts a k-tuplet only when all its members lie in the
// range, as the library does.
TEST_F(Tuplets, AgreeWithPrimesieveOnATableOfTenToTheEighth)
{
#if defined(ZERKA_HAVE_PRIMESIEVE)
    ASSERT_EQ(zerka({"100000000", "t.o8"}).status, 0);
    zerka_table* table = nullptr;
    ASSERT_EQ(zerka_open(path("t.o8").c_str(), &table), 0);
    const std::uint32_t top = zerka_covers(table);
    const unsigned seed = zt::test_seed();
    SCOPED_TRACE(zt::seed_trace(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::uint32_t> any(0, top);
    std::uniform_int_distribution<std::uint32_t> width(0, 3000000);
    for (int k = 2; k <= MOST_K; ++k) {
        SCOPED_TRACE("k " + std::to_string(k));
        std::uint64_t count = 0;
        ASSERT_EQ(zerka_count_tuplets(table, k, 0, top, &count), 0);
        EXPECT_EQ(count, primesieve_count(k, 0, top));
        for (int i = 0; i < 40; ++i) {
            const std::uint32_t a = any(random);
            const std::uint32_t b = a + std::min(top - a, width(random));
            ASSERT_EQ(zerka_count_tuplets(table, k, a, b, &count), 0);
            EXPECT_EQ(count, primesieve_count(k, a, b)) << a << " " << b;
        }
        // A constellation's members at a range's ends, and one number in.
        std::uint32_t firsts[8] = {};
        std::size_t got = 0;
        std::uint32_t from = any(random);
        ASSERT_EQ(zerka_tuplets(table, k, &from, top, firsts, 8, &got), 0);
        const std::uint32_t span = span_of(k);
        for (std::size_t i = 0; i < got; ++i) {
            const std::uint32_t p = firsts[i];
            for (const std::uint32_t a : {p - 1, p, p + 1})
                for (const std::uint32_t b :
                     {p + span - 1, p + span, std::min(top, p + span + 1)}) {
                    ASSERT_EQ(zerka_count_tuplets(table, k, a, b, &count), 0);
                    EXPECT_EQ(count, primesieve_count(k, a, b)) << a << " " << b;
                    EXPECT_EQ(count, a <= p && b >= p + span ? 1u : 0u) << a << " " << b;
                }
        }
        for (const std::uint32_t max : {6u, 7u, 11u, 13u, 19u, 23u, 100u})
            for (const std::uint32_t min : {0u, 3u, 5u, 6u, 7u}) {
                ASSERT_EQ(zerka_count_tuplets(table, k, min, max, &count), 0);
                EXPECT_EQ(count, primesieve_count(k, min, max)) << min << " " << max;
            }
    }
    zerka_close(table);
#else
    GTEST_SKIP() << "primesieve's library is not installed for this host (apt-get install "
                    "libprimesieve-dev)";
#endif
}

// Many threads asking the first question of every k at once on one handle,
// each k in its own order: each k's index is made once, by one of them,
// while the others wait for it, and every answer is the model's.
TEST_F(Tuplets, AnswerManyThreadsAskingTheFirstQuestionsAtOnce)
{
    const std::vector<std::uint32_t> words = literal_sieve(64 * (2 * TUPLET_PART_WORDS + 5) - 1);
    const tuplet_model model(words);
    zerka_table* table = open_words(words);
    ASSERT_NE(table, nullptr);
    constexpr unsigned THREADS = 12;
    std::latch start(THREADS);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            std::mt19937 random(t);
            std::uniform_int_distribution<std::uint32_t> any(0, model.covers);
            start.arrive_and_wait();
            for (int j = 0; j < 2 * MOST_K; ++j) {
                const int k = 1 + static_cast<int>(t + static_cast<unsigned>(j)) % MOST_K;
                std::uint64_t count = 0;
                const std::uint32_t a = j < MOST_K ? 0 : any(random);
                const std::uint32_t b = j < MOST_K ? model.covers : any(random);
                if (zerka_count_tuplets(table, k, a, b, &count) != 0 ||
                    count != model.count(k, a, b))
                    ++wrong;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    zerka_close(table);
}

}  // namespace
