// SPDX-License-Identifier: BSD-2-Clause
// libzerka's ranged open, zerka_open_range, against a plain model of what it
// must read: every question inside, at and outside the edges of ranges that
// reach words, index sections, the open's parts and the file's end, on
// files whose words outside the range are garbage; the file's errors as
// zerka_open's; pipes and devices by the stream rule; and no more bytes of
// the file read, nor pages of memory touched, than the range's.
#include "lib/handle.hpp"
#include "lib/tuning.hpp"
#include "lib/zerka.h"
#include "lib/zerka.hpp"
#include "reference/literal_sieve.hpp"
#include "support/harness.hpp"
#include "support/oracles.hpp"
#include "table/tuning.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace zerka::internal;

namespace {

constexpr std::uint32_t TOP = 0xFFFFFFFFu;

// The spans of the k-tuplets, k = 1 ... 6.
constexpr std::uint32_t SPANS[] = {0, 0, 2, 6, 8, 12, 16};

// An answer: an error, or 0 and a value.
struct answer {
    int error;
    std::uint64_t value;
    bool operator==(const answer&) const = default;
};
constexpr answer out_of_range{ERANGE, 0};

std::ostream& operator<<(std::ostream& out, const answer& a)
{
    return out << "{error " << a.error << ", " << a.value << "}";
}

// What a ranged open of [min, max] must answer, worked out plainly from the
// whole table's words: the numbers from the start of min's block to the end
// of max's block or of the table, whichever comes first, and the primes
// among them (2 and the numbers of the set bits); ERANGE for anything that
// needs another number. The k-tuplets, on tables of true primes, are found
// another way than the library's patterns: k consecutive primes whose last
// lies SPANS[k] above the first, from 5 on for k >= 3 (so that (3, 5, 7)
// and (3, 5, 7, 11) are not taken), which for true primes are the same
// constellations.
struct table_model {
    std::vector<std::uint32_t> words;
    std::vector<std::uint32_t> firsts[7];  // firsts[1]: the primes

    explicit table_model(std::vector<std::uint32_t> table_words) : words(std::move(table_words))
    {
        std::vector<std::uint32_t>& primes = firsts[1];
        primes.push_back(2);
        for (std::size_t i = 0; i < words.size(); ++i)
            for (std::uint32_t k = 0; k < 32; ++k)
                if ((words[i] >> k) & 1)
                    primes.push_back(static_cast<std::uint32_t>(64 * i + std::size_t{2} * k + 1));
        for (int k = 2; k <= 6; ++k)
            for (std::size_t i = 0; i + k <= primes.size(); ++i)
                if (primes[i + k - 1] - primes[i] == SPANS[k] && (k < 3 || primes[i] >= 5))
                    firsts[k].push_back(primes[i]);
    }
};

struct range_model {
    const std::vector<std::uint32_t>& primes;
    const std::vector<std::uint32_t> (&firsts)[7];
    std::uint64_t lowest = 0;  // above covers when the range starts past the end
    std::uint32_t covers = 0;

    range_model(const table_model& table, std::uint32_t min, std::uint32_t max)
        : primes(table.firsts[1]), firsts(table.firsts)
    {
        const std::uint64_t table_end = 64 * std::uint64_t{table.words.size()};
        const std::uint64_t range_end = (std::uint64_t{max} / 64 + 1) * 64;
        covers = static_cast<std::uint32_t>(std::min(table_end, range_end) - 1);
        lowest = std::min<std::uint64_t>(std::uint64_t{min} / 64 * 64, std::uint64_t{covers} + 1);
    }
    bool holds(std::uint64_t n) const { return n >= lowest && n <= covers; }

