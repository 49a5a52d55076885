// SPDX-License-Identifier: BSD-2-Clause
// The prime k-tuplets of a table: their counts and their walks, from the
// words' tuplet bits (lib/bits.hpp), and the index of each k's counts, made
// by the first count of that k.
#include "lib/bits.hpp"
#include "lib/handle.hpp"
#include "lib/tuning.hpp"

#include <atomic>
#include <cerrno>
#include <iterator>
#include <pthread.h>
#include <sys/mman.h>

namespace zerka::internal {

static_assert(std::size(TUPLETS) == MAX_TUPLET_K + 1, "a pattern for each k");

namespace {

// Stands in tuplet_before[k] once its index could not be mapped: that k's
// counts are passes over their ranges' words from then on.
const std::uint32_t INDEX_REFUSED[1] = {0};

std::size_t index_bytes(const zerka_table& t)
{
    return 4 * (std::size_t{t.section_count} + 1);
}

// One index's making, shared by its workers: each takes the next part of
// the table, from the handle's first section on, and counts its sections'
// k-tuplets.
struct index_run {
    const zerka_table* table;
    int k;
    std::uint32_t* section_counts;
    std::uint32_t start;  // the first part's first word, a section's
    std::uint32_t parts;
    std::atomic<std::uint32_t> next_part{0};
};

void count_index_parts(std::uint32_t, std::uint32_t, void* context)
{
    auto& run = *static_cast<index_run*>(context);
    const zerka_table& t = *run.table;
    for (;;) {
        const std::uint32_t part = run.next_part.fetch_add(1, std::memory_order_relaxed);
        if (part >= run.parts)
            return;
        const std::uint32_t first = run.start + part * TUPLET_PART_WORDS;
        const std::uint32_t left = t.word_count - first;
        const std::uint32_t end = first + (left < TUPLET_PART_WORDS ? left : TUPLET_PART_WORDS);
        for (std::uint32_t at = first; at < end; at += INDEX_SECTION_WORDS) {
            const std::uint32_t count =
                end - at < INDEX_SECTION_WORDS ? end - at : INDEX_SECTION_WORDS;
            run.section_counts[at / INDEX_SECTION_WORDS] =
                count_tuplets(run.k, t.words, t.word_count, at, count);
        }
    }
}

// k's running counts before each section, in a mapping of their own, or
// INDEX_REFUSED: a pass over the table on the CPUs, then the sections'
// counts added up. 2 MB for the largest table; of a ranged open, only the
// range's entries are made, and counted from it, as its prime index is.
const std::uint32_t* make_index(const zerka_table& t, int k)
{
    void* memory =
        mmap(nullptr, index_bytes(t), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return INDEX_REFUSED;
    auto* before = static_cast<std::uint32_t*>(memory);
    index_run run{};
    run.table = &t;
    run.k = k;
    run.section_counts = before + 1;
    const std::uint32_t first = first_section(t);
    run.start = first * INDEX_SECTION_WORDS;
    run.parts = t.first_word < t.word_count
                    ? (t.word_count - run.start + TUPLET_PART_WORDS - 1) / TUPLET_PART_WORDS
                    : 0;
    run_on_cpus(run.parts, &count_index_parts, &run);
    before[first] = 0;
    for (std::uint32_t s = first + 1; s <= t.section_count; ++s)
        before[s] += before[s - 1];
    return before;
}

// k's index, made by the first count of k; the threads that ask meanwhile
// wait for it asleep on the lock. Made indexes never change, so once it
// stands an acquire load is all a question costs. It pays from about a
// hundred questions on: on the cached LIMIT table (15 CPUs, medians of
// interleaved runs), a count of everything by a pass on the caller's thread
// takes 28 ms for k=2 up to 104 ms for k=5, one of a random range up to
// 10^7 long 66 us (k=2) and 86 us (k=6), where primesieve counts it in
// 0.8 ms; the index, made in 5 to 11 ms, counts everything in 0.04 us and
// a random range in 0.4 to 0.7 us, for 2 MB of memory a k.
const std::uint32_t* index_of(const zerka_table& t, int k)
{
    const std::uint32_t* index = t.tuplet_before[k].load(std::memory_order_acquire);
    if (index != nullptr)
        return index;
    // The indexes and their lock are the one part of a handle that
    // questions change.
    auto& handle = const_cast<zerka_table&>(t);
    (void)pthread_mutex_lock(&handle.tuplet_lock);
    index = handle.tuplet_before[k].load(std::memory_order_relaxed);
    if (index == nullptr) {
        index = make_index(t, k);
        handle.tuplet_before[k].store(index, std::memory_order_release);
    }
    (void)pthread_mutex_unlock(&handle.tuplet_lock);
    return index;
}

// The first members of k-tuplets in words first ... end - 1, end <=
// word_count: from the index where it stands and the range spans a section
// or more, else a pass over the words.
std::uint32_t firsts_in_words(const zerka_table& t, int k, const std::uint32_t* index,
                              std::uint32_t first, std::uint32_t end)
{
    if (index == INDEX_REFUSED || end - first < INDEX_SECTION_WORDS)
        return count_tuplets(k, t.words, t.word_count, first, end - first);
    // Both ends' index entries and words are asked for before either is
    // counted, so that their cache misses overlap.
    __builtin_prefetch(index + end / INDEX_SECTION_WORDS);
    __builtin_prefetch(index + first / INDEX_SECTION_WORDS);
    __builtin_prefetch(t.words + end);
    __builtin_prefetch(t.words + first);
    const auto count_words = [&t, k](std::uint32_t from, std::uint32_t count) {
        return count_tuplets(k, t.words, t.word_count, from, count);
    };
    return count_before_word(index, t.word_count, end, count_words) -
           count_before_word(index, t.word_count, first, count_words);
}

// The first members of k-tuplets in word x >> 6 below x, x < covers.
std::uint32_t firsts_below(const zerka_table& t, int k, std::uint32_t x)
{
    const std::uint32_t w = x >> 6;
    const std::uint32_t bits = tuplet_word(TUPLETS[k], t.words, t.word_count, w);
    return static_cast<std::uint32_t>(__builtin_popcount(bits & ~bits_from(x & 63)));
}

}  // namespace

void free_tuplet_indexes(zerka_table& table)
{
    const std::size_t bytes = index_bytes(table);
    for (auto& index : table.tuplet_before) {
        const std::uint32_t* made = index.exchange(nullptr);
        if (made != nullptr && made != INDEX_REFUSED)
            (void)munmap(const_cast<std::uint32_t*>(made), bytes);
    }
}

}  // namespace zerka::internal

using namespace zerka::internal;

extern "C" int zerka_count_tuplets(const zerka_table* table, int k, std::uint32_t min,
                                   std::uint32_t max, std::uint64_t* count)
{
    if (table == nullptr || count == nullptr || k < 1 || k > MAX_TUPLET_K)
        return EINVAL;
    if (k == 1)
        return zerka_count(table, min, max, count);
    if (min > max) {
        *count = 0;
        return 0;
    }
    if (max > zerka_covers(table) || min < lowest(*table))
        return ERANGE;
    // The first members p of [min, max - span]: the numbers below `end` less
    // those below `min`, word by word.
    const std::uint32_t span = tuplet_span(k);
    if (max - min < span) {
        *count = 0;
        return 0;
    }
    const zerka_table& t = *table;
    const std::uint32_t end = max - span + 1;  // <= covers
    const std::uint32_t* index = index_of(t, k);
    *count = std::uint64_t{firsts_in_words(t, k, index, min >> 6, end >> 6)} +
             firsts_below(t, k, end) - firsts_below(t, k, min);
    return 0;
}

extern "C" int zerka_tuplets(const zerka_table* table, int k, std::uint32_t* from,
                             std::uint32_t max, std::uint32_t* out, std::size_t capacity,
                             std::size_t* got)
{
    if (table == nullptr || from == nullptr || out == nullptr || got == nullptr || capacity == 0 ||
        k < 1 || k > MAX_TUPLET_K)
        return EINVAL;
    if (k == 1)
        return zerka_primes(table, from, max, out, capacity, got);
    const std::uint32_t min = *from;
    if (min > max) {
        *got = 0;
        return 0;
    }
    if (max > zerka_covers(table) || min < lowest(*table))
        return ERANGE;
    const std::uint32_t span = tuplet_span(k);
    std::size_t given = 0;
    std::uint32_t resume = 0;
    if (max - min >= span) {
        const zerka_table& t = *table;
        const std::uint32_t high = max - span;  // the last first member there may be
        const std::uint32_t w = min >> 6;
        const std::uint32_t last = high >> 6;
        const std::uint32_t last_mask = bits_up_to(high & 63);
        std::uint32_t bits =
            tuplet_word(TUPLETS[k], t.words, t.word_count, w) & bits_from(min & 63);
        if (w == last)
            bits &= last_mask;
        given =
            walk_tuplets(k, t.words, t.word_count, w, last, bits, last_mask, out, capacity, resume);
    }
    *from = resume != 0 ? resume : max + 1;  // max <= covers < 2^32 - 1
    *got = given;
    return 0;
}
