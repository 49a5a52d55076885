// The open table behind a zerka_table handle: the table's words, in host
// order, and the index of running counts made while they were read or
// sieved. Its words and prime index are made once, by zerka_open or
// zerka_sieve, and never changed after, so any number of threads may read
// them at once; the tuplets' indexes are made on the first question that
// needs each, under the handle's lock, and then never changed either.
#pragma once

#include "lib/zerka.h"

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

// The k of the prime k-tuplets, 1 ... MAX_TUPLET_K.
constexpr int MAX_TUPLET_K = 6;

struct zerka_table {
    std::uint32_t word_count;     // words 0 ... word_count - 1, at least one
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

// Frees the tuplets' indexes that questions made (lib/tuplets.cpp); for
// zerka_close.
void free_tuplet_indexes(zerka_table& table);

// Runs work(index, workers, context) on a worker a CPU that the process may
// run on, at most MAX_OPEN_WORKERS and `parts`, the workers taking `parts`
// parts between them; on the calling thread alone where another call holds
// the threads (lib/open.cpp). For zerka_open and the tuplets' indexes.
void run_on_cpus(std::uint32_t parts,
                 void (*work)(std::uint32_t index, std::uint32_t workers, void* context),
                 void* context);

}  // namespace zerka::internal