    answer is_prime(std::uint32_t n) const
    {
        if (!holds(n))
            return out_of_range;
        return {0, std::binary_search(primes.begin(), primes.end(), n) ? 1u : 0u};
    }
    // The first members of the k-tuplets of [a, b], a <= b, within the range.
    std::vector<std::uint32_t> tuplets(int k, std::uint32_t a, std::uint32_t b) const
    {
        const auto& all = firsts[k];
        std::vector<std::uint32_t> found;
        for (auto at = std::lower_bound(all.begin(), all.end(), a);
             at != all.end() && std::uint64_t{*at} + SPANS[k] <= b; ++at)
            found.push_back(*at);
        return found;
    }
    answer count(int k, std::uint32_t a, std::uint32_t b) const
    {
        if (a > b)
            return {0, 0};
        if (!holds(a) || !holds(b))
            return out_of_range;
        if (k == 1)
            return {0,
                    static_cast<std::uint64_t>(std::upper_bound(primes.begin(), primes.end(), b) -
                                               std::lower_bound(primes.begin(), primes.end(), a))};
        return {0, tuplets(k, a, b).size()};
    }
    answer next(std::uint32_t n) const
    {
        if (!holds(n))
            return out_of_range;
        const auto at = std::lower_bound(primes.begin(), primes.end(), n);
        if (at == primes.end() || *at > covers)
            return out_of_range;
        return {0, *at};
    }
    answer prev(std::uint32_t n) const
    {
        if (n < 2 || !holds(n))
            return out_of_range;
        const auto at = std::upper_bound(primes.begin(), primes.end(), n);
        if (at == primes.begin() || *(at - 1) < lowest)
            return out_of_range;
        return {0, *(at - 1)};
    }
    answer nth(std::uint64_t n) const
    {
        if (n == 0)
            return {EINVAL, 0};
        const auto held = static_cast<std::uint64_t>(
            std::upper_bound(primes.begin(), primes.end(), covers) - primes.begin());
        if (lowest != 0 || n > held)
            return out_of_range;
        return {0, primes[n - 1]};
    }
};

answer asked_is_prime(const zerka_table* t, std::uint32_t n)
{
    int prime = -1;
    const int error = zerka_is_prime(t, n, &prime);
    return {error, error == 0 ? static_cast<std::uint64_t>(prime) : 0};
}

answer asked_count(const zerka_table* t, int k, std::uint32_t a, std::uint32_t b)
{
    std::uint64_t count = 0;
    const int error = zerka_count_tuplets(t, k, a, b, &count);
    return {error, error == 0 ? count : 0};
}

answer asked_prime(int (*question)(const zerka_table*, std::uint32_t, std::uint32_t*),
                   const zerka_table* t, std::uint32_t n)
{
    std::uint32_t prime = 0;
    const int error = question(t, n, &prime);
    return {error, error == 0 ? prime : 0};
}

answer asked_nth(const zerka_table* t, std::uint64_t n)
{
    std::uint32_t prime = 0;
    const int error = zerka_nth_prime(t, n, &prime);
    return {error, error == 0 ? prime : 0};
}

// The walk of [a, b] (the primes for k = 1, else the first members of the
// k-tuplets) with buffers of `capacity`: its error, and what it gave.
int walked(const zerka_table* t, int k, std::uint32_t a, std::uint32_t b, std::size_t capacity,
           std::vector<std::uint32_t>& all)
{
    std::vector<std::uint32_t> buffer(capacity);
    std::uint32_t from = a;
    for (;;) {
        std::size_t got = 0;
        const std::uint32_t before = from;
        const int error = zerka_tuplets(t, k, &from, b, buffer.data(), capacity, &got);
        if (error != 0) {
            EXPECT_EQ(from, before);  // nothing given, nothing moved
            return error;
        }
        if (got == 0)
            return 0;
        all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<long>(got));
        if (from <= before)
            return -1;  // no progress
    }
}

// Numbers worth asking about a range: the first ones, those around its
// lowest, min, max and covers, past them, the top, and random ones in and
// around it.
std::vector<std::uint32_t> numbers_near(const range_model& model, std::uint32_t min,
                                        std::uint32_t max, std::mt19937& random)
{
    std::vector<std::uint32_t> numbers{0, 1, 2, 3, 4, 5, TOP - 1, TOP};
    for (const std::uint64_t edge : {model.lowest, std::uint64_t{min}, std::uint64_t{max},
                                     std::uint64_t{model.covers}, std::uint64_t{model.covers} + 1})
        for (std::int64_t d = -70; d <= 70; ++d) {
            const std::int64_t n = static_cast<std::int64_t>(edge) + d;
            if (n >= 0 && n <= static_cast<std::int64_t>(TOP))
                numbers.push_back(static_cast<std::uint32_t>(n));
        }
    if (model.lowest <= model.covers) {
        std::uniform_int_distribution<std::uint32_t> inside(
            static_cast<std::uint32_t>(model.lowest), model.covers);
        for (int i = 0; i < 300; ++i)
            numbers.push_back(inside(random));
    }
    std::uniform_int_distribution<std::uint32_t> anywhere(0, model.covers);
    for (int i = 0; i < 100; ++i)
        numbers.push_back(anywhere(random));
    return numbers;
}

