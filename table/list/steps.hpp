// SPDX-License-Identifier: BSD-2-Clause
// The listing's inner loops, two table words (128 numbers) at a step: the
// lowest set bit is found and cleared BITS_WITHOUT_TEST times without a test,
// which covers most steps, BITS_WITHOUT_TEST times more when the step holds
// more, and a loop takes any rest. Numbers are either gathered for the
// column formatter or, one per line, written as text straight away. The
// same source is compiled once for each version in versions.hpp.
#pragma once

#include "table/layout.hpp"
#include "table/list/digits.hpp"
#include "table/list/tuning.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zerka::internal {

// Each compiled version must get its own copy of every loop, compiled for
// its instructions, never a call to one shared copy.
#define ZERKA_STEP_INLINE inline __attribute__((always_inline))

// A listing's state between steps.
struct listing_state {
    high_part_text high_part;
    std::int32_t cols = 0;    // 0: one number per line
    std::int32_t column = 0;  // numbers on the current row
};

// Writes ascending numbers[0 .. count) at out as "%u\n" each, moving the
// high part of `state` along, and returns the end: the writer for steps that the
// loop below does not take.
char* put_plain_numbers(listing_state& state, char* out, const std::uint32_t* numbers,
                        std::uint32_t count);

// ---- Bits ----------------------------------------------------------------

// The loops below take the count of trailing zeros as TRAILING_ZEROS, which
// may give any value up to 64 for 0: each compiled version has its own.
//
// The number of trailing zeros of `bits`, or 63 when `bits` is 0: the top
// bit, which changes no other count, keeps it defined without a test.
ZERKA_STEP_INLINE std::uint32_t trailing_zeros_portable(std::uint64_t bits)
{
    return static_cast<std::uint32_t>(__builtin_ctzll(bits | 1ull << 63));
}

// The number of set bits of `bits`, summed in fields of 2, 4 and 8 bits;
// the compiler makes it one instruction where the target has one.
ZERKA_STEP_INLINE std::uint32_t set_bits(std::uint64_t bits)
{
    bits -= bits >> 1 & 0x5555555555555555u;
    bits = (bits & 0x3333333333333333u) + (bits >> 2 & 0x3333333333333333u);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<std::uint32_t>(bits * 0x0101010101010101u >> 56);
}

// Stores at numbers[0 ...] the numbers of the set bits of `bits`, bit k
// standing for first_number + 2k, and returns how many. BITS_WITHOUT_TEST places, or
// twice as many, are stored whatever the count; those past it hold nothing
// of use.
template <std::uint32_t (*TRAILING_ZEROS)(std::uint64_t)>
ZERKA_STEP_INLINE std::uint32_t gather_step(std::uint32_t* numbers, std::uint64_t bits,
                                            std::uint32_t first_number)
{
    const auto count = set_bits(bits);
    for (std::uint32_t k = 0; k < BITS_WITHOUT_TEST; ++k) {
        numbers[k] = first_number + 2u * TRAILING_ZEROS(bits);
        bits &= bits - 1;
    }
    if (count > BITS_WITHOUT_TEST) {
        for (std::uint32_t k = BITS_WITHOUT_TEST; k < 2 * BITS_WITHOUT_TEST; ++k) {
            numbers[k] = first_number + 2u * TRAILING_ZEROS(bits);
            bits &= bits - 1;
        }
        for (std::uint32_t k = 2 * BITS_WITHOUT_TEST; bits != 0; ++k) {
            numbers[k] = first_number + 2u * TRAILING_ZEROS(bits);
            bits &= bits - 1;
        }
    }
    return count;
}

// The bits of the step at words[i], i even: words i and i + 1 of the
// `count` from `words`, 0 past the last, with `first_mask` applied to the
// first word and `last_mask` to the last.
ZERKA_STEP_INLINE std::uint64_t step_bits(const std::uint32_t* words, std::int32_t i,
                                          std::int32_t count, std::uint32_t first_mask,
                                          std::uint32_t last_mask)
{
    std::uint32_t low = words[i];
    std::uint32_t high = i + 1 < count ? words[i + 1] : 0u;
    if (i == 0)
        low &= first_mask;
    if (i == count - 1)
        low &= last_mask;
    if (i + 1 == count - 1)
        high &= last_mask;
    return low | std::uint64_t{high} << 32;
}

// ---- Gathering -----------------------------------------------------------

// Room that gathering `count` words needs: at most 32 numbers a word, and
// the places the last step stores past its numbers.
constexpr std::uint32_t gather_room(std::uint32_t count)
{
    return 32 * count + 2 * BITS_WITHOUT_TEST;
}

