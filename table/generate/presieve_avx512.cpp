// SPDX-License-Identifier: BSD-2-Clause
// The presieve's inner loop with AVX-512 (x86-64, chosen at start): 64 bytes
// of each pattern a step.
#include "table/generate/presieve.hpp"

#if defined(ZERKA_X86_64_VERSIONS)

#include "table/generate/presieve_loop.hpp"

namespace zerka::internal {

__attribute__((target("avx512f,avx512bw,avx512vl,prefer-vector-width=512"))) void
and_patterns_avx512(std::uint8_t* out, const std::uint8_t* const* in, std::uint32_t stretch,
                    bool store)
{
    and_patterns_inline(out, in, stretch, store);
}

}  // namespace zerka::internal

#endif
