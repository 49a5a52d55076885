// SPDX-License-Identifier: BSD-2-Clause
// libzerka against a plain model of its tables: every question on tables
// of the plain sieve at sizes that reach the edges of words, index sections,
// the open's parts and the index's samples, and on tables of any bits
// (long empty stretches, full words); every error; answers that stay when
// the file changes after the open; one handle asked from many threads.
#include "lib/bits.hpp"
#include "lib/handle.hpp"
#include "lib/tuning.hpp"
#include "lib/zerka.h"
#include "lib/zerka.hpp"
#include "reference/literal_sieve.hpp"
#include "reference/plain_range.hpp"
#include "support/harness.hpp"
#include "support/oracles.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <random>
#include <sched.h>
#include <span>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zerka::internal;

namespace {

// The answers a table's words give, worked out plainly: its primes are 2
// and the numbers of its set bits.
struct plain_model {
    // The constructor fills the vectors in this order: it takes the words first, then derives the
    // primes from them. The words must leave bit 0 of word 0 clear, because that bit is the number
    // 1 and would land after 2, leaving the list unsorted for the binary searches below.
    std::vector<std::uint32_t> words;
    std::vector<std::uint32_t> primes;
    std::uint32_t covers = 0;

    // The parameter is moved from before the body runs, so the body reads the member and not
    // `table_words`. At least one word is needed: with none, `covers` would wrap around to
    // 0xFFFFFFFF.
    explicit plain_model(std::vector<std::uint32_t> table_words) : words(std::move(table_words))
    {
        // The last number of the last word: 1 word covers up to 63, 16 words up to 1023. The sum
        // is taken modulo 2^32, so 2^26 words would give 0xFFFFFFFF.
        covers = 64 * static_cast<std::uint32_t>(words.size()) - 1;
        // Words hold bits for odd numbers alone, so 2 has to be put in by hand, and first, to keep
        // the list sorted.
        primes.push_back(2);
        // Bit k of word i stands for 64 * i + 2 * k + 1: bit 1 of word 1 is 64 + 2 + 1 = 67. Words
        // go up and bits go from the lowest, so the primes come out in rising order without a
        // sort.
        for (std::size_t i = 0; i < words.size(); ++i)
            for (std::uint32_t k = 0; k < 32; ++k)
                if ((words[i] >> k) & 1)
                    primes.push_back(static_cast<std::uint32_t>(64 * i + std::size_t{2} * k + 1));
    }
    bool is_prime(std::uint32_t n) const
    {
        return std::binary_search(primes.begin(), primes.end(), n);
    }
    std::uint64_t count(std::uint32_t min, std::uint32_t max) const
    {
        // Without this a reversed range could give a negative difference, which the cast would
        // turn into a huge count: for 8 to 4 on a sieve the two bounds sit at ranks 2 and 4, a
        // difference of -2.
        if (min > max)
            return 0;
        // Both ends count: the upper bound steps past `max` when it is a prime and the lower bound
        // stops at `min`. For 2 to 11 that is 5 - 0 = 5.
        return static_cast<std::uint64_t>(std::upper_bound(primes.begin(), primes.end(), max) -
                                          std::lower_bound(primes.begin(), primes.end(), min));
    }
    // 0: none.
    std::uint32_t next(std::uint32_t n) const
    {
        // The search starts at n itself, so a prime n is its own answer. 0 can mean "none" because
        // the list begins with 2.
        const auto at = std::lower_bound(primes.begin(), primes.end(), n);
        return at == primes.end() ? 0 : *at;
    }
    std::uint32_t prev(std::uint32_t n) const
    {
        // The upper bound passes an n that is a prime, so the entry before it is n itself. Landing
        // on the first entry means n is below 2, and there is nothing before it to read.
        const auto at = std::upper_bound(primes.begin(), primes.end(), n);
        return at == primes.begin() ? 0 : *(at - 1);
    }
};

// The scratch folder of the base class holds the table files. A handle from `open_table` belongs
// to the test, which closes it; the tests of one class share no tables.
class Library : public zt::ScratchDir {
  protected:
    // A second call with the same name writes over the first file, which the loops over sizes use
    // and which one test does on purpose while the table is open.
    std::string write_table(const std::string& name, const std::vector<std::uint32_t>& words)
    {
        zt::write_file(path(name), zt::words_to_bytes(words));
        return path(name);
    }
    zerka_table* open_table(const std::string& file)
    {
        // The pointer stays null when the open fails, and a gtest ASSERT cannot be used in a
        // function that returns a value. So the callers check for null before they ask anything.
        zerka_table* table = nullptr;
        EXPECT_EQ(zerka_open(file.c_str(), &table), 0) << file;
        return table;
    }
};

// Numbers worth asking about a table: the first ones, those around every
// word and section edge in reach, the top, and random ones.
std::vector<std::uint32_t> numbers_to_ask(const plain_model& model, std::mt19937& random)
{
    // Numbers may appear twice, and they are in no order. Each one is at most `covers`, so the
    // questions asked with them never fail for lying past the table.
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t n = 0; n < 200 && n <= model.covers; ++n)
        numbers.push_back(n);
    // One index section in numbers, not in words: each word spans 64 numbers.
    const std::uint32_t section_numbers = 64 * INDEX_SECTION_WORDS;
    // The edge is held in 64 bits so that stepping past a `covers` near 2^32 ends the loop instead
    // of wrapping around to a small edge.
    for (std::uint64_t edge = section_numbers; edge <= model.covers; edge += section_numbers)
        for (std::uint32_t d = 0; d < 70; d += 3) {
            // With d = 0 this is the last number of the section before, and `edge + d` the first
            // of the section after. The odd step of 3 takes both even and odd numbers, and going
            // up to 69 leaves the word next to the edge on both sides.
            numbers.push_back(static_cast<std::uint32_t>(edge - 1 - d));
            // This matters when a single word follows the edge: the table then ends at edge + 63,
            // while d reaches 69.
            if (edge + d <= model.covers)
                numbers.push_back(static_cast<std::uint32_t>(edge + d));
        }
    // 130 numbers go back over a little more than the last two words. The second condition stops a
    // one-word table, which covers 63, from going below 0 and wrapping around.
    for (std::uint32_t d = 0; d < 130 && d <= model.covers; ++d)
        numbers.push_back(model.covers - d);
    std::uniform_int_distribution<std::uint32_t> any(0, model.covers);
    for (int i = 0; i < 2000; ++i)
        numbers.push_back(any(random));
    return numbers;
}

