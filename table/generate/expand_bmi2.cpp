// SPDX-License-Identifier: BSD-2-Clause
// Expanding the mod-30 sieve with BMI2 (x86-64, chosen at start): pdep
// deposits the 32 bits of four bytes straight onto the places of their
// numbers in 60 table bits.
#include "table/generate/expand.hpp"

#if defined(ZERKA_X86_64_VERSIONS)

#include <immintrin.h>

#include <cstring>

namespace zerka::internal {

namespace {

// The places of one byte's numbers in each of the four 15-bit fields.
constexpr std::uint64_t field_places()
{
    std::uint64_t field = 0;
    for (std::uint32_t j = 0; j < 8; ++j)
        field |= std::uint64_t{1} << table_place(j);
    return field | field << 15 | field << 30 | field << 45;
}
constexpr std::uint64_t PLACES = field_places();

}  // namespace

__attribute__((target("bmi2"))) void expand_groups_bmi2(const std::uint8_t* sieve,
                                                        std::uint32_t groups, std::uint32_t* out)
{
    for (std::uint32_t group = 0; group < groups; ++group) {
        std::uint64_t piece[8];
        for (std::size_t g = 0; g < 8; ++g) {
            std::uint32_t four = 0;  // x86-64 is little-endian: byte 4g is bits 0 ... 7
            std::memcpy(&four, sieve + 4 * g, 4);
            piece[g] = _pdep_u64(four, PLACES);
        }
        pack_pieces(piece, out);
        sieve += MOD30_GROUP_BYTES;
        out += GROUP_WORDS;
    }
}

}  // namespace zerka::internal

#endif
