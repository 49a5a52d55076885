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
