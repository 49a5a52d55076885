// SPDX-License-Identifier: BSD-2-Clause
// Expanding the mod-30 sieve with AVX-512 and GFNI (x86-64, chosen at
// start), two groups a step: each byte's eight bits are spread onto the
// places of their numbers in a 15-bit field by two affine transforms (the
// field's low and high byte), the fields are packed two by two into 30
// bits, 60 bits (a piece), and the pieces into the group's 15 words, all in
// vector registers. A step reads both groups' bytes before it writes their
// words, which reach no byte of a later group: the expansion may run in
// place, front to back (the library's sieve does).
#include "table/generate/expand.hpp"

#if defined(ZERKA_X86_64_VERSIONS)

// GCC 12's AVX-512 intrinsics pass an undefined vector where no lane is
// merged, which its own -Wmaybe-uninitialized then takes for a read.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

namespace zerka::internal {

namespace {

// The matrix of an affine transform that moves bit `from[i]` of each byte
// to bit `to[i]`: row d (the bits that make bit d) is byte 7 - d.
constexpr std::uint64_t affine_moving(const std::uint32_t (&from)[4], const std::uint32_t (&to)[4])
{
    std::uint64_t matrix = 0;
    for (std::uint32_t i = 0; i < 4; ++i)
        matrix |= std::uint64_t{1} << (from[i] + 8 * (7 - to[i]));
    return matrix;
}

// The places of a byte's numbers in its field (table_place): bits 0 ... 3
// go to the field's low byte, bits 4 ... 7 to its high byte.
constexpr std::uint64_t LOW_FIELD =
    affine_moving({0, 1, 2, 3}, {table_place(0), table_place(1), table_place(2), table_place(3)});
constexpr std::uint64_t HIGH_FIELD = affine_moving(
    {4, 5, 6, 7}, {table_place(4) - 8, table_place(5) - 8, table_place(6) - 8, table_place(7) - 8});
static_assert(table_place(3) < 8 && table_place(4) >= 8, "the low places fill the low byte");

#define ZERKA_AVX512_GFNI __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,gfni")))

// A group's 32 fields, two in a dword and four in a piece, into its 15
// words at `to`.
ZERKA_AVX512_GFNI inline void put_group(__m512i fields, std::uint32_t* to)
{
    // Each dword's high field down by 1, next to the low one: 30 bits (the
    // low field's 15 bits as they stand, the rest from them shifted).
    const __m512i low_15 = _mm512_set1_epi32(0x7FFF);
    __m512i packed = _mm512_ternarylogic_epi32(low_15, fields, _mm512_srli_epi32(fields, 1), 0xCA);
    // Each qword's high 30 bits down by 2: 60 bits, a piece.
    const __m512i low_30 = _mm512_set1_epi64(0x3FFFFFFF);
    packed = _mm512_ternarylogic_epi64(low_30, packed, _mm512_srli_epi64(packed, 2), 0xCA);
    // Piece i's own bits start at bit 60i of the group: 4i bits into the
    // 64-bit word i, whose rest is the start of piece i + 1.
    const __m512i piece_shift = _mm512_set_epi64(28, 24, 20, 16, 12, 8, 4, 0);
    const __m512i next_shift = _mm512_set_epi64(0, 36, 40, 44, 48, 52, 56, 60);
    const __m512i next = _mm512_alignr_epi64(_mm512_setzero_si512(), packed, 1);
    const __m512i words = _mm512_or_si512(_mm512_srlv_epi64(packed, piece_shift),
                                          _mm512_sllv_epi64(next, next_shift));
    _mm512_mask_storeu_epi32(to, 0x7FFF, words);  // 15 of the 16 dwords
}

}  // namespace

ZERKA_AVX512_GFNI void expand_groups_avx512(const std::uint8_t* sieve, std::uint32_t groups,
                                            std::uint32_t* out)
{
    // Byte 2k of a step's first fields the low field byte of byte k, byte
    // 2k + 1 its high byte; the second fields the same for bytes 32 ... 63.
    alignas(64) std::uint8_t first_fields[64];
    alignas(64) std::uint8_t second_fields[64];
    for (std::size_t k = 0; k < 32; ++k) {
        first_fields[2 * k] = static_cast<std::uint8_t>(k);
        first_fields[2 * k + 1] = static_cast<std::uint8_t>(64 + k);
        second_fields[2 * k] = static_cast<std::uint8_t>(32 + k);
        second_fields[2 * k + 1] = static_cast<std::uint8_t>(96 + k);
    }
    const __m512i first_index = _mm512_load_si512(first_fields);
    const __m512i second_index = _mm512_load_si512(second_fields);
    const __m512i low_field = _mm512_set1_epi64(static_cast<long long>(LOW_FIELD));
    const __m512i high_field = _mm512_set1_epi64(static_cast<long long>(HIGH_FIELD));
    std::uint32_t group = 0;
    for (; group + 2 <= groups; group += 2) {
        const __m512i bytes = _mm512_loadu_si512(sieve + std::size_t{group} * MOD30_GROUP_BYTES);
        const __m512i low = _mm512_gf2p8affine_epi64_epi8(bytes, low_field, 0);
        const __m512i high = _mm512_gf2p8affine_epi64_epi8(bytes, high_field, 0);
        const __m512i first = _mm512_permutex2var_epi8(low, first_index, high);
        const __m512i second = _mm512_permutex2var_epi8(low, second_index, high);
        put_group(first, out + std::size_t{group} * GROUP_WORDS);
        put_group(second, out + std::size_t{group + 1} * GROUP_WORDS);
    }
    if (group < groups)
        expand_groups_portable(sieve + std::size_t{group} * MOD30_GROUP_BYTES, 1,
                               out + std::size_t{group} * GROUP_WORDS);
}

#undef ZERKA_AVX512_GFNI

}  // namespace zerka::internal

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif
