// The open table behind a zerka_table handle: the table's words, in host
// order, and the index of running counts made while they were read. Made
// once by zerka_open and never changed after, so any number of threads may
// read it at once.
#pragma once

#include "lib/zerka.h"

#include <cstddef>
#include <cstdint>

struct zerka_table {
    std::uint32_t word_count;     // words 0 ... word_count - 1, at least one
    std::uint32_t section_count;  // sections of INDEX_SECTION_WORDS, the last perhaps partial
    std::uint32_t odd_primes;     // the set bits of all words
    std::uint32_t sample_count;
    const std::uint32_t* words;
    // before[b]: the set bits of the words before section b, b = 0 ...
    // section_count, so before[section_count] == odd_primes.
    const std::uint32_t* before;
    // samples[j]: the section that holds the set bit of rank
    // j * INDEX_SAMPLE_PRIMES + 1 (ranks from 1), j = 0 ... sample_count - 1,
    // and samples[sample_count] the last section.
    const std::uint32_t* samples;
    std::size_t mapped_bytes;  // the one mapping that holds this and all of the above
};