// Asks the ranged handle every question about the numbers near the range,
// k-tuplets too where the table is of true primes, and compares with the
// model.
void expect_answers(const zerka_table* t, const range_model& model, std::uint32_t min,
                    std::uint32_t max, bool true_primes, std::mt19937& random)
{
    ASSERT_EQ(zerka_covers(t), model.covers);
    const std::vector<std::uint32_t> numbers = numbers_near(model, min, max, random);
    for (const std::uint32_t n : numbers) {
        ASSERT_EQ(asked_is_prime(t, n), model.is_prime(n)) << n;
        ASSERT_EQ(asked_prime(&zerka_next_prime, t, n), model.next(n)) << "next " << n;
        ASSERT_EQ(asked_prime(&zerka_prev_prime, t, n), model.prev(n)) << "prev " << n;
    }
    std::uniform_int_distribution<std::size_t> pick(0, numbers.size() - 1);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    if (model.lowest <= model.covers)
        pairs.emplace_back(static_cast<std::uint32_t>(model.lowest), model.covers);
    pairs.emplace_back(min, max);
    for (int i = 0; i < 400; ++i)
        pairs.emplace_back(numbers[pick(random)], numbers[pick(random)]);
    for (const auto& [a, b] : pairs) {
        ASSERT_EQ(asked_count(t, 1, a, b), model.count(1, a, b)) << a << " " << b;
        std::uint64_t count = 0;
        std::uint64_t primes = 0;
        ASSERT_EQ(zerka_count(t, a, b, &count), zerka_count_tuplets(t, 1, a, b, &primes));
        ASSERT_EQ(count, primes);
        if (!true_primes)
            continue;
        for (int k = 2; k <= 6; ++k)
            ASSERT_EQ(asked_count(t, k, a, b), model.count(k, a, b))
                << "k " << k << ": " << a << " " << b;
    }
    // Walks: the first pairs whole, with a buffer of one and of many; the
    // rest with one of 100.
    for (std::size_t i = 0; i < pairs.size() && i < 60; ++i) {
        const auto [a, b] = pairs[i];
        for (int k = 1; k <= (true_primes ? 6 : 1); ++k)
            for (const std::size_t capacity :
                 {std::size_t{1}, std::size_t{100}, std::size_t{4096}}) {
                if (capacity != 100 && i >= 2)
                    continue;
                std::vector<std::uint32_t> all;
                const answer expected = model.count(k, a, b);
                ASSERT_EQ(walked(t, k, a, b, capacity, all), expected.error)
                    << "k " << k << ": " << a << " " << b;
                if (expected.error == 0 && a <= b) {
                    ASSERT_EQ(all, model.tuplets(k, a, b)) << "k " << k << ": " << a << " " << b;
                }
            }
    }
    std::vector<std::uint64_t> ranks{0, 1, 2, 3, 100, 1000};
    const answer last = model.count(1, 0, model.covers);
    if (last.error == 0)
        ranks.insert(ranks.end(), {last.value - 1, last.value, last.value + 1});
    ranks.push_back(~std::uint64_t{0});
    for (const std::uint64_t n : ranks)
        ASSERT_EQ(asked_nth(t, n), model.nth(n)) << "nth " << n;
}

// Pages of memory this process holds.
long resident_pages()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = -1;
    statm >> size >> resident;
    return resident;
}

