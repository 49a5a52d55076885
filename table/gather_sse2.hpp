// Gathering the numbers of set bits a byte at a time with SSE2, which every
// x86-64 processor has: four numbers per store instead of one.
#pragma once

#include "table/gather.hpp"

#include <emmintrin.h>

#include <cstring>

// As gather_byte_plain. Four numbers are stored without a test, four more
// only when the byte holds more.
inline std::uint32_t gather_byte_sse2(std::uint32_t* numbers, std::uint32_t at, std::uint32_t value,
                                      std::uint32_t base)
{
    const __m128i bases = _mm_set1_epi32(static_cast<int>(base));
    const __m128i zero = _mm_setzero_si128();
    std::uint32_t low = 0;
    std::memcpy(&low, BYTE_BITS.bit[value], 4);
    __m128i bits =
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(low)), zero), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(numbers + at),
                     _mm_add_epi32(bases, _mm_slli_epi32(bits, 1)));
    const std::uint32_t count = BYTE_BITS.count[value];
    if (count > 4) {
        std::uint32_t high = 0;
        std::memcpy(&high, BYTE_BITS.bit[value] + 4, 4);
        bits = _mm_unpacklo_epi16(
            _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(high)), zero), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(numbers + at + 4),
                         _mm_add_epi32(bases, _mm_slli_epi32(bits, 1)));
    }
    return at + count;
}
