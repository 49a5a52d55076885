// SPDX-License-Identifier: BSD-2-Clause
// The layout of the prime table, which both modes share: one bit for every
// odd number up to LIMIT + 63, the masks of single bits, the signature, and
// the file's byte order.
//
// Bit k of word i stands for the odd number 64*i + 2*k + 1; even numbers
// have no bits. A table file is words 0 ... W of the table, each least
// significant byte first, with no header: its extent is its size.
#pragma once

#include "process/limit.hpp"

#include <cstddef>
#include <cstdint>

namespace zerka::internal {

// The number of bit k in word i. At most 4,100,000,191 within the capacity.
constexpr std::uint32_t number_at(std::int32_t i, std::int32_t k)
{
    return 64u * static_cast<std::uint32_t>(i) + 2u * static_cast<std::uint32_t>(k) + 1u;
}

// The word that holds the number n (odd or even): the block of 64 numbers
// around it.
constexpr std::int32_t word_of(std::uint32_t n)
{
    return static_cast<std::int32_t>(n >> 6);
}

// The words of the table of the numbers up to max: 0 ... word_of(max).
constexpr std::uint32_t words_of_table(std::uint32_t max)
{
    return static_cast<std::uint32_t>(word_of(max)) + 1;
}

// The capacity in words of the prime table as one array: the largest table,
// words 0 ... word_of(LIMIT), and two words more, room for what a fill of
// three repeating words, a whole period at a time, may write past it (the
// plain sieve of the tests fills so). No array of the tool has this size:
// its sieve holds a byte for 30 numbers, and a listing holds only what it
// reads of its table. What stands is the bound: every word index of a run
// lies below it, so a table's byte count, less than 4 * BITMAP_WORDS, fits
// a signed 32-bit count.
constexpr std::int32_t BITMAP_WORDS = 64062503;
static_assert(BITMAP_WORDS == word_of(LIMIT) + 3,
              "capacity: the largest table and two spare words");
static_assert(4ll * BITMAP_WORDS <= 0x7FFFFFFF, "a table's bytes fit a signed 32-bit count");

// Word 0 of every correct table: the odd primes 3 ... 61.
constexpr std::uint32_t TABLE_SIGNATURE = 0x64B4CB6E;

// Single-bit masks by bit number, and their complements: entry k of
// bit_mask is 1 << k, entry k of clear_mask all bits but k.
struct mask_table {
    std::uint32_t mask[32];
};
constexpr mask_table make_mask_table(bool clear)
{
    mask_table t{};
    for (std::uint32_t k = 0; k < 32; ++k)
        t.mask[k] = clear ? ~(1u << k) : 1u << k;
    return t;
}
inline constexpr mask_table BIT_MASKS = make_mask_table(false);
inline constexpr mask_table CLEAR_MASKS = make_mask_table(true);
inline constexpr const std::uint32_t (&bit_mask)[32] = BIT_MASKS.mask;
inline constexpr const std::uint32_t (&clear_mask)[32] = CLEAR_MASKS.mask;
static_assert(bit_mask[0] == 0x00000001u && bit_mask[31] == 0x80000000u, "bit 0 is the lowest");
static_assert(clear_mask[0] == 0xFFFFFFFEu && clear_mask[31] == 0x7FFFFFFFu, "complements");

// ---- The file's byte order ---------------------------------------------
//
// A table file holds each word least significant byte first, on every host,
// so a table made on one machine lists the same on any other. This is the
// one place that knows it: the reader and the writer convert whole words in
// place. On a little-endian host that is no code at all.

constexpr bool HOST_IS_LITTLE_ENDIAN = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
static_assert(HOST_IS_LITTLE_ENDIAN || __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__,
              "words are stored little- or big-endian");

// Turns `count` words in host order into the file's order, in place.
inline void words_to_file_order(std::uint32_t* words, std::size_t count)
{
    if (!HOST_IS_LITTLE_ENDIAN)
        for (std::size_t i = 0; i < count; ++i)
            words[i] = __builtin_bswap32(words[i]);
}

// Turns `count` words read from a file into host order, in place.
inline void words_from_file_order(std::uint32_t* words, std::size_t count)
{
    words_to_file_order(words, count);  // the swap is its own inverse
}

}  // namespace zerka::internal