class LibraryRange : public zt::ScratchDir {
  protected:
    // Writes `words` with every word outside [min, max]'s but word 0 turned
    // to garbage, opens the range, and checks that it read word 0 and the
    // range's words and hardly more.
    zerka_table* open_among_garbage(const std::vector<std::uint32_t>& words, std::uint32_t min,
                                    std::uint32_t max)
    {
        std::vector<std::uint32_t> garbled(words);
        const std::uint64_t first = min / 64;
        const std::uint64_t last = max / 64;
        for (std::uint64_t i = 1; i < garbled.size(); ++i)
            if (i < first || i > last)
                garbled[i] = i % 2 == 0 ? 0xFFFFFFFFu : 0x5A5A5A5Au;
        zt::write_file(path("t.o8"), zt::words_to_bytes(garbled));
        const long long before = zt::bytes_read_so_far();
        zerka_table* t = nullptr;
        EXPECT_EQ(zerka_open_range(path("t.o8").c_str(), min, max, &t), 0);
        const long long after = zt::bytes_read_so_far();
        if (before >= 0 && t != nullptr) {
            const std::uint64_t read_words =
                t->first_word < t->word_count ? t->word_count - t->first_word : 0;
            const auto range_bytes = 4 + 4 * static_cast<long long>(read_words);
            EXPECT_GE(after - before, range_bytes) << min << " " << max;
            // The one read of /proc/self/io between.
            EXPECT_LE(after - before, range_bytes + 4096) << min << " " << max;
        }
        return t;
    }
    void expect_every_range(const std::vector<std::uint32_t>& words, bool true_primes,
                            std::mt19937& random);
};

// The ranges worth opening on a table that covers `covers`: at its start,
// at the edges of words, index sections and the open's parts, at and past
// its end, and random ones.
std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges_of(std::uint32_t covers,
                                                               std::mt19937& random)
{
    const std::uint32_t section = 64 * INDEX_SECTION_WORDS;
    const std::uint32_t part = 64 * OPEN_PART_WORDS;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges{
        {0, 0},
        {0, covers},
        {1, 1},
        {2, 2},
        {3, 100},
        {63, 64},
        {64, 64},
        {65, 127},
        {section - 1, section},
        {section, 2 * section + 100},
        {section + 64, 3 * section - 65},
        {part - 5, part + 5},
        {part, covers},
        {2 * part - 64, 2 * part + section},
        {covers / 3, covers / 3 * 2},
        {covers - 64, covers},
        {covers, covers},
        {covers - 1, covers + 1},
        {covers / 2, TOP},
        {covers + 1, covers + 1},
        {covers + 64, covers + 1000},
        {TOP, TOP},
    };
    std::uniform_int_distribution<std::uint32_t> any(0, covers);
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t a = any(random);
        const std::uint32_t b = any(random);
        ranges.emplace_back(std::min(a, b), std::max(a, b));
    }
    return ranges;
}

// Opens each range of ranges_of on a file of `words` whose other words are
// garbage, and asks it everything.
void LibraryRange::expect_every_range(const std::vector<std::uint32_t>& words, bool true_primes,
                                      std::mt19937& random)
{
    const table_model whole(words);
    for (const auto& [min, max] :
         ranges_of(64 * static_cast<std::uint32_t>(words.size()) - 1, random)) {
        if (min > max)
            continue;  // an edge past a small table's end
        SCOPED_TRACE("range " + std::to_string(min) + " " + std::to_string(max));
        const range_model model(whole, min, max);
        zerka_table* t = open_among_garbage(words, min, max);
        ASSERT_NE(t, nullptr);
        expect_answers(t, model, min, max, true_primes, random);
        zerka_close(t);
    }
}

TEST_F(LibraryRange, AnswersAsThePlainModelInsideAtAndOutsideItsEdges)
{
    const unsigned seed = zt::test_seed();
    SCOPED_TRACE(zt::seed_trace(seed));
    std::mt19937 random(seed);
    for (const std::uint32_t size : {1u, 3u, INDEX_SECTION_WORDS + 1, 3 * INDEX_SECTION_WORDS + 5,
                                     2 * OPEN_PART_WORDS + INDEX_SECTION_WORDS + 3}) {
        SCOPED_TRACE("words " + std::to_string(size));
        std::vector<std::uint32_t> words = literal_sieve(64 * size - 1);
        words.resize(size);
        expect_every_range(words, true, random);
    }
}

