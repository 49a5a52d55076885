// SPDX-License-Identifier: BSD-2-Clause
// The library's loops over table words: counting set bits, finding the n-th
// set bit, and walking the numbers of the set bits into a buffer, of the
// words themselves or of the first members of prime k-tuplets that they
// hold; in a portable version and on x86-64 one with POPCNT, chosen once,
// on the first use.
#pragma once

#include "lib/tuning.hpp"
#include "process/cpu.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zerka::internal {

#if defined(__GNUC__)
#define ZERKA_BITS_INLINE inline __attribute__((always_inline))
#define ZERKA_BITS_LAMBDA __attribute__((always_inline))
#else
#define ZERKA_BITS_INLINE inline
#define ZERKA_BITS_LAMBDA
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

// The patterns of the prime k-tuplets, k = 1 ... 6: the offsets of the
// members from the first, p, all even and at most 16. The number p + d lies
// d / 2 bits above p's, at most 8: within the word after p's.
struct tuplet_kind {
    std::uint32_t patterns;  // 1 or 2
    std::uint32_t members;   // k
    std::uint32_t offsets[2][6];
};
constexpr tuplet_kind TUPLETS[] = {
    {0, 0, {}},
    {1, 1, {{0}}},
    {1, 2, {{0, 2}}},
    {2, 3, {{0, 2, 6}, {0, 4, 6}}},
    {1, 4, {{0, 2, 6, 8}}},
    {2, 5, {{0, 2, 6, 8, 12}, {0, 4, 6, 10, 12}}},
    {1, 6, {{0, 4, 6, 10, 12, 16}}},
};

// The offset of a k-tuplet's last member from its first: every pattern of
// a k spans the same.
constexpr std::uint32_t tuplet_span(int k)
{
    return TUPLETS[k].offsets[0][TUPLETS[k].members - 1];
}

// Bit b of the result: whether the number of bit b of `low` (64 bits, two
// words) is the first member of a tuplet of `kind` whose members are all
// set bits of `low` and of the 64-bit `high` above it. The AND of the bits
// shifted down by each member's offset, ORed over the patterns; with a
// constant kind the loops unroll into a few shifts and ANDs.
ZERKA_BITS_INLINE std::uint64_t tuplet_firsts(const tuplet_kind& kind, std::uint64_t low,
                                              std::uint64_t high)
{
    std::uint64_t any = 0;
    for (std::uint32_t p = 0; p < kind.patterns; ++p) {
        std::uint64_t all = low;
        for (std::uint32_t m = 1; m < kind.members; ++m) {
            const std::uint32_t shift = kind.offsets[p][m] / 2;  // 1 ... 8
            all &= low >> shift | high << (64 - shift);
        }
        any |= all;
    }
    return any;
}

// The first members of the tuplets of `kind` in word i of words[0 ...
// word_count - 1], as the bits of a word; the words past the table hold no
// bit.
ZERKA_BITS_INLINE std::uint32_t tuplet_word(const tuplet_kind& kind, const std::uint32_t* words,
                                            std::uint32_t word_count, std::uint32_t i)
{
    const std::uint64_t next = i + 1 < word_count ? words[i + 1] : 0;
    return static_cast<std::uint32_t>(tuplet_firsts(kind, words[i] | next << 32, 0));
}

// The set bits of the tuplet words first ... first + count - 1 of `kind`:
// two words a step while a third follows them in the table.
ZERKA_BITS_INLINE std::uint32_t count_tuplet_words(const tuplet_kind& kind,
                                                   const std::uint32_t* words,
                                                   std::uint32_t word_count, std::uint32_t first,
                                                   std::uint32_t count)
{
    const std::uint32_t end = first + count;
    std::uint64_t total = 0;
    std::uint32_t i = first;
    for (; i + 2 <= end && i + 2 < word_count; i += 2) {
        const std::uint64_t low = words[i] | std::uint64_t{words[i + 1]} << 32;
        total += static_cast<std::uint64_t>(
            __builtin_popcountll(tuplet_firsts(kind, low, words[i + 2])));
    }
    for (; i < end; ++i)
        total +=
            static_cast<std::uint64_t>(__builtin_popcount(tuplet_word(kind, words, word_count, i)));
    return static_cast<std::uint32_t>(total);
}

// loop(kind) for the tuplets of k, 2 ... 6, with the kind a constant in each
// case: the loop made for each k, its patterns unrolled.
template <typename Loop> ZERKA_BITS_INLINE auto for_tuplets_of(int k, Loop loop)
{
    switch (k) {
    case 2:
        return loop(TUPLETS[2]);
    case 3:
        return loop(TUPLETS[3]);
    case 4:
        return loop(TUPLETS[4]);
    case 5:
        return loop(TUPLETS[5]);
    default:
        return loop(TUPLETS[6]);
    }
}

// The set bits of the tuplet words of k, 2 ... 6, first ... first + count - 1.
ZERKA_BITS_INLINE std::uint32_t count_tuplets_inline(int k, const std::uint32_t* words,
                                                     std::uint32_t word_count, std::uint32_t first,
                                                     std::uint32_t count)
{
    return for_tuplets_of(k, [=](const tuplet_kind& kind) ZERKA_BITS_LAMBDA {
        return count_tuplet_words(kind, words, word_count, first, count);
    });
}

// The walk of the tuplet words of k, 2 ... 6, w ... last.
ZERKA_BITS_INLINE std::size_t walk_tuplets_inline(int k, const std::uint32_t* words,
                                                  std::uint32_t word_count, std::uint32_t w,
                                                  std::uint32_t last, std::uint32_t bits,
                                                  std::uint32_t last_mask, std::uint32_t* out,
                                                  std::size_t capacity, std::uint32_t& resume)
{
    return for_tuplets_of(k, [&](const tuplet_kind& kind) ZERKA_BITS_LAMBDA {
        return walk_words([&kind, words, word_count](std::uint32_t i)
                              ZERKA_BITS_LAMBDA { return tuplet_word(kind, words, word_count, i); },
                          w, last, bits, last_mask, out, 0, capacity, resume);
    });
}

