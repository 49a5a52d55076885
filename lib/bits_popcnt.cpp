// The library's loops with the POPCNT instruction (x86-64, chosen at load):
// a pair of words' count in one instruction, where the portable version
// needs a dozen.
#include "lib/bits.hpp"

#if defined(ZERKA_X86_64_VERSIONS)

__attribute__((target("popcnt"))) std::uint32_t count_bits_popcnt(const std::uint32_t* words,
                                                                  std::uint32_t count)
{
    return count_bits_inline(words, count);
}

__attribute__((target("popcnt"))) void count_blocks_popcnt(const std::uint32_t* words,
                                                           std::uint32_t count,
                                                           std::uint32_t block_words,
                                                           std::uint32_t* counts)
{
    count_blocks_inline(words, count, block_words, counts);
}

#endif
