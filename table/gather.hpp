// Gathering the numbers of set bits a byte at a time, from a table of bit
// positions: the portable version, and the table the vector versions share.
#pragma once

#include <cstdint>

// For each byte value: how many bits are set, and their bit numbers in
// ascending order, one byte each (unused places 0).
struct byte_bits_table {
    std::uint8_t count[256];
    std::uint8_t bit[256][8];
};

constexpr byte_bits_table make_byte_bits_table()
{
    byte_bits_table t{};
    for (int v = 0; v < 256; ++v)
        for (int b = 0; b < 8; ++b)
            if ((v >> b) & 1)
                t.bit[v][t.count[v]++] = static_cast<std::uint8_t>(b);
    return t;
}
inline constexpr byte_bits_table BYTE_BITS = make_byte_bits_table();

// Appends at numbers[at] the numbers of the set bits of the byte `value`,
// whose bit 0 stands for the odd number `base`, and returns the new count.
// All eight places from numbers[at] on are stored, without a test: the
// caller leaves room, and places past the count are overwritten later or
// never read.
inline std::uint32_t gather_byte_plain(std::uint32_t* numbers, std::uint32_t at,
                                       std::uint32_t value, std::uint32_t base)
{
    const std::uint8_t* bits = BYTE_BITS.bit[value];
    for (std::uint32_t k = 0; k < 8; ++k)
        numbers[at + k] = base + 2u * bits[k];
    return at + BYTE_BITS.count[value];
}
