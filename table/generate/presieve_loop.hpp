// SPDX-License-Identifier: BSD-2-Clause
// The presieve's inner loop, compiled once for each version: the pointers
// are declared unaliased so that the loops become the widest vector code
// the version's instructions allow.
#pragma once

#include <cstdint>

namespace zerka::internal {

inline __attribute__((always_inline)) void and_patterns_inline(std::uint8_t* __restrict out,
                                                               const std::uint8_t* const* in,
                                                               std::uint32_t stretch, bool store)
{
    const std::uint8_t* __restrict a = in[0];
    const std::uint8_t* __restrict b = in[1];
    const std::uint8_t* __restrict c = in[2];
    const std::uint8_t* __restrict d = in[3];
    const std::uint8_t* __restrict e = in[4];
    const std::uint8_t* __restrict f = in[5];
    const std::uint8_t* __restrict g = in[6];
    const std::uint8_t* __restrict h = in[7];
    if (store)
        for (std::uint32_t i = 0; i < stretch; ++i)
            out[i] = a[i] & b[i] & c[i] & d[i] & e[i] & f[i] & g[i] & h[i];
    else
        for (std::uint32_t i = 0; i < stretch; ++i)
            out[i] &= a[i] & b[i] & c[i] & d[i] & e[i] & f[i] & g[i] & h[i];
}

}  // namespace zerka::internal