// The tuplets' loops of every version: count_tuplets_inline and
// walk_tuplets_inline.
using tuplet_counting = std::uint32_t(int k, const std::uint32_t* words, std::uint32_t word_count,
                                      std::uint32_t first, std::uint32_t count);
using tuplet_walking = std::size_t(int k, const std::uint32_t* words, std::uint32_t word_count,
                                   std::uint32_t w, std::uint32_t last, std::uint32_t bits,
                                   std::uint32_t last_mask, std::uint32_t* out,
                                   std::size_t capacity, std::uint32_t& resume);

std::uint32_t count_bits_portable(const std::uint32_t* words, std::uint32_t count);
void count_sections_portable(const std::uint32_t* words, std::uint32_t count,
                             std::uint32_t section_words, std::uint32_t* counts);
std::size_t walk_portable(const std::uint32_t* words, std::uint32_t w, std::uint32_t last,
                          std::uint32_t bits, std::uint32_t last_mask, std::uint32_t* out,
                          std::size_t given, std::size_t capacity, std::uint32_t& resume);
tuplet_counting count_tuplets_portable;
tuplet_walking walk_tuplets_portable;
#if defined(ZERKA_X86_64_VERSIONS)
std::size_t walk_popcnt(const std::uint32_t* words, std::uint32_t w, std::uint32_t last,
                        std::uint32_t bits, std::uint32_t last_mask, std::uint32_t* out,
                        std::size_t given, std::size_t capacity, std::uint32_t& resume);
std::uint32_t count_bits_popcnt(const std::uint32_t* words, std::uint32_t count);
void count_sections_popcnt(const std::uint32_t* words, std::uint32_t count,
                           std::uint32_t section_words, std::uint32_t* counts);
tuplet_counting count_tuplets_popcnt;
tuplet_walking walk_tuplets_popcnt;
#endif

// The library's loops of one compiled version, chosen together.
struct library_loops {
    std::uint32_t (*count_bits)(const std::uint32_t* words, std::uint32_t count);
    void (*count_sections)(const std::uint32_t* words, std::uint32_t count,
                           std::uint32_t section_words, std::uint32_t* counts);
    std::size_t (*walk)(const std::uint32_t* words, std::uint32_t w, std::uint32_t last,
                        std::uint32_t bits, std::uint32_t last_mask, std::uint32_t* out,
                        std::size_t given, std::size_t capacity, std::uint32_t& resume);
    tuplet_counting* count_tuplets;
    tuplet_walking* walk_tuplets;
};
using library_version = cpu_version<library_loops>;

// Every version built, the fastest first; the last, the portable one, runs
// on every processor of the target.
inline constexpr library_version LIBRARY_VERSIONS[] = {
#if defined(ZERKA_X86_64_VERSIONS)
    {"popcnt",
     cpu_level::popcnt_bmi,
     &cpu_has_popcnt_bmi,
     {&count_bits_popcnt, &count_sections_popcnt, &walk_popcnt, &count_tuplets_popcnt,
      &walk_tuplets_popcnt}},
#endif
    {"portable",
     cpu_level::portable,
     nullptr,
     {&count_bits_portable, &count_sections_portable, &walk_portable, &count_tuplets_portable,
      &walk_tuplets_portable}},
};

// The version chosen for this processor, on the first use.
inline const library_loops& chosen_library_loops()
{
    static const library_loops& chosen = choose_version(LIBRARY_VERSIONS).loops;
    return chosen;
}

// The chosen version's loops, by their own names.
inline std::uint32_t count_bits(const std::uint32_t* words, std::uint32_t count)
{
    return chosen_library_loops().count_bits(words, count);
}
inline void count_sections(const std::uint32_t* words, std::uint32_t count,
                           std::uint32_t section_words, std::uint32_t* counts)
{
    chosen_library_loops().count_sections(words, count, section_words, counts);
}
inline std::size_t walk(const std::uint32_t* words, std::uint32_t w, std::uint32_t last,
                        std::uint32_t bits, std::uint32_t last_mask, std::uint32_t* out,
                        std::size_t given, std::size_t capacity, std::uint32_t& resume)
{
    return chosen_library_loops().walk(words, w, last, bits, last_mask, out, given, capacity,
                                       resume);
}
inline std::uint32_t count_tuplets(int k, const std::uint32_t* words, std::uint32_t word_count,
                                   std::uint32_t first, std::uint32_t count)
{
    return chosen_library_loops().count_tuplets(k, words, word_count, first, count);
}
inline std::size_t walk_tuplets(int k, const std::uint32_t* words, std::uint32_t word_count,
                                std::uint32_t w, std::uint32_t last, std::uint32_t bits,
                                std::uint32_t last_mask, std::uint32_t* out, std::size_t capacity,
                                std::uint32_t& resume)
{
    return chosen_library_loops().walk_tuplets(k, words, word_count, w, last, bits, last_mask, out,
                                               capacity, resume);
}

// The bit number of the rank-th set bit (1 = the lowest) of `bits`, which
// has at least `rank` set bits.
inline std::uint32_t nth_set_bit(std::uint32_t bits, std::uint32_t rank)
{
    for (; rank > 1; --rank)
        bits &= bits - 1;
    return static_cast<std::uint32_t>(__builtin_ctz(bits));
}

}  // namespace zerka::internal