// Stores at numbers[0 ...], ascending, the numbers of the set bits of the
// `count` words from `words` (host order), table words first ...
// first + count - 1, with `first_mask` applied to the first word and
// `last_mask` to the last, and returns how many. numbers has
// gather_room(count) places.
template <std::uint32_t (*TRAILING_ZEROS)(std::uint64_t)>
ZERKA_STEP_INLINE std::uint32_t gather_words_inline(const std::uint32_t* words, std::int32_t first,
                                                    std::int32_t count, std::uint32_t first_mask,
                                                    std::uint32_t last_mask, std::uint32_t* numbers)
{
    std::uint32_t gathered = 0;
    for (std::int32_t i = 0; i < count; i += 2)
        gathered += gather_step<TRAILING_ZEROS>(numbers + gathered,
                                                step_bits(words, i, count, first_mask, last_mask),
                                                number_at(first + i, 0));
    return gathered;
}

// The count of the set bits of the `count` words from `words`, with
// `first_mask` applied to the first and `last_mask` to the last.
ZERKA_STEP_INLINE std::uint32_t count_words_inline(const std::uint32_t* words, std::int32_t count,
                                                   std::uint32_t first_mask,
                                                   std::uint32_t last_mask)
{
    std::uint32_t total = 0;
    for (std::int32_t i = 0; i < count; i += 2)
        total += set_bits(step_bits(words, i, count, first_mask, last_mask));
    return total;
}

// ---- One number per line -------------------------------------------------

// Text bytes that writing `count` words one number per line may store: 11
// a number, and what the stores of a step write past its numbers.
constexpr std::uint32_t plain_room(std::uint32_t count)
{
    return 11 * 32 * count + 11 * BITS_WITHOUT_TEST + 16;
}

// Writes at out the step `bits` from `first_number`, all of whose numbers
// share `high_part`, of HIGH digits, and returns the end.
template <std::uint32_t (*TRAILING_ZEROS)(std::uint64_t), std::uint32_t HIGH>
ZERKA_STEP_INLINE char* put_plain_step(char* out, std::uint64_t bits, std::uint32_t first_number,
                                       const high_part_text& high_part)
{
    constexpr std::size_t length = HIGH + 5;
    // In locals, since every byte stored could alias the high part.
    const std::uint64_t digits = high_part.digits;
    const std::uint32_t low_first = first_number - high_part.start;
    const std::uint32_t count = set_bits(bits);
    for (std::size_t k = 0; k < BITS_WITHOUT_TEST; ++k) {
        std::memcpy(out + k * length, &digits, 8);
        std::memcpy(out + k * length + HIGH, DIGITS.text[low_first + 2u * TRAILING_ZEROS(bits)], 8);
        bits &= bits - 1;
    }
    for (char* at = out + BITS_WITHOUT_TEST * length; bits != 0; bits &= bits - 1) {
        std::memcpy(at, &digits, 8);
        std::memcpy(at + HIGH, DIGITS.text[low_first + 2u * TRAILING_ZEROS(bits)], 8);
        at += length;
    }
    return out + std::size_t{count} * length;
}

// put_plain_step for a high part of `digit_count` digits, HIGH ... 6: the length
// picks a loop in which every store's place is a constant from the step's
// start.
template <std::uint32_t (*TRAILING_ZEROS)(std::uint64_t), std::uint32_t HIGH>
ZERKA_STEP_INLINE char* put_plain_step_of(std::uint32_t digit_count, char* out, std::uint64_t bits,
                                          std::uint32_t first_number,
                                          const high_part_text& high_part)
{
    if constexpr (HIGH < 6) {
        if (digit_count != HIGH)
            return put_plain_step_of<TRAILING_ZEROS, HIGH + 1>(digit_count, out, bits, first_number,
                                                               high_part);
    }
    return put_plain_step<TRAILING_ZEROS, HIGH>(out, bits, first_number, high_part);
}

// Writes at out, as "%u\n" each, the numbers of the set bits of the `count`
// words from `words`, taken as gather_words_inline takes them, moving the
// high part of `state` along, and returns the end; out has plain_room(count)
// bytes.
//
// A step whose 128 numbers all share the current high part is written with no
// test per number: every number's text has the same length, so its place
// follows from its rank, and the places past the step's count are stored
// too, then overwritten or left past the end. Other steps are gathered and
// written number by number.
template <std::uint32_t (*TRAILING_ZEROS)(std::uint64_t)>
ZERKA_STEP_INLINE char* put_plain_words_inline(const std::uint32_t* words, std::int32_t first,
                                               std::int32_t count, std::uint32_t first_mask,
                                               std::uint32_t last_mask, listing_state& state,
                                               char* out)
{
    std::uint32_t numbers[64 + 2 * BITS_WITHOUT_TEST];
    for (std::int32_t i = 0; i < count; i += 2) {
        std::uint64_t bits = step_bits(words, i, count, first_mask, last_mask);
        const std::uint32_t first_number = number_at(first + i, 0);
        if (first_number >= state.high_part.end && first_number >= 10000)
            state.high_part = text_of_high_part(first_number);
        if (first_number + 128 > state.high_part.end) {
            out = put_plain_numbers(state, out, numbers,
                                    gather_step<TRAILING_ZEROS>(numbers, bits, first_number));
            continue;
        }
        out = put_plain_step_of<TRAILING_ZEROS, 1>(state.high_part.digit_count, out, bits,
                                                   first_number, state.high_part);
    }
    return out;
}

}  // namespace zerka::internal
