// SPDX-License-Identifier: BSD-2-Clause
// What the two orders of writing a table share: the write parts the table
// goes out in, and what a write of either order comes to, which only
// generate.cpp turns into the run's report and status.
#pragma once

#include "table/generate/mod30.hpp"
#include "table/generate/tuning.hpp"
#include "table/layout.hpp"

#include <cstdint>

namespace zerka::internal {

// The sieve's bytes under one write part: whole segments, as many as make
// at most WRITE_BYTES of table words (two: 960 KiB of words), so that a
// slab of whole parts is whole segments and an ending signal waits for one
// write of about a megabyte at most.
constexpr std::uint32_t SEGMENT_TABLE_BYTES = SEGMENT_BYTES / MOD30_GROUP_BYTES * GROUP_WORDS * 4;
constexpr std::uint32_t PART_SIEVE_BYTES = WRITE_BYTES / SEGMENT_TABLE_BYTES * SEGMENT_BYTES;
static_assert(PART_SIEVE_BYTES >= SEGMENT_BYTES, "a write part is a segment at least");

// Table words made and written per request: those of a part's sieve bytes,
// whole groups of the expansion.
constexpr std::uint32_t WRITE_WORDS = PART_SIEVE_BYTES / MOD30_GROUP_BYTES * GROUP_WORDS;

// The write parts of a table of `words` words, and the most of any table:
// those of the largest.
constexpr std::uint32_t part_count(std::uint32_t words)
{
    return (words + WRITE_WORDS - 1) / WRITE_WORDS;
}
constexpr std::uint32_t MAX_PARTS = part_count(words_of_table(LIMIT));

// The words of write part `part` of a table of `words` words: from
// `first`, `count` of them.
constexpr void part_words(std::uint32_t words, std::uint32_t part, std::uint32_t& first,
                          std::uint32_t& count)
{
    first = part * WRITE_WORDS;
    count = words - first < WRITE_WORDS ? words - first : WRITE_WORDS;
}

// What a write of the table came to, in either order. At most one of the
// errors is set, and none where the counter failed.
struct write_outcome {
    std::uint32_t t1 = 0;          // the counter's second reading, once the sieve was done,
    std::uint32_t clock_code = 0;  // or the platform's code for its failure (0: read)
    int open_error = 0;            // the open's error number: nothing was written
    int write_error = 0;           // the first failed write's: the file holds a correct prefix
};

}  // namespace zerka::internal
