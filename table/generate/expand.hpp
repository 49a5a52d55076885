// SPDX-License-Identifier: BSD-2-Clause
// Expanding the mod-30 sieve into table words: byte k becomes the 15 bits
// from bit 15k on, at the places table_place(j) of its numbers, so a group
// of 32 bytes becomes 15 words.
#pragma once

#include "process/cpu.hpp"
#include "table/generate/mod30.hpp"

#include <cstddef>
#include <cstdint>

namespace zerka::internal {

// Writes table words first_word ... first_word + count - 1, in host order,
// from the mod-30 sieve. first_word is a multiple of GROUP_WORDS; the bytes
// of every group the words touch must be there.
void expand_words(const std::uint8_t* sieve, std::uint32_t first_word, std::uint32_t count,
                  std::uint32_t* out);

// Packs the eight 60-bit pieces of a group, each the table bits of four
// bytes, into its 15 table words: the pieces stand at the bit offsets 60g of
// the group, so 64-bit word i holds the end of piece i and the start of
// piece i + 1.
inline void pack_pieces(const std::uint64_t* piece, std::uint32_t* out)
{
    for (std::size_t i = 0; i < 7; ++i) {
        const std::uint64_t bits = piece[i] >> (4 * i) | piece[i + 1] << (60 - 4 * i);
        out[2 * i] = static_cast<std::uint32_t>(bits);
        out[2 * i + 1] = static_cast<std::uint32_t>(bits >> 32);
    }
    out[14] = static_cast<std::uint32_t>(piece[7] >> 28);
}
static_assert(GROUP_WORDS == 15, "pack_pieces makes the 15 words of a group");

// The versions that expand `groups` whole groups: the portable one, and on
// x86-64 one with BMI2's pdep and one with AVX-512. expand_words uses the
// one chosen on its first use. Each reads a group's bytes (AVX-512: a pair
// of groups') before it writes its words, so that the expansion may run in
// place.
using group_expander = void (*)(const std::uint8_t* sieve, std::uint32_t groups,
                                std::uint32_t* out);
void expand_groups_portable(const std::uint8_t* sieve, std::uint32_t groups, std::uint32_t* out);
#if defined(ZERKA_X86_64_VERSIONS)
void expand_groups_bmi2(const std::uint8_t* sieve, std::uint32_t groups, std::uint32_t* out);
void expand_groups_avx512(const std::uint8_t* sieve, std::uint32_t groups, std::uint32_t* out);
#endif

// The loop of one compiled version.
struct expansion_loops {
    group_expander expand_groups;
};
using expansion_version = cpu_version<expansion_loops>;

// Every version built, the fastest first; the last, the portable one, runs
// on every processor of the target.
inline constexpr expansion_version EXPANSION_VERSIONS[] = {
#if defined(ZERKA_X86_64_VERSIONS)
    {"avx512", cpu_level::avx512, &cpu_has_avx512_gfni, {&expand_groups_avx512}},
    {"bmi2", cpu_level::avx2, &cpu_has_fast_pdep, {&expand_groups_bmi2}},
#endif
    {"portable", cpu_level::portable, nullptr, {&expand_groups_portable}},
};

}  // namespace zerka::internal
