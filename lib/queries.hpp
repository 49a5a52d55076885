// SPDX-License-Identifier: BSD-2-Clause
// The searches of an open table's words that the questions about 64-bit
// numbers share with those about the table's own (lib/queries.cpp).
#pragma once

#include "lib/handle.hpp"

#include <cstdint>

namespace zerka::internal {

// The numbers a handle answers about by its bits, lowest ... covers: none
// without a handle, nor where a ranged open's range starts past the
// file's end.
struct held_range {
    bool any;
    std::uint64_t lowest;
    std::uint64_t covers;

    bool holds(std::uint64_t n) const { return any && n >= lowest && n <= covers; }
};

inline held_range held_by(const zerka_table* table)
{
    if (table == nullptr)
        return {false, 0, 0};
    return {lowest(*table) <= covers(*table), lowest(*table), covers(*table)};
}

// Whether the table says n is prime, lowest <= n <= covers: 2, and the odd
// numbers of its set bits.
inline bool table_says_prime(const zerka_table& t, std::uint32_t n)
{
    if ((n & 1) == 0)
        return n == 2;
    return ((t.words[n >> 6] >> ((n & 63) >> 1)) & 1) != 0;
}

// The least odd prime >= the odd m, lowest <= m <= covers, of the table's
// bits; false when there is none up to covers.
bool odd_prime_from(const zerka_table& t, std::uint32_t m, std::uint32_t& prime);

// The greatest odd prime <= the odd m, lowest <= m <= covers, of the
// table's bits; false when there is none down to lowest.
bool odd_prime_to(const zerka_table& t, std::uint32_t m, std::uint32_t& prime);

}  // namespace zerka::internal