// Asks every question about `table` and compares with the model.
void expect_answers(const zerka_table* table, const plain_model& model, std::mt19937& random)
{
    // Everything below relies on the two agreeing on the end of the table. An ASSERT that fails
    // leaves this helper but not the test that called it, so the caller still goes on to its next
    // step.
    ASSERT_EQ(zerka_covers(table), model.covers);
    const std::vector<std::uint32_t> numbers = numbers_to_ask(model, random);
    for (const std::uint32_t n : numbers) {
        // The start value is neither 0 nor 1, so an answer that was never written does not pass
        // for one.
        int prime = -1;
        ASSERT_EQ(zerka_is_prime(table, n, &prime), 0) << n;
        ASSERT_EQ(prime, model.is_prime(n) ? 1 : 0) << n;
        std::uint32_t p = 0;
        const std::uint32_t next = model.next(n);
        // The model's 0 for "no such prime" must match ERANGE here. The value of `p` is compared
        // only where there is a prime to give.
        ASSERT_EQ(zerka_next_prime(table, n, &p), next == 0 ? ERANGE : 0) << n;
        if (next != 0) {
            ASSERT_EQ(p, next) << n;
        }
        const std::uint32_t prev = model.prev(n);
        // `p` may still hold the answer to the question before, which is above or equal to n; it
        // is read again only if this call has a prime to give.
        ASSERT_EQ(zerka_prev_prime(table, n, &p), prev == 0 ? ERANGE : 0) << n;
        if (prev != 0) {
            ASSERT_EQ(p, prev) << n;
        }
    }
    // Counts between pairs of those numbers, either way round.
    std::uniform_int_distribution<std::size_t> pick(0, numbers.size() - 1);
    for (int i = 0; i < 3000; ++i) {
        // The two are drawn independently, so about half of the pairs have a above b. Those must
        // succeed with a count of 0, and the 7 put in beforehand shows whether that 0 was really
        // written.
        const std::uint32_t a = numbers[pick(random)];
        const std::uint32_t b = numbers[pick(random)];
        std::uint64_t count = 7;
        ASSERT_EQ(zerka_count(table, a, b, &count), 0);
        ASSERT_EQ(count, model.count(a, b)) << a << " " << b;
    }
    std::uint64_t count = 0;
    // The whole range must give the length of the model's list, which includes the 2 that has no
    // bit in the words.
    ASSERT_EQ(zerka_count(table, 0, model.covers, &count), 0);
    ASSERT_EQ(count, model.primes.size());
    // n-th primes: the first ones, those whose rank is at a sample's edge,
    // the last one, random ones.
    std::vector<std::uint64_t> ranks;
    for (std::uint64_t n = 1; n <= 300 && n <= model.primes.size(); ++n)
        ranks.push_back(n);
    // For each multiple of the sample step these three values of d give the ranks from edge - 2 to
    // edge + 4, some of them twice. An index that is off by one on either side of a sample shows
    // here.
    for (std::uint64_t edge = INDEX_SAMPLE_PRIMES; edge < model.primes.size();
         edge += INDEX_SAMPLE_PRIMES)
        for (std::uint64_t d = 0; d < 3; ++d)
            ranks.insert(ranks.end(), {edge - d, edge + 1 + d, edge + 2 + d});
    ranks.push_back(model.primes.size());
    std::uniform_int_distribution<std::uint64_t> any_rank(1, model.primes.size());
    for (int i = 0; i < 2000; ++i)
        ranks.push_back(any_rank(random));
    for (const std::uint64_t n : ranks) {
        // The ranks around the last sample may lie past the last prime: with edge = size - 1, edge
        // + 2 is size + 1. Those are dropped here and the error for them is asked for below.
        if (n > model.primes.size())
            continue;
        std::uint32_t p = 0;
        ASSERT_EQ(zerka_nth_prime(table, n, &p), 0) << n;
        // Ranks start at 1 and the list at 0, so the first prime is `primes[0]`.
        ASSERT_EQ(p, model.primes[n - 1]) << n;
    }
    std::uint32_t p = 0;
    // One rank past the last prime and the largest 64-bit rank are both out of range, while rank 0
    // is a wrong argument. The largest one also fails this check if the rank is cut to 32 bits or
    // one is added to it before the comparison.
    EXPECT_EQ(zerka_nth_prime(table, model.primes.size() + 1, &p), ERANGE);
    EXPECT_EQ(zerka_nth_prime(table, 0, &p), EINVAL);
    EXPECT_EQ(zerka_nth_prime(table, ~std::uint64_t{0}, &p), ERANGE);
}

// Walks [min, max] through zerka_primes with buffers of `capacity` and
// compares with the model's primes.
void expect_walk(const zerka_table* table, const plain_model& model, std::uint32_t min,
                 std::uint32_t max, std::size_t capacity)
{
    std::vector<std::uint32_t> buffer(capacity);
    std::vector<std::uint32_t> walked;
    // The library moves `from` along, and the same variable goes back in on the next call. That is
    // the whole state of a walk; the handle is const.
    std::uint32_t from = min;
    for (int calls = 0;; ++calls) {
        // A count that the library leaves unwritten breaks the capacity check below for buffers of
        // less than 99.
        std::size_t got = 99;
        ASSERT_EQ(zerka_primes(table, &from, max, buffer.data(), capacity, &got), 0);
        ASSERT_LE(got, capacity);
        // An empty answer is what ends the walk. A full or partly full buffer is always followed
        // by another call, so the call after the end of the range is tried too.
        if (got == 0)
            break;
        walked.insert(walked.end(), buffer.begin(), buffer.begin() + static_cast<long>(got));
        // Past the last one given; past max once the range is done.
        ASSERT_GT(from, walked.back());
        // A full buffer may leave `from` right after the last prime given, or at max + 1 if the
        // range is done; a buffer that is not full means it is done. For 2 to 10 with room for 4
        // primes, 2, 3, 5 and 7 fill it, and `from` may then be 8 or 11 but nothing else.
        if (got < capacity || from != walked.back() + 1) {
            ASSERT_EQ(from, max + 1);
        }
        // A bound on the calls, so that a walk that does not come to its end fails instead of
        // running on.
        ASSERT_LT(calls, 50000000);
    }
    const auto first = std::lower_bound(model.primes.begin(), model.primes.end(), min);
    const auto last = std::upper_bound(model.primes.begin(), model.primes.end(), max);
    // When min is above max, `last` can lie before `first`, and a vector must not be built from
    // such a pair. Taking `first` twice gives the empty list that is expected.
    const std::vector<std::uint32_t> expected(first, min <= max ? last : first);
    ASSERT_EQ(walked, expected) << min << " " << max << " capacity " << capacity;
}

void expect_walks(const zerka_table* table, const plain_model& model, std::mt19937& random)
{
    // Room for 1 prime stops the walk after each one. 31, 32 and 33 lie around the number of bits
    // in a word, and the big sizes take many words in one call.
    for (const std::size_t capacity : {1, 2, 31, 32, 33, 1000, 65536})
        expect_walk(table, model, 0, model.covers, capacity);
    std::uniform_int_distribution<std::uint32_t> any(0, model.covers);
    std::uniform_int_distribution<std::size_t> capacity(1, 100);
    for (int i = 0; i < 200; ++i) {
        const std::uint32_t a = any(random);
        // Adding at most `covers - a` keeps b inside the table and the sum free of wrapping. The
        // ranges are up to 19999 numbers long and start and end in the middle of words.
        const std::uint32_t b = a + std::min<std::uint32_t>(model.covers - a, any(random) % 20000);
        expect_walk(table, model, a, b, capacity(random));
    }
    // A reversed range that must give nothing, then the number 2 alone, whose answer comes from no
    // bit, then the last number of the table alone.
    expect_walk(table, model, 5, 4, 10);
    expect_walk(table, model, 2, 2, 1);
    expect_walk(table, model, model.covers, model.covers, 1);
}

