// SPDX-License-Identifier: BSD-2-Clause
// The presieve's inner loop with AVX-512 (x86-64, chosen at start): 64 bytes
// of each pattern a step, the last step's bytes masked.
#include "table/generate/presieve.hpp"

#if defined(ZERKA_X86_64_VERSIONS)

#include <immintrin.h>

namespace zerka::internal {

__attribute__((target("avx512f,avx512bw,avx512vl"))) void
and_patterns_avx512(std::uint8_t* out, const std::uint8_t* const* in, std::uint32_t stretch,
                    bool store)
{
    for (std::uint32_t i = 0; i < stretch; i += 64) {
        const std::uint32_t left = stretch - i;
        const __mmask64 bytes = left >= 64 ? ~__mmask64{0} : (__mmask64{1} << left) - 1;
        __m512i all = _mm512_maskz_loadu_epi8(bytes, in[0] + i);
        for (std::uint32_t k = 1; k < 8; ++k)
            all = _mm512_and_si512(all, _mm512_maskz_loadu_epi8(bytes, in[k] + i));
        if (!store)
            all = _mm512_and_si512(all, _mm512_maskz_loadu_epi8(bytes, out + i));
        _mm512_mask_storeu_epi8(out + i, bytes, all);
    }
}

}  // namespace zerka::internal

#endif