// Tables of any bits: long stretches without a bit, where a next or a
// previous prime goes through the index and may leave the range.
TEST_F(LibraryRange, AnswersFromTheBitsAsTheyStand)
{
    const unsigned seed = zt::test_seed();
    SCOPED_TRACE(zt::seed_trace(seed));
    std::mt19937 random(seed);
    expect_every_range(zt::random_table_words(40000, 20, 70, 900, random), false, random);
}

int range_error(const std::string& file, std::uint32_t min, std::uint32_t max)
{
    zerka_table* table = reinterpret_cast<zerka_table*>(&table);  // must stay untouched
    zerka_table* const untouched = table;
    const int error = zerka_open_range(file.c_str(), min, max, &table);
    if (error != 0)
        EXPECT_EQ(table, untouched) << file;
    else
        zerka_close(table);
    return error;
}

// Every file that zerka_open refuses, zerka_open_range refuses alike,
// whatever the range; and its own: null pointers and min > max.
TEST_F(LibraryRange, RefusesWhatZerkaOpenRefuses)
{
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"empty", ""},
        {"three", "\x6E\xCB\xB4"},
        {"zeros", std::string(4, '\0')},
        {"foreign", "not a table at all"},
        {"one word", "\x6E\xCB\xB4\x64\x01"},
        {"two words", zt::words_to_bytes({0x64B4CB6E, 0xFFFFFFFF})},
        {"first wrong", zt::words_to_bytes({0x64B4CB6F, 0x64B4CB6E})},
    };
    for (const auto& f : files)
        zt::write_file(path(f.name), f.bytes);
    ASSERT_EQ(mkdir(path("folder").c_str(), 0700), 0);
    for (const char* name : {"missing", "folder", "empty", "three", "zeros", "foreign", "one word",
                             "two words", "first wrong", "one word/x", "missing/t.o8"}) {
        zerka_table* whole = nullptr;
        const int error = zerka_open(path(name).c_str(), &whole);
        zerka_close(whole);
        for (const auto& [min, max] : {std::pair<std::uint32_t, std::uint32_t>{0, 0},
                                       {0, 100},
                                       {1000000000, 2000000000},
                                       {TOP, TOP}})
            EXPECT_EQ(range_error(path(name), min, max), error) << name << " " << min;
    }
    EXPECT_EQ(range_error("/dev/null", 0, 100), ZERKA_TOO_SHORT);
    EXPECT_EQ(range_error("/dev/zero", 0, 100), ZERKA_NOT_A_TABLE);
    EXPECT_EQ(range_error("/dev/zero", 4000000000u, 4100000000u), ZERKA_NOT_A_TABLE);
    EXPECT_EQ(range_error("", 0, 0), ENOENT);

    zerka_table* t = nullptr;
    EXPECT_EQ(zerka_open_range(nullptr, 0, 10, &t), EINVAL);
    EXPECT_EQ(zerka_open_range(path("one word").c_str(), 0, 10, nullptr), EINVAL);
    EXPECT_EQ(zerka_open_range(path("one word").c_str(), 11, 10, &t), EINVAL);
    EXPECT_EQ(zerka_open_range(path("missing").c_str(), 11, 10, &t), EINVAL);
    EXPECT_EQ(t, nullptr);

    // A zerka run that writes the table holds it: EAGAIN, at once.
    const int writer = open(path("one word").c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(flock(writer, LOCK_EX), 0);
    EXPECT_EQ(range_error(path("one word"), 0, 63), EAGAIN);
    close(writer);
    EXPECT_EQ(range_error(path("one word"), 0, 63), 0);
}

