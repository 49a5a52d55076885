// SPDX-License-Identifier: BSD-2-Clause
// The open table behind a zerka_table handle: the table's words, in host
// order, and the index of running counts made while they were read or
// sieved; of a ranged open, the words of its range alone. Its words and
// prime index are made once, by zerka_open, zerka_open_range or
// zerka_sieve, and never changed after, so any number of threads may read
// them at once; the tuplets' indexes are made on the first question that
// needs each, under the handle's lock, and then never changed either.
#pragma once

#include "lib/tuning.hpp"
#include "lib/zerka.h"
#include "process/limit.hpp"

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

// The k of the prime k-tuplets, 1 ... MAX_TUPLET_K.
constexpr int MAX_TUPLET_K = ZERKA_TUPLET_K_MAX;

// The tool's bound, which the engine and the table layer know as LIMIT, is
// the one the header promises.
static_assert(zerka::internal::LIMIT == ZERKA_LIMIT,
              "the header's ZERKA_LIMIT is the tool's bound");

struct zerka_table {
    std::uint32_t word_count;  // words 0 ... word_count - 1, at least one
    // The first word read: 0 but for a ranged open, whose handle holds the
    // words first_word ... word_count - 1 and zeros below them (pages never
    // touched), answers about the numbers from 64 * first_word on, and
    // counts from there: its index, its samples and odd_primes are of the
    // range's words alone. first_word == word_count when the range starts
    // past the file's end.
    std::uint32_t first_word;
    std::uint32_t section_count;  // sections of INDEX_SECTION_WORDS, the last perhaps partial
    std::uint32_t odd_primes;     // the set bits of all words
    std::uint32_t sample_count;
    const std::uint32_t* words;
    // before[s]: the set bits of the words before section s, s = 0 ...
    // section_count, so before[section_count] == odd_primes.
    const std::uint32_t* before;
    // samples[j]: the section that holds the set bit of rank
    // j * INDEX_SAMPLE_PRIMES + 1 (ranks from 1), j = 0 ... sample_count - 1,
    // and samples[sample_count] the last section.
    const std::uint32_t* samples;
    std::size_t mapped_bytes;  // the one mapping, from words on, that holds all of the above
                               // and this handle
    // tuplet_before[k]: for k = 2 ... MAX_TUPLET_K, null until the first
    // question that needs it, then the running counts of k-tuplets whose
    // first member lies before each section, in a mapping of its own
    // (section_count + 1 entries); made under tuplet_lock.
    std::atomic<const std::uint32_t*> tuplet_before[MAX_TUPLET_K + 1];
    pthread_mutex_t tuplet_lock;
};

namespace zerka::internal {

// A handle for `word_count` words (at least one), its words and index not
// yet made, in one map; or null and errno. `words` and `section_bits` are
// to be filled: the words, and each section's set bits at before + 1,
// which finish_index then sums. The words have `words_room` bytes at least
// before the index, for a sieve that works in their place. Without
// `huge_pages` the map has small pages only, for a ranged open that
// touches few of them (RANGE_HUGE_PAGE_WORDS).
struct new_handle {
    zerka_table* table;
    std::uint32_t* words;
    std::uint32_t* section_bits;
    std::uint32_t* samples;
};
bool map_handle(std::uint32_t word_count, new_handle& made, std::size_t words_room = 0,
                bool huge_pages = true);

// The running counts before each section, from each section's set bits,
// and the samples of the sections that hold every INDEX_SAMPLE_PRIMES-th
// rank: the handle is then whole. Both from first_word's section on, so
// that a ranged open touches no page of the index below its range.
void finish_index(new_handle& made);

// The first section that holds a word the handle read.
inline std::uint32_t first_section(const zerka_table& table)
{
    return table.first_word / INDEX_SECTION_WORDS;
}

// The least number the handle answers about, the start of its first word's
// block: 0 but for a ranged open, and above its covers where the range
// starts past the file's end (64 * word_count < 2^32).
inline std::uint32_t lowest(const zerka_table& table)
{
    return 64 * table.first_word;
}

// The last number of a handle's words.
inline std::uint32_t covers(const zerka_table& table)
{
    return 64 * table.word_count - 1;
}

// Frees a handle of map_handle's and whatever its questions added.
void unmap_handle(zerka_table* table);

// Frees the tuplets' indexes that questions made (lib/tuplets.cpp).
void free_tuplet_indexes(zerka_table& table);

// Runs work(index, workers, context) on a worker a CPU that the process may
// run on, at most MAX_OPEN_WORKERS and `parts`, the workers taking `parts`
// parts between them; on the calling thread alone where another call holds
// the threads (lib/open.cpp). For zerka_open and the tuplets' indexes.
void run_on_cpus(std::uint32_t parts,
                 void (*work)(std::uint32_t index, std::uint32_t workers, void* context),
                 void* context);

}  // namespace zerka::internal