// Every question that reaches past the table fails with ERANGE and gives
// nothing.
void expect_range_errors(const zerka_table* table)
{
    // The first number outside. This needs a table that ends below 2^32 - 1, or the sum would be 0
    // and inside the table.
    const std::uint32_t above = zerka_covers(table) + 1;
    // The fives are known values, checked at the end, that a failing call must leave as they are.
    int prime = 5;
    std::uint64_t count = 5;
    std::uint32_t p = 5;
    EXPECT_EQ(zerka_is_prime(table, above, &prime), ERANGE);
    EXPECT_EQ(zerka_is_prime(table, 0xFFFFFFFFu, &prime), ERANGE);
    EXPECT_EQ(zerka_count(table, 2, above, &count), ERANGE);
    // Here both ends are outside, whereas the count before starts inside. Neither may be cut down
    // to the part that the table has.
    EXPECT_EQ(zerka_count(table, above, 0xFFFFFFFFu, &count), ERANGE);
    EXPECT_EQ(zerka_next_prime(table, above, &p), ERANGE);
    EXPECT_EQ(zerka_prev_prime(table, above, &p), ERANGE);
    // 1 and 0 are inside the table, but there is no prime at or below them, and that is reported
    // with the same error as a number past the end.
    EXPECT_EQ(zerka_prev_prime(table, 1, &p), ERANGE);
    EXPECT_EQ(zerka_prev_prime(table, 0, &p), ERANGE);
    std::uint32_t from = 2;
    std::uint32_t out[4] = {};
    std::size_t got = 5;
    EXPECT_EQ(zerka_primes(table, &from, above, out, 4, &got), ERANGE);
    // A failed walk must not move `from`, or a caller could not ask again with a smaller `max`.
    EXPECT_EQ(from, 2u);
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(prime, 5);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(p, 5u);
    // No room in the buffer is a wrong argument. For the table of one word, which ends at 63, 100
    // is past the end as well, so this also wants EINVAL to come before ERANGE.
    EXPECT_EQ(zerka_primes(table, &from, 100, out, 0, &got), EINVAL);
}

// Table sizes in words at the edges of words, index sections and the open's
// parts.
const std::uint32_t SIEVE_SIZES[] = {1,
                                     2,
                                     3,
                                     INDEX_SECTION_WORDS - 1,
                                     INDEX_SECTION_WORDS,
                                     INDEX_SECTION_WORDS + 1,
                                     3 * INDEX_SECTION_WORDS + 5,
                                     OPEN_PART_WORDS - 1,
                                     OPEN_PART_WORDS + 1,
                                     2 * OPEN_PART_WORDS + INDEX_SECTION_WORDS + 3};

TEST_F(Library, AnswersAsThePlainSieveOnTablesOfEverySize)
{
    const unsigned seed = zt::test_seed();
    SCOPED_TRACE(zt::seed_trace(seed));
    // One generator runs through the sizes, so the numbers drawn for one size depend on the sizes
    // before it. To see a failure again, run the whole loop with the seed from the trace.
    std::mt19937 random(seed);
    for (const std::uint32_t size : SIEVE_SIZES) {
        SCOPED_TRACE("words " + std::to_string(size));
        std::vector<std::uint32_t> words = literal_sieve(64 * size - 1);
        // The model takes `covers` from the number of words, so the vector must have exactly
        // `size` of them whatever length the sieve returned.
        words.resize(size);
        const plain_model model(words);
        zerka_table* table = open_table(write_table("t.o8", words));
        // After a failed open the helpers would be asking a null handle, so the test ends here.
        ASSERT_NE(table, nullptr);
        expect_answers(table, model, random);
        expect_walks(table, model, random);
        expect_range_errors(table);
        zerka_close(table);
    }
}

// Tables of any bits after word 0: long stretches without a bit (whole
// sections and more, where next and prev must go through the index), full
// words, and enough bits for several samples.
TEST_F(Library, AnswersFromTheBitsAsTheyStand)
{
    const unsigned seed = zt::test_seed();
    SCOPED_TRACE(zt::seed_trace(seed));
    std::mt19937 random(seed);
    // The cases are a short table, one with no bit after word 0, one of full words, and two
    // mixtures. In the full one nearly every odd number counts as a prime, so the answers have to
    // come from the bits and not from any knowledge of primes.
    const struct {
        std::uint32_t words;
        std::uint32_t full_percent;   // of words all ones
        std::uint32_t empty_percent;  // of stretches of 1 to 600 words without a bit
    } cases[] = {{2, 100, 0}, {300, 0, 100}, {5000, 100, 0}, {20000, 30, 40}, {70000, 5, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE("words " + std::to_string(c.words));
        std::vector<std::uint32_t> words =
            zt::random_table_words(c.words, c.full_percent, c.empty_percent, 600, random);
        // Drawing the stretches at random is not relied on for this case: the rest is cleared
        // outright. Word 0 is left alone because a file of zero words is not accepted as a table.
        // A search for the next prime from beyond word 0 then has to run to the end and report
        // none.
        if (c.empty_percent == 100)
            std::fill(words.begin() + 1, words.end(), 0);
        const plain_model model(words);
        zerka_table* table = open_table(write_table("bits.o8", words));
        ASSERT_NE(table, nullptr);
        expect_answers(table, model, random);
        expect_walks(table, model, random);
        zerka_close(table);
    }
}

// The same answers whatever the number of CPUs the open reads on.
TEST_F(Library, OpensAlikeOnAnyNumberOfCpus)
{
    // Three full parts and a short one of 7 words, so the open has several parts to share out and
    // a remainder.
    std::vector<std::uint32_t> words = literal_sieve(64 * (3 * OPEN_PART_WORDS + 7) - 1);
    const std::string file = write_table("t.o8", words);
    const plain_model model(words);
    cpu_set_t all;
    // The mask is kept so that it can be put back after each open.
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> cpus;
    // The CPUs a process may use need not be numbered from 0 or without gaps, so their numbers are
    // collected instead of assumed.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all))
            cpus.push_back(cpu);
    // Counts that the machine does not have are skipped. On a machine with three CPUs or fewer the
    // last entry repeats an earlier one, which does no harm.
    for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{3}, cpus.size()}) {
        if (count > cpus.size())
            continue;
        cpu_set_t some;
        CPU_ZERO(&some);
        for (std::size_t i = 0; i < count; ++i)
            CPU_SET(cpus[i], &some);
        // The mask applies to the calling thread, and threads it starts take it over, so it has to
        // be set before the open.
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        zerka_table* table = open_table(file);
        // The mask goes back before the handle is checked; otherwise a failed open would leave the
        // test, and those after it, on the smaller set.
        ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
        ASSERT_NE(table, nullptr);
        // Counting from 0 to the last number of each section uses the index total at each section
        // edge. If the total of one part were added wrongly, the edges after it would show it.
        for (std::uint64_t edge = std::uint64_t{64} * INDEX_SECTION_WORDS; edge <= model.covers;
             edge += std::uint64_t{64} * INDEX_SECTION_WORDS) {
            std::uint64_t counted = 0;
            ASSERT_EQ(zerka_count(table, 0, static_cast<std::uint32_t>(edge - 1), &counted), 0);
            ASSERT_EQ(counted, model.count(0, static_cast<std::uint32_t>(edge - 1)))
                << count << " CPUs, " << edge;
        }
        zerka_close(table);
    }
}