// A pipe is read as zerka_open reads one, from its start up to the range's
// last word: one read, and where that fills the window, one more; only the
// range's words are kept.
TEST_F(LibraryRange, ReadsAPipeByTheStreamRule)
{
    std::mt19937 random(zt::test_seed());
    const struct {
        std::uint32_t words;  // of the table written into the pipe
        std::uint32_t min;
        std::uint32_t max;
    } cases[] = {
        {1000, 640, 1300},                               // one short read
        {1000, 0, 63},                                   // word 0 alone
        {1000, 64000, 70000},                            // past what the pipe holds
        {1000, 63000, TOP},                              // to its end and past
        {3 * WINDOW_WORDS, 64 * WINDOW_WORDS + 5, TOP},  // the window filled, a read more
        {3 * WINDOW_WORDS, 64 * 2 * WINDOW_WORDS, 64 * 2 * WINDOW_WORDS + 640},
        {3 * WINDOW_WORDS, 100, 64 * WINDOW_WORDS - 1},  // within the window: one read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("words " + std::to_string(c.words) + ", range " + std::to_string(c.min) + " " +
                     std::to_string(c.max));
        std::vector<std::uint32_t> words = literal_sieve(64 * c.words - 1);
        words.resize(c.words);
        const std::string bytes = zt::words_to_bytes(words);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        // Room for the whole table, so that it is written before the open.
        ASSERT_GE(fcntl(ends[1], F_SETPIPE_SZ, 1 << 20), static_cast<int>(bytes.size()));
        ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(ends[1]);
        zerka_table* t = nullptr;
        const std::string name = "/proc/self/fd/" + std::to_string(ends[0]);
        ASSERT_EQ(zerka_open_range(name.c_str(), c.min, c.max, &t), 0);
        // What the open left in the pipe: the words past the range's last.
        int left = 0;
        ASSERT_EQ(ioctl(ends[0], FIONREAD, &left), 0);
        const std::uint64_t request = 4 * (std::uint64_t{c.max} / 64 + 1);
        EXPECT_EQ(static_cast<std::uint64_t>(left),
                  bytes.size() - std::min<std::uint64_t>(request, bytes.size()));
        close(ends[0]);
        const table_model whole(words);
        const range_model model(whole, c.min, c.max);
        expect_answers(t, model, c.min, c.max, true, random);
        zerka_close(t);
    }
}

// A range near the top of a file of the largest table's size, all holes but
// word 0 and the words about 4,000,000,007: the open reads those, touches
// no more memory than they take, and answers from them.
TEST_F(LibraryRange, ReadsAndTouchesOnlyItsRangeOfALargeFile)
{
    const std::string file = path("sparse.o8");
    const std::uint32_t low = 4000000007u - 6400;
    const std::uint32_t high = 4000000007u + 6400;
    const std::vector<std::uint32_t> primes = zt::primes_between(low & ~63u, high | 63);
    ASSERT_TRUE(zt::write_sparse_table(file, 4 * ((std::uint64_t{4100000000u} >> 6) + 1), low / 64,
                                       zt::table_words_between(low / 64, high / 64)));
    const long pages = resident_pages();
    const long long before = zt::bytes_read_so_far();
    zerka_table* t = nullptr;
    ASSERT_EQ(zerka_open_range(file.c_str(), 4000000007u, 4000000007u, &t), 0);
    const long long read = zt::bytes_read_so_far() - before;
    int prime = 0;
    ASSERT_EQ(zerka_is_prime(t, 4000000007u, &prime), 0);
    EXPECT_EQ(prime, 1);
    // A tuplets' index too, made of the range alone.
    std::uint64_t twins = 7;
    ASSERT_EQ(zerka_count_tuplets(t, 2, 4000000000u, 4000000063u, &twins), 0);
    EXPECT_EQ(zerka_covers(t), 4000000063u);
    if (before >= 0) {
        EXPECT_LE(read, 4096) << "bytes read";
    }
    // The range's page, its index's, its handle's: a few pages, of a map
    // of a quarter of a gigabyte. (An emulator's translations take pages
    // of their own meanwhile.)
    if (std::string(ZERKA_EMULATOR).empty()) {
        EXPECT_LE(resident_pages() - pages, 256) << "pages touched";
    }
    zerka_close(t);

    // Counts, walks, next and previous primes within the words written.
    ASSERT_EQ(zerka_open_range(file.c_str(), low, high, &t), 0);
    std::uint64_t count = 0;
    ASSERT_EQ(zerka_count(t, low, high, &count), 0);
    EXPECT_EQ(count, static_cast<std::uint64_t>(
                         std::count_if(primes.begin(), primes.end(),
                                       [&](std::uint32_t p) { return p >= low && p <= high; })));
    std::uint32_t p = 0;
    ASSERT_EQ(zerka_next_prime(t, 4000000000u, &p), 0);
    EXPECT_EQ(p, 4000000007u);
    ASSERT_EQ(zerka_prev_prime(t, 4000000006u, &p), 0);
    EXPECT_EQ(p, *(std::lower_bound(primes.begin(), primes.end(), 4000000007u) - 1));
    EXPECT_EQ(zerka_count(t, 2, high, &count), ERANGE);
    EXPECT_EQ(zerka_nth_prime(t, 1, &p), ERANGE);
    zerka_close(t);
}

