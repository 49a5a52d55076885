// SPDX-License-Identifier: BSD-2-Clause
// The mod-30 sieve: the dense form in which generation sieves and holds the
// table until the file is written.
//
// Byte k holds the 8 numbers 30k + 1, 7, 11, 13, 17, 19, 23, 29 that are
// prime to 30, bit j for RESIDUES[j]: 30 numbers a byte where a table word
// holds 64, so the sieve for LIMIT holds 136,666,669 bytes instead of the
// table's 256,250,004. The multiples of 2, 3 and 5 have no bits; 3 and 5
// are put back when the table words are made.
#pragma once

#include "table/layout.hpp"

#include <cstdint>
#include <cstring>

namespace zerka::internal {

constexpr std::uint32_t RESIDUES[8] = {1, 7, 11, 13, 17, 19, 23, 29};

// The index of the residue r (prime to 30) in RESIDUES.
constexpr std::uint32_t residue_index(std::uint32_t r)
{
    std::uint32_t j = 0;
    while (RESIDUES[j] != r)
        ++j;
    return j;
}

// Whether n is prime, by trial division: for the tables made at build time.
constexpr bool is_prime(std::uint32_t n)
{
    if (n < 2)
        return false;
    for (std::uint32_t d = 2; d * d <= n; ++d)
        if (n % d == 0)
            return false;
    return true;
}

// A group of mod-30 bytes and the table words it expands to cover the same
// numbers: 32 bytes are 960 numbers, 15 table words. The sieve is made and
// expanded in whole groups.
constexpr std::uint32_t MOD30_GROUP_BYTES = 32;
constexpr std::uint32_t GROUP_WORDS = MOD30_GROUP_BYTES * 30 / 64;
static_assert(GROUP_WORDS * 64 == MOD30_GROUP_BYTES * 30, "a group is whole table words");

// The bytes that cover every number up to `top`: bytes 0 ... top / 30,
// rounded up to whole groups.
constexpr std::uint32_t mod30_bytes_for(std::uint32_t top)
{
    return (top / 30 / MOD30_GROUP_BYTES + 1) * MOD30_GROUP_BYTES;
}

// The bit of RESIDUES[j]'s number in its byte's 15-bit field of table bits:
// byte k's numbers 30k + r are table bits 15k + (r - 1) / 2.
constexpr std::uint32_t table_place(std::uint32_t j)
{
    return (RESIDUES[j] - 1) / 2;
}

// The 8 mod-30 bytes from `bytes` as one 64-bit value, byte i in bits
// 8i ... 8i + 7, on any host: bit 8i + j then stands for RESIDUES[j] of
// byte i.
inline std::uint64_t load_mod30_bytes(const std::uint8_t* bytes)
{
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    return HOST_IS_LITTLE_ENDIAN ? value : __builtin_bswap64(value);
}

}  // namespace zerka::internal
