// The prime bitmap: one bit for every odd number up to LIMIT + 63, shared by
// both modes, and the layout of the prime table file that mirrors it.
#pragma once

#include "cli/limit.hpp"

#include <cstddef>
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

// ---- The file's byte order ---------------------------------------------
//
// A table file holds each word least significant byte first, on every host,
// so a table made on one machine lists the same on any other. This is the
// one place that knows it: the reader and the writer convert whole words in
// place, and code that works on the bitmap a byte at a time takes its bytes
// through file_byte. On a little-endian host all of it is no code at all.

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

// Seen as a string of bytes in the file's order, byte j of the bitmap holds
// the bits 8j ... 8j + 7 (bit b of it for the number 16j + 2b + 1). Given
// the address that byte j would have on a little-endian host, this is the
// byte of host memory that holds it. The bitmap's words are aligned, so on a
// big-endian host it is the byte at the mirrored place in the same word.
inline unsigned char& file_byte(unsigned char* at)
{
    if (HOST_IS_LITTLE_ENDIAN)
        return *at;
    const auto place = static_cast<std::ptrdiff_t>(reinterpret_cast<std::uintptr_t>(at) & 3u);
    return at[3 - 2 * place];
}

// Asks the kernel to back the bitmap with huge pages, which saves most of
// the page faults of its first touch. Only a hint.
void advise_huge_pages();
