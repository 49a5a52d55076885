// The listing's inner loops, two table words (128 numbers) at a step: the
// lowest set bit is found and cleared GATHER_STEPS times without a test,
// which covers most steps, GATHER_STEPS times more when the step holds
// more, and a loop takes any rest. Numbers are either gathered for the
// column formatter or, one per line, written as text straight away. The
// same source is compiled portably and, on x86-64, for the processors with
// POPCNT and BMI1, chosen at run time.
#pragma once

#include "table/bitmap.hpp"
#include "table/tuning.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Each compiled version must get its own copy of every loop, compiled for
// its instructions, never a call to one shared copy.
#define ZERKA_STEP_INLINE inline __attribute__((always_inline))

// ---- Text ----------------------------------------------------------------
//
// Each number of 10^4 and more is written as its high part, n / 10^4 (at
// most 410,000, kept as text while the numbers stay in its block of 10^4),
// and four low digits from a table. The stores are wider than the text they
// carry; the output space takes the bytes a store writes past a number's
// end.

// "dddd\n" for 0 ... 9999, padded to 8 bytes, and a row of nothing for
// the one place past the block that a step may look up and never keep.
struct digit_table {
    char text[10001][8];
};

constexpr digit_table make_digit_table()
{
    digit_table t{};
    for (int n = 0; n < 10000; ++n) {
        t.text[n][0] = static_cast<char>('0' + n / 1000);
        t.text[n][1] = static_cast<char>('0' + n / 100 % 10);
        t.text[n][2] = static_cast<char>('0' + n / 10 % 10);
        t.text[n][3] = static_cast<char>('0' + n % 10);
        t.text[n][4] = '\n';
    }
    return t;
}
inline constexpr digit_table DIGITS = make_digit_table();

// The text of one block of 10^4 numbers; a block of none (end 0) before the
// first number of 10^4 or more.
struct block_text {
    std::uint32_t base = 0;   // 10^4 times the high part
    std::uint32_t end = 0;    // where the next block starts
    std::uint64_t plain = 0;  // the high part's digits, as 8 bytes
    std::uint32_t plain_length = 0;
    std::uint64_t field = 0;  // " " and the high part right-aligned in six
};

// The block of n, which is at least 10^4.
block_text text_of_block(std::uint32_t n);

// A listing's state between steps.
struct listing_state {
    block_text block;
    std::int32_t cols = 0;    // 0: one number per line
    std::int32_t column = 0;  // numbers on the current row
};

