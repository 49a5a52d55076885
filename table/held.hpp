// The held sieve: the dense form in which the sieve works and holds its
// result until the table file is written, and its expansion into table
// words.
//
// Byte k holds the 8 numbers 30k + 1, 7, 11, 13, 17, 19, 23, 29 that are
// prime to 30, bit j for RESIDUES[j]: 30 numbers a byte where a table word
// holds 64, so the sieve for LIMIT holds 136,666,669 bytes instead of the
// table's 256,250,004. The multiples of 2, 3 and 5 have no bits; 3 and 5
// are put back when the table words are made.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::uint32_t RESIDUES[8] = {1, 7, 11, 13, 17, 19, 23, 29};

// The held bytes that cover every number up to `top`: bytes 0 ... top / 30,
// rounded up to whole groups of HELD_GROUP_BYTES.
constexpr std::uint32_t HELD_GROUP_BYTES = 32;  // 960 numbers: 15 table words
constexpr std::uint32_t GROUP_WORDS = 15;
constexpr std::uint32_t held_bytes_for(std::uint32_t top)
{
    return (top / 30 / HELD_GROUP_BYTES + 1) * HELD_GROUP_BYTES;
}

// The bit of RESIDUES[j]'s number in its 15-bit field of table bits.
constexpr std::uint32_t table_place(std::uint32_t j)
{
    return (RESIDUES[j] - 1) / 2;
}

// Packs the eight 60-bit pieces of a group, each the table bits of four held
// bytes, into its 15 table words: the pieces stand at the bit offsets 60g of
// the group, so 64-bit word i holds the end of piece i and the start of
// piece i + 1.
inline void pack_pieces(const std::uint64_t* piece, std::uint32_t* out)
{
    for (std::size_t i = 0; i < 7; ++i) {
        const std::uint64_t bits = piece[i] >> (4 * i) | piece[i + 1] << (60 - 4 * i);
        out[2 * i] = static_cast<std::uint32_t>(bits);
        out[2 * i + 1] = static_cast<std::uint32_t>(bits >> 32);
    }
    out[14] = static_cast<std::uint32_t>(piece[7] >> 28);
}

// The index of the residue r (prime to 30) in RESIDUES.
constexpr std::uint32_t residue_index(std::uint32_t r)
{
    std::uint32_t j = 0;
    while (RESIDUES[j] != r)
        ++j;
    return j;
}

// Writes table words first_word ... first_word + count - 1, in host order,
// from the held sieve. first_word is a multiple of GROUP_WORDS; the held
// bytes of every group the words touch must be there.
void expand_words(const std::uint8_t* held, std::uint32_t first_word, std::uint32_t count,
                  std::uint32_t* out);

// The ways to expand `groups` whole groups of held bytes into table words:
// the portable one, and on x86-64 one with BMI2's pdep. expand_words uses
// the fastest the processor has.
void expand_groups_portable(const std::uint8_t* held, std::uint32_t groups, std::uint32_t* out);
#if defined(__x86_64__) && defined(__GNUC__)
#define ZERKA_HAVE_BMI2_EXPANSION 1
void expand_groups_bmi2(const std::uint8_t* held, std::uint32_t groups, std::uint32_t* out);
#endif
