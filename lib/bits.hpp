// The library's loops over table words: counting set bits, and finding the
// n-th set bit, in a portable version and on x86-64 one with POPCNT, chosen
// once when the library is loaded.
#pragma once

#include "table/cpu.hpp"

#include <cstdint>
#include <cstring>

#if defined(__GNUC__)
#define ZERKA_BITS_INLINE inline __attribute__((always_inline))
#else
#define ZERKA_BITS_INLINE inline
#endif

// The set bits of words[0 ... count - 1], two words a load where it can.
ZERKA_BITS_INLINE std::uint32_t count_bits_inline(const std::uint32_t* words, std::uint32_t count)
{
    std::uint64_t total = 0;
    std::uint32_t i = 0;
    for (; i + 2 <= count; i += 2) {
        std::uint64_t pair;
        std::memcpy(&pair, words + i, sizeof pair);
        total += static_cast<std::uint64_t>(__builtin_popcountll(pair));
    }
    if (i < count)
        total += static_cast<std::uint64_t>(__builtin_popcount(words[i]));
    return static_cast<std::uint32_t>(total);
}

// Writes the set bits of each of `blocks` blocks of `block_words` words
// from `words` to counts[0 ... blocks - 1], the last block holding the
// `count` words' rest.
ZERKA_BITS_INLINE void count_blocks_inline(const std::uint32_t* words, std::uint32_t count,
                                           std::uint32_t block_words, std::uint32_t* counts)
{
    for (std::uint32_t at = 0, b = 0; at < count; at += block_words, ++b)
        counts[b] = count_bits_inline(words + at, count - at < block_words ? count - at : block_words);
}

std::uint32_t count_bits_portable(const std::uint32_t* words, std::uint32_t count);
void count_blocks_portable(const std::uint32_t* words, std::uint32_t count,
                           std::uint32_t block_words, std::uint32_t* counts);
#if defined(ZERKA_X86_64_VERSIONS)
std::uint32_t count_bits_popcnt(const std::uint32_t* words, std::uint32_t count);
void count_blocks_popcnt(const std::uint32_t* words, std::uint32_t count,
                         std::uint32_t block_words, std::uint32_t* counts);
#endif

// The versions chosen for this processor.
extern std::uint32_t (*const count_bits)(const std::uint32_t* words, std::uint32_t count);
extern void (*const count_blocks)(const std::uint32_t* words, std::uint32_t count,
                                  std::uint32_t block_words, std::uint32_t* counts);

// The bit number of the rank-th set bit (1 = the lowest) of `bits`, which
// has at least `rank` set bits.
inline std::uint32_t nth_set_bit(std::uint32_t bits, std::uint32_t rank)
{
    for (; rank > 1; --rank)
        bits &= bits - 1;
    return static_cast<std::uint32_t>(__builtin_ctz(bits));
}