// Writes ascending numbers[0 .. count) at out as "%u\n" each, moving the
// block of `state` along, and returns the end: the way for steps that the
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
// standing for base + 2k, and returns how many. GATHER_STEPS places, or
// twice as many, are stored whatever the count; those past it hold nothing
// of use.
template <std::uint32_t (*TRAILING_ZEROS)(std::uint64_t)>
ZERKA_STEP_INLINE std::uint32_t gather_step(std::uint32_t* numbers, std::uint64_t bits,
                                            std::uint32_t base)
{
    const auto count = set_bits(bits);
    for (std::uint32_t k = 0; k < GATHER_STEPS; ++k) {
        numbers[k] = base + 2u * TRAILING_ZEROS(bits);
        bits &= bits - 1;
    }
    if (count > GATHER_STEPS) {
        for (std::uint32_t k = GATHER_STEPS; k < 2 * GATHER_STEPS; ++k) {
            numbers[k] = base + 2u * TRAILING_ZEROS(bits);
            bits &= bits - 1;
        }
        for (std::uint32_t k = 2 * GATHER_STEPS; bits != 0; ++k) {
            numbers[k] = base + 2u * TRAILING_ZEROS(bits);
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
    return 32 * count + 2 * GATHER_STEPS;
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

// ---- One number per line -------------------------------------------------

// Text bytes that writing `count` words one number per line may store: 11
// a number, and what the stores of a step write past its numbers.
constexpr std::uint32_t plain_room(std::uint32_t count)
{
    return 11 * 32 * count + 11 * GATHER_STEPS + 16;
}

// Writes at out the step `bits` from `base`, all of whose numbers lie in
// `block`, whose high part has HIGH digits, and returns the end.
template <std::uint32_t (*TRAILING_ZEROS)(std::uint64_t), std::uint32_t HIGH>
ZERKA_STEP_INLINE char* put_plain_step(char* out, std::uint64_t bits, std::uint32_t base,
                                       const block_text& block)
{
    constexpr std::size_t length = HIGH + 5;
    // In locals, since every byte stored could alias the block.
    const std::uint64_t plain = block.plain;
    const std::uint32_t low_base = base - block.base;
    const std::uint32_t count = set_bits(bits);
    for (std::size_t k = 0; k < GATHER_STEPS; ++k) {
        std::memcpy(out + k * length, &plain, 8);
        std::memcpy(out + k * length + HIGH, DIGITS.text[low_base + 2u * TRAILING_ZEROS(bits)], 8);
        bits &= bits - 1;
    }
    for (char* at = out + GATHER_STEPS * length; bits != 0; bits &= bits - 1) {
        std::memcpy(at, &plain, 8);
        std::memcpy(at + HIGH, DIGITS.text[low_base + 2u * TRAILING_ZEROS(bits)], 8);
        at += length;
    }
    return out + std::size_t{count} * length;
}

// put_plain_step for a high part of `high` digits, HIGH ... 6: the length
// picks a loop in which every store's place is a constant from the step's
// start.
template <std::uint32_t (*TRAILING_ZEROS)(std::uint64_t), std::uint32_t HIGH>
ZERKA_STEP_INLINE char* put_plain_step_of(std::uint32_t high, char* out, std::uint64_t bits,
                                          std::uint32_t base, const block_text& block)
{
    if constexpr (HIGH < 6) {
        if (high != HIGH)
            return put_plain_step_of<TRAILING_ZEROS, HIGH + 1>(high, out, bits, base, block);
    }
    return put_plain_step<TRAILING_ZEROS, HIGH>(out, bits, base, block);
}

// Writes at out, as "%u\n" each, the numbers of the set bits of the `count`
// words from `words`, taken as gather_words_inline takes them, moving the
// block of `state` along, and returns the end; out has plain_room(count)
// bytes.
//
// A step whose 128 numbers all lie in the current block is written with no
// test per number: every number's text has the block's length, so its place
// follows from its rank, and the places past the step's count are stored
// too, then overwritten or left past the end. Other steps are gathered and
// written number by number.
template <std::uint32_t (*TRAILING_ZEROS)(std::uint64_t)>
ZERKA_STEP_INLINE char* put_plain_words_inline(const std::uint32_t* words, std::int32_t first,
                                               std::int32_t count, std::uint32_t first_mask,
                                               std::uint32_t last_mask, listing_state& state,
                                               char* out)
{
    std::uint32_t numbers[64 + 2 * GATHER_STEPS];
    for (std::int32_t i = 0; i < count; i += 2) {
        std::uint64_t bits = step_bits(words, i, count, first_mask, last_mask);
        const std::uint32_t base = number_at(first + i, 0);
        if (base >= state.block.end && base >= 10000)
            state.block = text_of_block(base);
        if (base + 128 > state.block.end) {
            out = put_plain_numbers(state, out, numbers,
                                    gather_step<TRAILING_ZEROS>(numbers, bits, base));
            continue;
        }
        out = put_plain_step_of<TRAILING_ZEROS, 1>(state.block.plain_length, out, bits, base,
                                                   state.block);
    }
    return out;
}

// ---- The compiled versions ---------------------------------------------

// The loops above, compiled for the baseline of the target.
std::uint32_t gather_words_portable(const std::uint32_t* words, std::int32_t first,
                                    std::int32_t count, std::uint32_t first_mask,
                                    std::uint32_t last_mask, std::uint32_t* numbers);
char* put_plain_words_portable(const std::uint32_t* words, std::int32_t first, std::int32_t count,
                               std::uint32_t first_mask, std::uint32_t last_mask,
                               listing_state& state, char* out);
#if defined(__x86_64__) && defined(__GNUC__)
#define ZERKA_HAVE_BMI_LISTING 1
// The loops above with the POPCNT and BMI1 instructions.
std::uint32_t gather_words_bmi(const std::uint32_t* words, std::int32_t first, std::int32_t count,
                               std::uint32_t first_mask, std::uint32_t last_mask,
                               std::uint32_t* numbers);
char* put_plain_words_bmi(const std::uint32_t* words, std::int32_t first, std::int32_t count,
                          std::uint32_t first_mask, std::uint32_t last_mask, listing_state& state,
                          char* out);
#endif
