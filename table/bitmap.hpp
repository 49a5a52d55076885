// The prime bitmap: one bit for every odd number up to LIMIT + 63, shared by
// both modes, and the layout of the prime table file that mirrors it.
#pragma once

#include "cli/command_line.hpp"

#include <cstdint>

// LIMIT / 64 + 1 words hold the largest table. The two spare words are the
// room a fill of whole groups of three words needs past the largest table;
// the segmented sieve writes only the table's own words, so they also keep
// any wide store near the end inside the array.
constexpr std::int32_t BITMAP_WORDS = 64062503;
static_assert(BITMAP_WORDS == static_cast<std::int32_t>(LIMIT / 64 + 3),
              "capacity: the largest table and two spare words");

// Word 0 of every correct table: the odd primes 3 ... 61.
constexpr std::uint32_t TABLE_SIGNATURE = 0x64B4CB6E;

// Bit k of word i stands for the odd number 64*i + 2*k + 1; even numbers
// have no bits. A table file is words 0 ... W of this array, little-endian.
extern std::uint32_t bitmap[BITMAP_WORDS];

// Single-bit masks by bit number, and their complements.
extern const std::uint32_t bit_mask[32];
extern const std::uint32_t clear_mask[32];

// The number of bit k in word i. At most 4,100,000,191 within the capacity.
constexpr std::uint32_t number_at(std::int32_t i, std::int32_t k)
{
    return 64u * static_cast<std::uint32_t>(i) + 2u * static_cast<std::uint32_t>(k) + 1u;
}

// The word that holds the number n (odd or even): the block of 64 around it.
constexpr std::int32_t word_of(std::uint32_t n)
{
    return static_cast<std::int32_t>(n >> 6);
}

// Asks the kernel to back the bitmap with huge pages, which saves most of
// the page faults of its first touch. Only a hint.
void advise_huge_pages();
