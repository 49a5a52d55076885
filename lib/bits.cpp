// SPDX-License-Identifier: BSD-2-Clause
// The library's loops compiled for the baseline of the target.
#include "lib/bits.hpp"

namespace zerka::internal {

// Gives the inline loops of lib/bits.hpp functions of their own, whose addresses stand in
// LIBRARY_VERSIONS as the entry without a processor check. Each one passes its arguments on
// unchanged, and the loop inlined into it takes on the instruction set that this source is built
// for.
std::uint32_t count_bits_portable(const std::uint32_t* words, std::uint32_t count)
{
    return count_bits_inline(words, count);
}

void count_sections_portable(const std::uint32_t* words, std::uint32_t count,
                             std::uint32_t section_words, std::uint32_t* counts)
{
    count_sections_inline(words, count, section_words, counts);
}

std::size_t walk_portable(const std::uint32_t* words, std::uint32_t w, std::uint32_t last,
                          std::uint32_t bits, std::uint32_t last_mask, std::uint32_t* out,
                          std::size_t given, std::size_t capacity, std::uint32_t& resume)
{
    return walk_inline(words, w, last, bits, last_mask, out, given, capacity, resume);
}

std::uint32_t count_tuplets_portable(int k, const std::uint32_t* words, std::uint32_t word_count,
                                     std::uint32_t first, std::uint32_t count)
{
    return count_tuplets_inline(k, words, word_count, first, count);
}

// k must be 2 ... 6, since for_tuplets_of treats any other value as 6. The walk fills out from its
// start, where walk_portable goes on after `given` numbers.
std::size_t walk_tuplets_portable(int k, const std::uint32_t* words, std::uint32_t word_count,
                                  std::uint32_t w, std::uint32_t last, std::uint32_t bits,
                                  std::uint32_t last_mask, std::uint32_t* out, std::size_t capacity,
                                  std::uint32_t& resume)
{
    return walk_tuplets_inline(k, words, word_count, w, last, bits, last_mask, out, capacity,
                               resume);
}

}  // namespace zerka::internal
