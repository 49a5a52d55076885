// The layout of the prime table file: one bit for every odd number up to
// LIMIT + 63, the words' byte order, and the buffer both modes move table
// words through.
#pragma once

#include "cli/limit.hpp"
#include "table/tuning.hpp"

#include <cstddef>
#include <cstdint>

// LIMIT / 64 + 1 words hold the largest table; every word index of every
// run lies below this, with two words to spare.
constexpr std::int32_t BITMAP_WORDS = 64062503;
static_assert(BITMAP_WORDS == static_cast<std::int32_t>(LIMIT / 64 + 3),
              "capacity: the largest table and two spare words");

// Word 0 of every correct table: the odd primes 3 ... 61.
constexpr std::uint32_t TABLE_SIGNATURE = 0x64B4CB6E;

// Bit k of word i stands for the odd number 64*i + 2*k + 1; even numbers
// have no bits. A table file is words 0 ... W of the prime bitmap,
// little-endian. The tool moves a table through this buffer a part at a
// time: the words a generation writes next, or a listing's window.
constexpr std::uint32_t BITMAP_BUFFER_WORDS =
    WRITE_WORDS > WINDOW_WORDS ? WRITE_WORDS : WINDOW_WORDS;
extern std::uint32_t bitmap[BITMAP_BUFFER_WORDS];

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