// Gives back the error of the open and keeps no handle: a table that does open is closed at once.
// It also checks that a failing open leaves the caller's pointer alone.
int open_error(const std::string& file)
{
    // The variable's own address is a value that is not null and that no real handle can have,
    // since the variable itself lies there. It is compared but never followed.
    zerka_table* table = reinterpret_cast<zerka_table*>(&table);  // must stay untouched
    zerka_table* const untouched = table;
    const int error = zerka_open(file.c_str(), &table);
    if (error != 0)
        EXPECT_EQ(table, untouched) << file;
    else
        zerka_close(table);
    return error;
}

// The folder's "." and ".." and the descriptor that reads it are counted too. They add the same
// amount each time, so the result is good for comparing two moments and not as an exact number.
std::size_t open_descriptors()
{
    std::size_t count = 0;
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr)
        return 0;
    while (readdir(folder) != nullptr)
        ++count;
    closedir(folder);
    return count;
}

TEST_F(Library, ReturnsEveryErrorOfTheFileAndLeavesNothingOpen)
{
    // Taken before the first open, so that both comparisons below cover the opens that fail as
    // well as the ones that succeed.
    const std::size_t descriptors = open_descriptors();
    zt::write_file(path("empty"), "");
    zt::write_file(path("three"), "\x6E\xCB\xB4");
    // The length is given because a string made from a plain literal would end at the first zero
    // byte.
    zt::write_file(path("zeros"), std::string(4, '\0'));
    zt::write_file(path("foreign"), "not a table at all");
    // One whole word and one byte more. This must open, so a length that is not a multiple of 4 is
    // no error by itself.
    zt::write_file(path("one word"), "\x6E\xCB\xB4\x64\x01");
    ASSERT_EQ(mkdir(path("folder").c_str(), 0700), 0);
    const struct {
        const char* name;
        int error;
    } cases[] = {
        {"missing", ENOENT},
        {"folder", EISDIR},
        {"empty", ZERKA_TOO_SHORT},
        {"three", ZERKA_TOO_SHORT},
        {"zeros", ZERKA_NOT_A_TABLE},
        {"foreign", ZERKA_NOT_A_TABLE},
        {"one word", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(open_error(path(c.name)), c.error) << c.name;
    EXPECT_EQ(open_error(""), ENOENT);
    EXPECT_EQ(open_error(path("missing/t.o8")), ENOENT);
    // The path goes through a plain file as if it were a folder, which the system reports as
    // ENOTDIR and not as a missing file.
    EXPECT_EQ(open_error(path("one word/x")), ENOTDIR);
    zerka_table* table = nullptr;
    // Null arguments are reported as wrong ones, whether it is the name or the place for the
    // handle that is missing.
    EXPECT_EQ(zerka_open(nullptr, &table), EINVAL);
    EXPECT_EQ(zerka_open(path("one word").c_str(), nullptr), EINVAL);
    EXPECT_EQ(open_descriptors(), descriptors);

    // A pipe and a device are read as the tool reads them.
    EXPECT_EQ(open_error("/dev/null"), ZERKA_TOO_SHORT);
    // This device never ends, so the open has to refuse it from what it has read so far and cannot
    // wait for the end of the file.
    EXPECT_EQ(open_error("/dev/zero"), ZERKA_NOT_A_TABLE);
    EXPECT_EQ(open_descriptors(), descriptors);

    // The words of the errors, as the tool says them.
    EXPECT_STREQ(zerka_strerror(ZERKA_TOO_SHORT), "is too short");
    EXPECT_STREQ(zerka_strerror(ZERKA_NOT_A_TABLE), "is not a prime table");
    // System errors keep the system's words, except ERANGE below, which has a text of the
    // library's own.
    EXPECT_STREQ(zerka_strerror(ENOENT), std::strerror(ENOENT));
    EXPECT_STREQ(zerka_strerror(ERANGE),
                 "The table holds no answer (a number past its end, or no such prime in it)");
    EXPECT_STREQ(zerka_strerror(0), "Success");
    EXPECT_STREQ(zerka_strerror(100000), "Unknown error");
    // For a negative code just a string that can be printed is asked for, not a certain text.
    EXPECT_NE(zerka_strerror(-77), nullptr);
}

// The checks come in their order: EINVAL first, then an empty range, which
// holds nothing whatever the table covers, then ERANGE past the table's
// end; and a walk's *from is max + 1 once the range is done, even where
// the buffer is just full, and stays where the range is empty.
TEST_F(Library, ChecksComeInTheirOrder)
{
    // Sixteen words, so the table ends at 64 * 16 - 1 = 1023 and 1024 is the first number outside.
    zerka_table* table = open_table(write_table("t.o8", literal_sieve(1023)));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(zerka_covers(table), 1023u);
    std::uint64_t count = 7;
    // Both ends are past the table, but 1028 is above 1024, so the range is empty and the answer
    // is 0 and no error. Two lines down the range starts at 5, is no longer empty, and the same
    // end gives ERANGE.
    EXPECT_EQ(zerka_count(table, 1028, 1024, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(zerka_count(table, 5, 1024, &count), ERANGE);
    // The range is past the end and the place for the count is missing: the wrong argument is the
    // one reported.
    EXPECT_EQ(zerka_count(table, 5, 1024, nullptr), EINVAL);
    count = 7;
    EXPECT_EQ(zerka_count_tuplets(table, 2, 1028, 1024, &count), 0);
    EXPECT_EQ(count, 0u);
    // The range is empty here too, but a k of 7 is refused before the range is looked at.
    EXPECT_EQ(zerka_count_tuplets(table, 7, 1028, 1024, &count), EINVAL);
    EXPECT_EQ(zerka_count_tuplets(table, 2, 5, 1024, &count), ERANGE);
    std::uint32_t out[5] = {};
    std::uint32_t from = 1028;
    std::size_t got = 9;
    EXPECT_EQ(zerka_primes(table, &from, 1024, out, 5, &got), 0);
    EXPECT_EQ(got, 0u);
    // An empty range leaves `from` at 1028. Setting it to max + 1 would move it back to 1025.
    EXPECT_EQ(from, 1028u);
    // No room in the buffer is reported even for a range that holds nothing.
    EXPECT_EQ(zerka_primes(table, &from, 1024, out, 0, &got), EINVAL);
    EXPECT_EQ(zerka_tuplets(table, 0, &from, 1024, out, 5, &got), EINVAL);
    from = 2;
    EXPECT_EQ(zerka_primes(table, &from, 11, out, 5, &got), 0);
    EXPECT_EQ(got, 5u);  // 2, 3, 5, 7, 11: full, and done
    EXPECT_EQ(from, 12u);
    zerka_close(table);
}

// Each version of the library's loops that the processor runs gives what
// the portable one gives, on words of any bits and at any edge.
TEST_F(Library, EveryVersionOfTheLoopsAnswersAsThePortable)
{
    const unsigned seed = zt::test_seed();
    SCOPED_TRACE(zt::seed_trace(seed));
    std::mt19937 random(seed);
    std::vector<std::uint32_t> words(3 * INDEX_SECTION_WORDS + 7);
    // A bit is set where both draws have it, about one in four. Bit 0 of word 0 may be set as
    // well: the loops are called directly here, so the words need not be a table that opens.
    for (std::uint32_t& word : words)
        word = static_cast<std::uint32_t>(random()) & static_cast<std::uint32_t>(random());
    const auto count = static_cast<std::uint32_t>(words.size());
    // The portable loops are the last entry of the list, and the loop below compares them with
    // themselves too. Adding an entry after them would change what the others are measured
    // against.
    const library_loops& portable = LIBRARY_VERSIONS[std::size(LIBRARY_VERSIONS) - 1].loops;
    for (const library_version& version : LIBRARY_VERSIONS) {
        // A version that the processor cannot run would stop the whole test program, so it is
        // named in the output and passed over.
        if (!runs_here(version)) {
            std::printf("the processor runs no %s loops: not compared\n", version.name);
            continue;
        }
        SCOPED_TRACE(version.name);
        // The words make three full sections and one of 7 words, hence four counts. A longer
        // `words` needs more room here.
        std::vector<std::uint32_t> ours(4);
        std::vector<std::uint32_t> theirs(4);
        version.loops.count_sections(words.data(), count, INDEX_SECTION_WORDS, ours.data());
        portable.count_sections(words.data(), count, INDEX_SECTION_WORDS, theirs.data());
        EXPECT_EQ(ours, theirs);
        for (std::uint32_t first = 0; first < count; first += 13) {
            // The remainder is taken before the 1 is added, so n lies between 1 and `count -
            // first` and the run never leaves the words. The first round, with first = 0, gives n
            // = 1; later ones vary in length. The step of 13 starts the runs at changing distances
            // from any power of two.
            const std::uint32_t n = 1 + first * 7 % (count - first);
            EXPECT_EQ(version.loops.count_bits(words.data() + first, n),
                      portable.count_bits(words.data() + first, n));
            // Besides the run, the loops are given the whole array and its length. A group that
            // starts near the end of the run may have members in the words after it.
            for (int k = 2; k <= MAX_TUPLET_K; ++k)
                EXPECT_EQ(version.loops.count_tuplets(k, words.data(), count, first, n),
                          portable.count_tuplets(k, words.data(), count, first, n))
                    << k << " " << first;
            for (const std::size_t capacity : {std::size_t{1}, std::size_t{5}, std::size_t{300}}) {
                // The buffers are 80 entries longer than the capacity that the loops are told.
                // Only the entries that were counted are compared, so what a version leaves beyond
                // them does not matter.
                std::vector<std::uint32_t> a(capacity + 80);
                std::vector<std::uint32_t> b(capacity + 80);
                std::uint32_t resume_a = 0;
                std::uint32_t resume_b = 0;
                // The walk takes the last word itself and not the one after it, unlike the length
                // n of the counting loops.
                const std::uint32_t last = first + n - 1;
                const std::size_t got_a =
                    version.loops.walk(words.data(), first, last, words[first], 0xFFFFFFFFu,
                                       a.data(), 0, capacity, resume_a);
                const std::size_t got_b =
                    portable.walk(words.data(), first, last, words[first], 0xFFFFFFFFu, b.data(), 0,
                                  capacity, resume_b);
                // This has to hold before the contents are compared, since the same number of
                // entries is then read from both buffers.
                ASSERT_EQ(got_a, got_b);
                EXPECT_TRUE(std::equal(a.begin(), a.begin() + static_cast<long>(got_a), b.begin()));
                // Equal primes are not enough: the place to go on from must match as well, or the
                // next call would skip or repeat some.
                EXPECT_EQ(resume_a, resume_b);
                // The buffers and the resume values are used again, now for pairs, and both sides
                // write them anew before they are compared.
                const std::size_t tuplets_a =
                    version.loops.walk_tuplets(2, words.data(), count, first, last, 0xFFFFFFFFu,
                                               0xFFFFFFFFu, a.data(), capacity, resume_a);
                const std::size_t tuplets_b =
                    portable.walk_tuplets(2, words.data(), count, first, last, 0xFFFFFFFFu,
                                          0xFFFFFFFFu, b.data(), capacity, resume_b);
                ASSERT_EQ(tuplets_a, tuplets_b);
                EXPECT_TRUE(
                    std::equal(a.begin(), a.begin() + static_cast<long>(tuplets_a), b.begin()));
                EXPECT_EQ(resume_a, resume_b);
            }
        }
    }
}

// A zerka run writing the table holds it exclusively: the open says EAGAIN
// at once, and succeeds once the writer is gone.
TEST_F(Library, SaysAgainWhileAZerkaRunWritesTheTable)
{
    const std::string file = write_table("t.o8", literal_sieve(1000));
    // A `flock` lock belongs to the opened file and not to the process. That is why this second
    // open in the same process can stand in for another program.
    const int writer = open(file.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(flock(writer, LOCK_EX), 0);
    EXPECT_EQ(open_error(file), EAGAIN);
    // This was the only descriptor on the locked opening, so closing it gives the lock up.
    close(writer);
    EXPECT_EQ(open_error(file), 0);
}

// An open that cannot get its memory says ENOMEM and leaves no memory or
// descriptor behind; in a child, under a limit on its address space.
TEST_F(Library, SaysNoMemoryUnderAMemoryLimitAndLeaksNothing)
{
    // A reason given here means that the limit cannot be used in this build or place, and the test
    // is skipped with that reason.
    const std::string unfit = zt::address_space_limit_unfit();
    if (!unfit.empty())
        GTEST_SKIP() << unfit;
    const std::string file = write_table("t.o8", literal_sieve(100000000));
    // The limit cannot be tried in the test's own process without touching the tests after it. The
    // child reports through its exit code, one number per check, and leaves by `_exit` so that it
    // does not run the parent's cleanup or report a test result of its own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::size_t descriptors = open_descriptors();
        // Room for the small table, not for this one (6.25 MB).
        std::string status = zt::read_file("/proc/self/statm");
        // The first number in that file is the size of the address space in pages, and the
        // conversion stops at the space after it.
        const long pages = std::stol(status);
        const long page = sysconf(_SC_PAGESIZE);
        // 4 MiB above what is in use now. The table has about 100000000 / 64 words of 4 bytes,
        // some 6.25 MB, and does not fit.
        const rlimit limit{static_cast<rlim_t>(pages * page + (4 << 20)),
                           static_cast<rlim_t>(pages * page + (4 << 20))};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(10);
        zerka_table* table = nullptr;
        if (zerka_open(file.c_str(), &table) != ENOMEM)
            _exit(11);
        if (zerka_open(file.c_str(), &table) != ENOMEM)
            _exit(12);  // the first left nothing that the second lacks
        if (open_descriptors() != descriptors)
            _exit(13);
        // The same number of pages as before the two opens: a map left behind by either would make
        // it larger.
        if (std::stol(zt::read_file("/proc/self/statm")) != pages)
            _exit(14);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code to read, so this comes first. A code from 10 to
    // 14 then tells which check failed.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A handle holds the table's bytes and its index, within 1% more, in one
// map (which the memory test sees given back). The handle itself, a few
// hundred bytes with its lock, is a share that only tables of 10^7 and
// more make small enough.
TEST_F(Library, HoldsTheTableWithinOnePercentMore)
{
    for (const std::uint32_t max : {10000000u, 100000000u}) {
        const std::vector<std::uint32_t> words = literal_sieve(max);
        zerka_table* table = open_table(write_table("t.o8", words));
        ASSERT_NE(table, nullptr);
        const double table_bytes = 4.0 * static_cast<double>(words.size());
        // The map must at least hold the table itself. For the smaller table that is about 625000
        // bytes, which leaves some 6250 for everything else.
        EXPECT_GE(static_cast<double>(table->mapped_bytes), table_bytes);
        EXPECT_LE(static_cast<double>(table->mapped_bytes), 1.01 * table_bytes) << max;
        zerka_close(table);
    }
}

// Nothing done to the file after the open changes an answer: cut, rewritten
// with other bytes, replaced by another file.
TEST_F(Library, AnswersStayWhenTheFileIsCutOrRewrittenAfterTheOpen)
{
    std::vector<std::uint32_t> words = literal_sieve(10000000);
    const std::string file = write_table("t.o8", words);
    const plain_model model(words);
    // The generator goes on through the three rounds, so each asks other random numbers than the
    // one before.
    std::mt19937 random(zt::test_seed());
    zerka_table* table = open_table(file);
    ASSERT_NE(table, nullptr);
    // Cut to its first word while the handle is open. Answers read through a map of the file would
    // end in a bus error past the new end, so this shows that the handle does not depend on the
    // file.
    ASSERT_EQ(truncate(file.c_str(), 4), 0);
    expect_answers(table, model, random);
    // Nearly every odd number would be a prime in these words, so a single answer taken from the
    // new file would differ from the model. Word 0 stays as it was, and the length does too.
    std::vector<std::uint32_t> other(words.size(), 0xFFFFFFFFu);
    other[0] = words[0];
    write_table("t.o8", other);
    expect_answers(table, model, random);
    // With the name gone as well, nothing on disk can be read again by name.
    zt::remove_file(file);
    expect_answers(table, model, random);
    zerka_close(table);
}

// One handle asked from many threads at once, and tables opened by many
// threads at once (only one of them with threads of its own).
TEST_F(Library, AnswersManyThreadsAtOnce)
{
    std::vector<std::uint32_t> words = literal_sieve(64 * (2 * OPEN_PART_WORDS + 3) - 1);
    const std::string file = write_table("t.o8", words);
    const plain_model model(words);
    zerka_table* table = open_table(file);
    ASSERT_NE(table, nullptr);
    // The threads add to this and report nothing themselves; the one check is made after they have
    // all been joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Seeded by the thread's number, so the questions are the same in each run and differ
            // between threads.
            std::mt19937 random(t);
            std::uniform_int_distribution<std::uint32_t> any(0, model.covers);
            zerka_table* own = nullptr;
            // Threads with an even number open a table of their own, four opens at about the same
            // time, while the others already ask the shared one.
            if (t % 2 == 0 && (zerka_open(file.c_str(), &own) != 0 || own == nullptr)) {
                ++wrong;
                return;
            }
            for (int i = 0; i < 3000; ++i) {
                const std::uint32_t a = any(random);
                const std::uint32_t b = any(random);
                std::uint64_t count = 0;
                std::uint32_t p = 0;
                if (zerka_count(table, a, b, &count) != 0 || count != model.count(a, b))
                    ++wrong;
                // Near the end there may be no next prime, and then nothing is asked.
                const std::uint32_t next = model.next(a);
                if (next != 0 && (zerka_next_prime(table, a, &p) != 0 || p != next))
                    ++wrong;
                // Brings the rank into 1 to the number of primes, so there is an answer to each.
                const std::uint64_t n = 1 + a % model.primes.size();
                if (zerka_nth_prime(own != nullptr ? own : table, n, &p) != 0 ||
                    p != model.primes[n - 1])
                    ++wrong;
            }
            // In the threads with an odd number `own` is still null here. The shared table is
            // closed after the join, when no thread can still be asking it.
            zerka_close(own);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    zerka_close(table);
}

// The C++ interface: the same answers, errors as std::system_error of the
// library's category, a range-for over any range.
TEST_F(Library, CppInterfaceOwnsTheTableAndThrowsItsErrors)
{
    std::vector<std::uint32_t> words = literal_sieve(1000000);
    const std::string file = write_table("t.o8", words);
    const plain_model model(words);
    zerka::table table(file);
    EXPECT_EQ(table.covers(), model.covers);
    EXPECT_TRUE(table.is_prime(999983));
    EXPECT_FALSE(table.is_prime(999985));
    EXPECT_EQ(table.count(2, 1000000), 78498u);
    EXPECT_EQ(table.nth_prime(78498), 999983u);
    // This lies above the 1000000 that was sieved for, but the last word goes on to 64 * 15626 - 1
    // = 1000063, and numbers up to there are answered.
    EXPECT_EQ(table.next_prime(999984), 1000003u);
    EXPECT_EQ(table.prev_prime(999984), 999983u);
    std::vector<std::uint32_t> listed;
    for (const std::uint32_t p : table.primes(100, 900000))
        listed.push_back(p);
    EXPECT_EQ(listed, std::vector<std::uint32_t>(
                          std::lower_bound(model.primes.begin(), model.primes.end(), 100u),
                          std::upper_bound(model.primes.begin(), model.primes.end(), 900000u)));
    // There is no prime from 24 to 28, so a range with numbers in it can be empty from the start.
    // The reversed one after it must behave the same.
    EXPECT_EQ(table.primes(24, 28).begin(), table.primes(24, 28).end());
    auto none = table.primes(30, 20);
    EXPECT_EQ(none.begin(), none.end());

    zerka::table moved = std::move(table);
    EXPECT_EQ(moved.count(2, 100), 25u);
    // Moved from, it holds no table, and every question fails alike, at
    // once.
    // NOLINTBEGIN(bugprone-use-after-move): left empty, and asked so
    EXPECT_EQ(table.handle(), nullptr);
    EXPECT_FALSE(table);
    EXPECT_EQ(table.covers(), 0u);
    // True only if the question throws the invalid argument error. No exception gives false, and
    // one of another type would go through and fail the test.
    const auto fails_as_empty = [](const std::function<void()>& question) {
        try {
            question();
        } catch (const std::system_error& e) {
            return e.code() == std::errc::invalid_argument;
        }
        return false;
    };
    EXPECT_TRUE(fails_as_empty([&] { (void)table.is_prime(7); }));
    EXPECT_TRUE(fails_as_empty([&] { (void)table.count(2, 100); }));
    EXPECT_TRUE(fails_as_empty([&] { (void)table.nth_prime(1); }));
    EXPECT_TRUE(fails_as_empty([&] { (void)table.next_prime(7); }));
    EXPECT_TRUE(fails_as_empty([&] { (void)table.prev_prime(7); }));
    EXPECT_TRUE(fails_as_empty([&] { (void)table.primes(2, 100); }));
    // The range is empty, which for an open table is no error. Without a table it must fail all
    // the same.
    EXPECT_TRUE(fails_as_empty([&] { (void)table.primes(10, 5); }));
    EXPECT_TRUE(fails_as_empty([&] { (void)table.tuplets(2, 2, 100); }));
    EXPECT_TRUE(fails_as_empty([&] { (void)table.count_tuplets(2, 2, 100); }));
    EXPECT_TRUE(fails_as_empty([&] { table.save(path("moved.o8")); }));
    // NOLINTEND(bugprone-use-after-move)
    EXPECT_FALSE(zt::file_exists(path("moved.o8")));
    // A table that was moved from can be given one again, and then it answers as before.
    table = std::move(moved);
    EXPECT_TRUE(table);
    EXPECT_EQ(table.count(2, 100), 25u);

    // A table sieved in memory, saved, opened again: the same answers.
    const zerka::table sieved = zerka::table::sieve(1000000);
    EXPECT_EQ(sieved.count(2, 1000000), 78498u);
    sieved.save(path("saved.o8"));
    // The bytes must be the same as those of the plain sieve's file, which also fixes the length
    // of the table.
    EXPECT_TRUE(zt::read_file(path("saved.o8")) == zt::read_file(file));
    EXPECT_THROW((void)zerka::table::sieve(1), std::system_error);
    EXPECT_EQ(sieved.count_tuplets(2, 2, 1000000), 8169u);
    std::vector<std::uint32_t> sextuplets;
    for (const std::uint32_t p : sieved.tuplets(6, 2, 1000000))
        sextuplets.push_back(p);
    EXPECT_EQ(sextuplets, (std::vector<std::uint32_t>{7, 97, 16057, 19417, 43777}));
    // A wrong k throws when the range is made and does not wait for the loop to begin.
    EXPECT_THROW((void)sieved.tuplets(7, 2, 100), std::system_error);
    EXPECT_STREQ(zerka::version(), ZERKA_VERSION);

    // The walk with a buffer of the caller's, into a span.
    std::vector<std::uint32_t> buffer(7);
    std::vector<std::uint32_t> walked;
    std::uint32_t from = 100;
    // Each call fills the buffer of 7, returns the part it used and moves `from` on. An empty part
    // ends the loop, and `from` is then one past the end of the range.
    for (std::span<std::uint32_t> got; !(got = table.primes(from, 900000, buffer)).empty();)
        walked.insert(walked.end(), got.begin(), got.end());
    EXPECT_EQ(walked, listed);
    EXPECT_EQ(from, 900001u);

    try {
        (void)table.count(0, table.covers() + 1);
        ADD_FAILURE() << "no throw";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::result_out_of_range);
        EXPECT_EQ(e.code().category(), zerka::category());
    }
    // The end of the range is checked when it is made, so the caller gets the error before taking
    // a single prime.
    EXPECT_THROW((void)table.primes(2, table.covers() + 1), std::system_error);
    try {
        zerka::table missing(path("missing"));
        ADD_FAILURE() << "no throw";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
        EXPECT_NE(std::string(e.what()).find(std::strerror(ENOENT)), std::string::npos);
    }
    zt::write_file(path("zeros"), std::string(8, '\0'));
    try {
        zerka::table zeros(path("zeros"));
        ADD_FAILURE() << "no throw";
    } catch (const std::system_error& e) {
        // This error is one of the library's own and has no standard counterpart to compare with,
        // so its number and words are checked.
        EXPECT_EQ(e.code().value(), ZERKA_NOT_A_TABLE);
        EXPECT_EQ(e.code().message(), "is not a prime table");
    }
}

// The C++ free functions of 64-bit numbers, with no table, a whole table
// and a ranged one: the plain sieve's answers across the tables' edges and
// over more than a range's buffer; the top of 2^64; every error, a table
// that was moved from failing as its members do rather than answering as
// no table.
TEST_F(Library, CppFreeFunctionsAnswerEveryNumberBelow2To64)
{
    zerka::table whole = zerka::table::sieve(1000000);
    whole.save(path("t.o8"));
    // The range starts at 200000 = 64 * 3125, the first number of a word, and ends in the word
    // that goes up to 400063. The numbers asked below lie on both sides of these edges.
    const zerka::table ranged = zerka::table::open_range(path("t.o8"), 200000, 400000);
    // The questions with the table first, or with none.
    struct questions {
        // Null chooses the functions that take no table, so the same checks run for all three
        // cases.
        const zerka::table* t;
        bool is_prime(std::uint64_t n) const
        {
            return t ? zerka::is_prime(*t, n) : zerka::is_prime(n);
        }
        std::uint64_t count(std::uint64_t min, std::uint64_t max) const
        {
            return t ? zerka::count(*t, min, max) : zerka::count(min, max);
        }
        std::uint64_t nth(std::uint64_t n) const
        {
            return t ? zerka::nth_prime(*t, n) : zerka::nth_prime(n);
        }
        std::uint64_t next(std::uint64_t n) const
        {
            return t ? zerka::next_prime(*t, n) : zerka::next_prime(n);
        }
        std::uint64_t prev(std::uint64_t n) const
        {
            return t ? zerka::prev_prime(*t, n) : zerka::prev_prime(n);
        }
        std::uint64_t count_tuplets(int k, std::uint64_t min, std::uint64_t max) const
        {
            return t ? zerka::count_tuplets(*t, k, min, max) : zerka::count_tuplets(k, min, max);
        }
        std::vector<std::uint64_t> tuplets(int k, std::uint64_t min, std::uint64_t max) const
        {
            std::vector<std::uint64_t> listed;
            for (const std::uint64_t p :
                 t ? zerka::tuplets(*t, k, min, max) : zerka::tuplets(k, min, max))
                listed.push_back(p);
            return listed;
        }
        // Through a buffer of 1000; `from` must end at max + 1.
        std::vector<std::uint64_t> walked(std::uint64_t min, std::uint64_t max) const
        {
            std::vector<std::uint64_t> buffer(1000);
            std::vector<std::uint64_t> listed;
            std::uint64_t from = min;
            for (std::span<std::uint64_t> got; !(got = t ? zerka::primes(*t, from, max, buffer)
                                                         : zerka::primes(from, max, buffer))
                                                    .empty();)
                listed.insert(listed.end(), got.begin(), got.end());
            // Holds where max + 1 does not wrap, so this helper is not for ranges that end at 2^64
            // - 1.
            EXPECT_EQ(from, max + 1);
            return listed;
        }
    };
    // The range starts below the ranged table and ends above the whole one, which stops at
    // 1000063. An answer has to be put together from the table and from numbers outside it.
    constexpr std::uint64_t lo = 150000;
    constexpr std::uint64_t hi = 1100000;
    // The extra 1000 numbers make sure there is a prime above `hi`; without one, looking up the
    // next prime from `hi` would read past the end of the list.
    const std::vector<std::uint64_t> all = plain_range_primes(0, hi + 1000);
    const std::vector<std::uint64_t> in_range(std::lower_bound(all.begin(), all.end(), lo),
                                              std::upper_bound(all.begin(), all.end(), hi));
    const std::vector<std::uint64_t> sextuplets{7, 97, 16057, 19417, 43777};
    const zerka::table* const tables[] = {nullptr, &whole, &ranged};
    for (const zerka::table* t : tables) {
        SCOPED_TRACE(t == nullptr ? "no table" : t == &whole ? "whole" : "ranged");
        const questions q{t};
        // With k = 1 each prime is a group of its own, so the list must be the plain primes of the
        // range.
        EXPECT_EQ(q.tuplets(1, lo, hi), in_range);
        EXPECT_EQ(q.walked(lo, hi), in_range);
        EXPECT_EQ(q.count(lo, hi), in_range.size());
        for (const std::uint64_t n :
             {lo, std::uint64_t{199999}, std::uint64_t{200000}, std::uint64_t{400063},
              std::uint64_t{400064}, std::uint64_t{999983}, std::uint64_t{1000063},
              std::uint64_t{1000064}, hi}) {
            SCOPED_TRACE(n);
            EXPECT_EQ(q.is_prime(n), std::binary_search(all.begin(), all.end(), n));
            EXPECT_EQ(q.next(n), *std::lower_bound(all.begin(), all.end(), n));
            EXPECT_EQ(q.prev(n), *(std::upper_bound(all.begin(), all.end(), n) - 1));
        }
        // The first prime, the last one below 1000000, and one near 1101000 whose rank is beyond
        // what either table holds.
        for (const std::size_t rank : {std::size_t{1}, std::size_t{78498}, all.size()})
            EXPECT_EQ(q.nth(rank), all[rank - 1]) << rank;
        EXPECT_EQ(q.tuplets(6, 2, 1000000), sextuplets);
        EXPECT_EQ(q.count_tuplets(6, 2, 1000000), sextuplets.size());
        EXPECT_EQ(q.count_tuplets(2, 2, 1000000), 8169u);
        EXPECT_EQ(q.tuplets(2, 2, 1000000).size(), 8169u);
    }

    // The top of 2^64, and every error, with no table.
    constexpr std::uint64_t top = UINT64_MAX;
    const std::vector<std::uint64_t> last{top - 94, top - 82, top - 58};
    EXPECT_EQ(questions{nullptr}.tuplets(1, top - 100, top), last);
    EXPECT_TRUE(zerka::is_prime(top - 58));
    // Asked from one above the prime top - 94, so the answer must be the one after it.
    EXPECT_EQ(zerka::next_prime(top - 93), top - 82);
    EXPECT_EQ(zerka::nth_prime(100000000), 2038074743u);
    std::vector<std::uint64_t> two(2);
    std::uint64_t from = top - 100;
    const std::span<std::uint64_t> first = zerka::primes(from, top, two);
    EXPECT_EQ(std::vector<std::uint64_t>(first.begin(), first.end()),
              (std::vector<std::uint64_t>{top - 94, top - 82}));
    // The buffer has room for two of the three primes, so `from` stops right after the second, top
    // - 82.
    EXPECT_EQ(from, top - 81);
    EXPECT_EQ(zerka::primes(from, top, two).front(), top - 58);
    EXPECT_EQ(from, top - 57);  // 2^64 - 58, where max + 1 would wrap
    // Gives 0 when nothing is thrown, which matches none of the errors expected below. The
    // category is checked for each error on the way.
    const auto error_of = [](const std::function<void()>& question) {
        try {
            question();
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().category(), zerka::category());
            return e.code().value();
        }
        return 0;
    };
    // One above the largest prime that fits into 64 bits, so there is none left to give.
    EXPECT_EQ(error_of([] { (void)zerka::next_prime(top - 57); }), ERANGE);
    EXPECT_EQ(error_of([] { (void)zerka::prev_prime(1); }), ERANGE);
    EXPECT_EQ(error_of([] { (void)zerka::nth_prime(0); }), EINVAL);
    // There are 425656284035217743 primes below 2^64, and this rank is one more.
    EXPECT_EQ(error_of([] { (void)zerka::nth_prime(425656284035217744u); }), ERANGE);
    EXPECT_EQ(error_of([] { (void)zerka::count_tuplets(0, 2, 100); }), EINVAL);
    EXPECT_EQ(error_of([] { (void)zerka::count_tuplets(7, 100, 2); }),
              EINVAL);                                                     // before the empty range
    EXPECT_EQ(error_of([] { (void)zerka::tuplets(7, 2, 100); }), EINVAL);  // when made
    EXPECT_EQ(error_of([&] { (void)zerka::tuplets(whole, 7, 100, 2); }), EINVAL);

    // A table moved from fails every question, as its members do.
    const zerka::table moved = std::move(whole);
    // The table itself is now here and still answers; what is asked below is the one left empty.
    EXPECT_EQ(zerka::count(moved, 2, 100), 25u);
    // NOLINTBEGIN(bugprone-use-after-move): left empty, and asked so
    for (const std::function<void()>& question : std::vector<std::function<void()>>{
             [&] { (void)zerka::is_prime(whole, 7); },
             [&] { (void)zerka::count(whole, 2, 100); },
             [&] { (void)zerka::nth_prime(whole, 1); },
             [&] { (void)zerka::next_prime(whole, 7); },
             [&] { (void)zerka::prev_prime(whole, 7); },
             [&] { (void)zerka::count_tuplets(whole, 2, 2, 100); },
             [&] { (void)zerka::primes(whole, 2, 100); },
             [&] { (void)zerka::tuplets(whole, 2, 2, 100); },
             [&] { (void)zerka::primes(whole, from, top, two); },
         })
        EXPECT_EQ(error_of(question), EINVAL);
    // NOLINTEND(bugprone-use-after-move)
}

// Known answers that no one here computed: pi(10^k), the millionth prime.
TEST_F(Library, KnowsTheCountsOfTheTablesTheToolMakes)
{
    // The table is made by the tool and not by the plain sieve, so this checks the two programs
    // together.
    ASSERT_EQ(zerka({"100000000", "t.o8"}).status, 0);
    zerka::table table(path("t.o8"));
    const std::uint64_t pi[] = {4, 25, 168, 1229, 9592, 78498, 664579, 5761455};
    // It grows to 10^9 after the last round, which still fits into 32 bits.
    std::uint32_t power = 10;
    for (const std::uint64_t count : pi) {
        // 0, 1 and the power of ten itself are no primes, so both ranges must give the same count
        // although their ends differ.
        EXPECT_EQ(table.count(0, power), count) << power;
        EXPECT_EQ(table.count(2, power - 1), count) << power;
        power *= 10;
    }
    EXPECT_EQ(table.nth_prime(1000000), 15485863u);
    // The rank is the last of the counts above, so this is the largest prime below 10^8.
    EXPECT_EQ(table.nth_prime(5761455), 99999989u);
    // The answer is above the 100000000 that was asked for, but still in the table's last word,
    // which goes up to 100000063.
    EXPECT_EQ(table.next_prime(99999990), 100000007u);
}

}  // namespace
