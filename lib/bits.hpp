// The library's loops over table words: counting set bits, finding the n-th
// set bit, and walking the numbers of the set bits into a buffer; in a
// portable version and on x86-64 one with POPCNT, chosen once when the
// library is loaded.
#pragma once

#include "process/tuning.hpp"
#include "table/cpu.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zerka::internal {

#if defined(__GNUC__)
#define ZERKA_BITS_INLINE inline __attribute__((always_inline))
#else
#define ZERKA_BITS_INLINE inline
#endif

// The set bits of words[0 ... count - 1], two words a load where it can.
ZERKA_BITS_INLINE std::uint32_t count_bits_inline(const std::uint32_t* words, std::uint32_t count)
{
    std::uint64_t total = 0;
    std::uint32_t i = 0;
    for (; i + 2 <= count; i += 2) {
        std::uint64_t pair;
        std::memcpy(&pair, words + i, sizeof pair);
        total += static_cast<std::uint64_t>(__builtin_popcountll(pair));
    }
    if (i < count)
        total += static_cast<std::uint64_t>(__builtin_popcount(words[i]));
    return static_cast<std::uint32_t>(total);
}

// Writes the set bits of each of `sections` sections of `section_words` words
// from `words` to counts[0 ... sections - 1], the last section holding the
// `count` words' rest.
ZERKA_BITS_INLINE void count_sections_inline(const std::uint32_t* words, std::uint32_t count,
                                             std::uint32_t section_words, std::uint32_t* counts)
{
    for (std::uint32_t at = 0, b = 0; at < count; at += section_words, ++b)
        counts[b] =
            count_bits_inline(words + at, count - at < section_words ? count - at : section_words);
}

// Numbers a walk writes from two words without a test, as many as a pair of
// words near LIMIT mostly holds (128 numbers, about 6 primes): the loop's
// exit is then predicted, where a test a number mispredicts once a word.
// The places past a pair's numbers are written and then overwritten.
constexpr std::uint32_t WALK_BITS_WITHOUT_TEST = 8;

// The number of trailing zeros of `bits`, or 63 for 0: defined for every
// value, so the steps past the last set bit need no test.
ZERKA_BITS_INLINE std::uint32_t trailing_zeros(std::uint64_t bits)
{
    return static_cast<std::uint32_t>(__builtin_ctzll(bits | 1ull << 63));
}

// The bits of a word for the numbers 64i ... 64i + r, r = 0 ... 63.
inline std::uint32_t bits_up_to(std::uint32_t r)
{
    const std::uint32_t bits = (r + 1) >> 1;
    return bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
}

// The bits of a word for the numbers from 64i + r on, r = 0 ... 63.
inline std::uint32_t bits_from(std::uint32_t r)
{
    return 0xFFFFFFFFu << (r >> 1);
}

// The count before word w, w <= word_count, from an index of running counts
// `before` (one a section of INDEX_SECTION_WORDS words, the last one the
// total) and count_words(first, count), the count of `count` words from
// word `first`, taken from the nearer end of w's section: at most half a
// section's words.
template <typename Count>
ZERKA_BITS_INLINE std::uint32_t count_before_word(const std::uint32_t* before,
                                                  std::uint32_t word_count, std::uint32_t w,
                                                  Count count_words)
{
    const std::uint32_t section = w / INDEX_SECTION_WORDS;
    const std::uint32_t start = section * INDEX_SECTION_WORDS;
    std::uint32_t end = start + INDEX_SECTION_WORDS;
    if (end > word_count)
        end = word_count;
    if (w - start <= end - w)
        return before[section] + count_words(start, w - start);
    return before[section + 1] - count_words(w, end - w);
}