// A ranged handle from word 0 saves the table it read; any other holds no
// table, and its save is EINVAL, with no file made.
TEST_F(LibraryRange, SavesOnlyARangeFromTheStart)
{
    const std::vector<std::uint32_t> words = literal_sieve(1000000);
    zt::write_file(path("t.o8"), zt::words_to_bytes(words));
    zerka_table* t = nullptr;
    ASSERT_EQ(zerka_open_range(path("t.o8").c_str(), 0, 99999, &t), 0);
    ASSERT_EQ(zerka_save(t, path("prefix.o8").c_str()), 0);
    const std::vector<std::uint32_t> prefix(words.begin(), words.begin() + 99999 / 64 + 1);
    EXPECT_TRUE(zt::read_file(path("prefix.o8")) == zt::words_to_bytes(prefix));
    zerka_close(t);
    ASSERT_EQ(zerka_open_range(path("t.o8").c_str(), 64, 99999, &t), 0);
    EXPECT_EQ(zerka_save(t, path("part.o8").c_str()), EINVAL);
    EXPECT_FALSE(zt::file_exists(path("part.o8")));
    zerka_close(t);
}

// The C++ header's named constructor: the same handle, its errors thrown,
// and a range below the handle's refused when it is made.
TEST_F(LibraryRange, CppOpensARangeAndThrowsItsErrors)
{
    zt::write_file(path("t.o8"), zt::words_to_bytes(literal_sieve(1000000)));
    const zerka::table part = zerka::table::open_range(path("t.o8"), 500000, 600000);
    const std::vector<std::uint32_t> primes = zt::primes_between(500000, 600000);
    EXPECT_EQ(part.covers(), 600063u);
    EXPECT_EQ(part.count(500000, 600000), primes.size());
    EXPECT_EQ(part.next_prime(500000), primes.front());
    EXPECT_TRUE(part.is_prime(primes.back()));
    std::vector<std::uint32_t> listed;
    for (const std::uint32_t p : part.primes(599900, 600000))
        listed.push_back(p);
    EXPECT_EQ(listed, zt::primes_between(599900, 600000));
    // The condition of the code each throws; none where it does not.
    const auto thrown = [](const auto& call) -> std::error_condition {
        try {
            call();
        } catch (const std::system_error& e) {
            return e.code().default_error_condition();
        }
        return {};
    };
    const std::error_condition out_of_range = std::errc::result_out_of_range;
    EXPECT_EQ(thrown([&] { (void)part.is_prime(499903); }), out_of_range);
    EXPECT_EQ(thrown([&] { (void)part.count(2, 600000); }), out_of_range);
    EXPECT_EQ(thrown([&] { (void)part.nth_prime(1); }), out_of_range);
    EXPECT_EQ(thrown([&] { (void)part.primes(499903, 500100); }), out_of_range);
    EXPECT_EQ(thrown([&] { (void)part.tuplets(2, 499903, 500100); }), out_of_range);
    EXPECT_EQ(thrown([&] { (void)part.primes(500000, 600064); }), out_of_range);
    EXPECT_EQ(thrown([&] { part.save(path("part.o8")); }),
              std::error_condition(std::errc::invalid_argument));
    EXPECT_EQ(thrown([&] { (void)zerka::table::open_range(path("missing"), 0, 10); }),
              std::error_condition(std::errc::no_such_file_or_directory));
    EXPECT_EQ(thrown([&] { (void)zerka::table::open_range(path("t.o8"), 10, 9); }),
              std::error_condition(std::errc::invalid_argument));
}

}  // namespace
