// SPDX-License-Identifier: BSD-2-Clause
// The mod-30 wheel's constant tables: for a prime p = 30a + r and the
// multiples p*q with q prime to 30, where each multiple lies in the mod-30
// sieve and how far the next one is. The crossing of generation and the
// range sieve's crossing of larger primes both step by them.
#pragma once

#include "table/generate/mod30.hpp"
#include "table/layout.hpp"

#include <cstdint>

namespace zerka::internal {

// Gaps between the consecutive residues prime to 30, 1 -> 7 -> ... -> 31.
constexpr std::uint32_t GAP[8] = {6, 4, 2, 4, 2, 4, 6, 2};

// For class R (r = RESIDUES[R]) and wheel place j: the mask that clears the
// bit of the multiple p*q with q = RESIDUES[j] (mod 30), and the carry of the
// step to the next place: from p*q to p*(q + GAP[j]) the byte advances by
// a * GAP[j] + carry.
struct wheel_table {
    std::uint8_t clear[8][8];
    std::uint8_t carry[8][8];
};

constexpr wheel_table make_wheel_table()
{
    wheel_table t{};
    for (std::uint32_t c = 0; c < 8; ++c)
        for (std::uint32_t j = 0; j < 8; ++j) {
            const std::uint32_t r = RESIDUES[c];
            const std::uint32_t rest = r * RESIDUES[j] % 30;
            t.clear[c][j] = static_cast<std::uint8_t>(clear_mask[residue_index(rest)]);
            t.carry[c][j] = static_cast<std::uint8_t>((rest + r * GAP[j]) / 30);
        }
    return t;
}
inline constexpr wheel_table WHEEL = make_wheel_table();

// By p mod 30: the class of p (unused places for residues not prime to 30).
struct class_table {
    std::uint8_t of[30];
};
constexpr class_table make_class_table()
{
    class_table t{};
    for (std::uint32_t c = 0; c < 8; ++c)
        t.of[RESIDUES[c]] = static_cast<std::uint8_t>(c);
    return t;
}
inline constexpr class_table CLASS = make_class_table();

}  // namespace zerka::internal
