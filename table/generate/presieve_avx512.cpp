// SPDX-License-Identifier: BSD-2-Clause
// The presieve's inner loop with AVX-512 (x86-64, chosen at start): 64 bytes
// of each pattern a step, with plain loads and stores; only a last step of
// fewer bytes is masked.
#include "table/generate/presieve.hpp"

#if defined(ZERKA_X86_64_VERSIONS)

#include <immintrin.h>

namespace zerka::internal {

namespace {

#define ZERKA_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))

// The AND of the eight patterns' bytes `i` ... `i` + 63 that `bytes` has,
// as a tree of ANDs.
ZERKA_AVX512 inline __m512i and_of_eight(const std::uint8_t* const (&in)[8], std::uint32_t i,
                                         __mmask64 bytes)
{
    __m512i v[8];
    for (std::uint32_t k = 0; k < 8; ++k)
        v[k] = _mm512_maskz_loadu_epi8(bytes, in[k] + i);
    return _mm512_and_si512(
        _mm512_and_si512(_mm512_and_si512(v[0], v[1]), _mm512_and_si512(v[2], v[3])),
        _mm512_and_si512(_mm512_and_si512(v[4], v[5]), _mm512_and_si512(v[6], v[7])));
}

}  // namespace

ZERKA_AVX512 void and_patterns_avx512(std::uint8_t* out, const std::uint8_t* const* in,
                                      std::uint32_t stretch, bool store)
{
    // The pointers in a local copy, which the stores cannot change: read
    // through `in`, each would be read again after every store.
    const std::uint8_t* const pattern[8] = {in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7]};
    const __mmask64 all_bytes = ~__mmask64{0};
    std::uint32_t i = 0;
    for (; i + 64 <= stretch; i += 64) {
        __m512i all = and_of_eight(pattern, i, all_bytes);
        if (!store)
            all = _mm512_and_si512(all, _mm512_loadu_si512(out + i));
        _mm512_storeu_si512(out + i, all);
    }
    if (i < stretch) {
        const __mmask64 bytes = (__mmask64{1} << (stretch - i)) - 1;
        __m512i all = and_of_eight(pattern, i, bytes);
        if (!store)
            all = _mm512_and_si512(all, _mm512_maskz_loadu_epi8(bytes, out + i));
        _mm512_mask_storeu_epi8(out + i, bytes, all);
    }
}

#undef ZERKA_AVX512

}  // namespace zerka::internal

#endif