// Writes to out[given ...] the numbers of the set bits of words w ... last
// in ascending order, word(i) giving word i, word w's bits being `bits`
// (masked already) and the last word's masked with `last_mask`, until
// `capacity` is reached. Returns the count in out; `resume` is where a walk
// goes on, or 0 when the words are done.
template <typename Word>
ZERKA_BITS_INLINE std::size_t walk_words(Word word, std::uint32_t w, std::uint32_t last,
                                         std::uint32_t bits, std::uint32_t last_mask,
                                         std::uint32_t* out, std::size_t given,
                                         std::size_t capacity, std::uint32_t& resume)
{
    resume = 0;
    for (;;) {
        const std::uint32_t base = 64 * w + 1;
        if (capacity - given >= 64 + WALK_BITS_WITHOUT_TEST) {
            // Words w and w + 1 at once: bit k of the pair stands for base + 2k.
            std::uint64_t pair = bits;
            if (w < last)
                pair |= std::uint64_t{w + 1 == last ? word(w + 1) & last_mask : word(w + 1)} << 32;
            std::uint32_t* at = out + given;
            given += static_cast<std::size_t>(__builtin_popcountll(pair));
            for (std::uint32_t step = 0; step < WALK_BITS_WITHOUT_TEST; ++step, pair &= pair - 1)
                at[step] = base + 2 * trailing_zeros(pair);
            for (at += WALK_BITS_WITHOUT_TEST; pair != 0; pair &= pair - 1)
                *at++ = base + 2 * trailing_zeros(pair);
            w += 2;
        } else {
            for (; bits != 0; bits &= bits - 1) {
                if (given == capacity) {
                    resume = out[given - 1] + 1;
                    return given;
                }
                out[given++] = base + 2 * trailing_zeros(bits);
            }
            w += 1;
        }
        if (w > last)
            return given;
        bits = w == last ? word(w) & last_mask : word(w);
    }
}

// The walk of the set bits of table words w ... last.
ZERKA_BITS_INLINE std::size_t walk_inline(const std::uint32_t* words, std::uint32_t w,
                                          std::uint32_t last, std::uint32_t bits,
                                          std::uint32_t last_mask, std::uint32_t* out,
                                          std::size_t given, std::size_t capacity,
                                          std::uint32_t& resume)
{
    return walk_words([words](std::uint32_t i) { return words[i]; }, w, last, bits, last_mask, out,
                      given, capacity, resume);
}

std::uint32_t count_bits_portable(const std::uint32_t* words, std::uint32_t count);
void count_sections_portable(const std::uint32_t* words, std::uint32_t count,
                             std::uint32_t section_words, std::uint32_t* counts);
std::size_t walk_portable(const std::uint32_t* words, std::uint32_t w, std::uint32_t last,
                          std::uint32_t bits, std::uint32_t last_mask, std::uint32_t* out,
                          std::size_t given, std::size_t capacity, std::uint32_t& resume);
#if defined(ZERKA_X86_64_VERSIONS)
std::size_t walk_popcnt(const std::uint32_t* words, std::uint32_t w, std::uint32_t last,
                        std::uint32_t bits, std::uint32_t last_mask, std::uint32_t* out,
                        std::size_t given, std::size_t capacity, std::uint32_t& resume);
std::uint32_t count_bits_popcnt(const std::uint32_t* words, std::uint32_t count);
void count_sections_popcnt(const std::uint32_t* words, std::uint32_t count,
                           std::uint32_t section_words, std::uint32_t* counts);
#endif

// The versions chosen for this processor.
extern std::uint32_t (*const count_bits)(const std::uint32_t* words, std::uint32_t count);
extern void (*const count_sections)(const std::uint32_t* words, std::uint32_t count,
                                    std::uint32_t section_words, std::uint32_t* counts);
extern std::size_t (*const walk)(const std::uint32_t* words, std::uint32_t w, std::uint32_t last,
                                 std::uint32_t bits, std::uint32_t last_mask, std::uint32_t* out,
                                 std::size_t given, std::size_t capacity, std::uint32_t& resume);

// The bit number of the rank-th set bit (1 = the lowest) of `bits`, which
// has at least `rank` set bits.
inline std::uint32_t nth_set_bit(std::uint32_t bits, std::uint32_t rank)
{
    for (; rank > 1; --rank)
        bits &= bits - 1;
    return static_cast<std::uint32_t>(__builtin_ctz(bits));
}

}  // namespace zerka::internal
