// SPDX-License-Identifier: BSD-2-Clause
// The library's loops with the POPCNT instruction (x86-64, chosen at load):
// a pair of words' count in one instruction, where the portable version
// needs a dozen.
#include "lib/bits.hpp"

namespace zerka::internal {

#if defined(ZERKA_X86_64_VERSIONS)

// Compiles the shared inline loops once more with POPCNT enabled: each wrapper only forwards its
// arguments, and the target attribute lets the compiler use the instruction in the loop body
// inlined into it, so a CPU without POPCNT must not reach these functions.
__attribute__((target("popcnt"))) std::uint32_t count_bits_popcnt(const std::uint32_t* words,
                                                                  std::uint32_t count)
{
    return count_bits_inline(words, count);
}

// A partial last section needs its own entry in counts: 40 words in sections of 16 take three.
__attribute__((target("popcnt"))) void count_sections_popcnt(const std::uint32_t* words,
                                                             std::uint32_t count,
                                                             std::uint32_t section_words,
                                                             std::uint32_t* counts)
{
    count_sections_inline(words, count, section_words, counts);
}

__attribute__((target("popcnt"))) std::size_t
walk_popcnt(const std::uint32_t* words, std::uint32_t w, std::uint32_t last, std::uint32_t bits,
            std::uint32_t last_mask, std::uint32_t* out, std::size_t given, std::size_t capacity,
            std::uint32_t& resume)
{
    // The caller masks bits for the first word beforehand, with last_mask too when w equals last.
    // The entries already in out are passed as given, and resume comes back 0 once the range is
    // finished.
    return walk_inline(words, w, last, bits, last_mask, out, given, capacity, resume);
}

__attribute__((target("popcnt"))) std::uint32_t
count_tuplets_popcnt(int k, const std::uint32_t* words, std::uint32_t word_count,
                     std::uint32_t first, std::uint32_t count)
{
    return count_tuplets_inline(k, words, word_count, first, count);
}

__attribute__((target("popcnt"))) std::size_t
walk_tuplets_popcnt(int k, const std::uint32_t* words, std::uint32_t word_count, std::uint32_t w,
                    std::uint32_t last, std::uint32_t bits, std::uint32_t last_mask,
                    std::uint32_t* out, std::size_t capacity, std::uint32_t& resume)
{
    // No given here, unlike walk_popcnt: out is passed without a count of earlier entries.
    return walk_tuplets_inline(k, words, word_count, w, last, bits, last_mask, out, capacity,
                               resume);
}

#endif

}  // namespace zerka::internal
