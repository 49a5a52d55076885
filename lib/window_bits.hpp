// SPDX-License-Identifier: BSD-2-Clause
// The library's loops over the range sieve's windows: counting, walking and
// finding the primes, or the first members of prime k-tuplets, that a
// window's mod-30 bytes hold (bit j of byte i for 30 * (base + i) +
// RESIDUES[j]), 8 bytes at a time; in a portable version and on x86-64 one
// with POPCNT and BMI1, chosen once, on the first use.
#pragma once

#include "lib/bits.hpp"
#include "table/generate/mod30.hpp"

#include <cstddef>
#include <cstdint>

namespace zerka::internal {

// A k-tuplet's first members in mod-30 bytes, as terms: a first member of
// residue RESIDUES[start] whose members lie at bits bit[m] of its byte, or
// of the next where next[m] is set. One term for each pattern and each
// residue that leaves every member prime to 30.
struct window_term {
    std::uint8_t start;
    std::uint8_t members;
    std::uint8_t bit[6];
    std::uint8_t next[6];
};
struct window_tuplets {
    std::uint32_t count;
    window_term term[8];
};

constexpr window_tuplets make_window_tuplets(int k)
{
    window_tuplets t{};
    const tuplet_kind& kind = TUPLETS[k];
    for (std::uint32_t p = 0; p < kind.patterns; ++p)
        for (std::uint32_t s = 0; s < 8; ++s) {
            window_term term{};
            term.start = static_cast<std::uint8_t>(s);
            term.members = static_cast<std::uint8_t>(kind.members);
            bool admissible = true;
            for (std::uint32_t m = 0; m < kind.members; ++m) {
                const std::uint32_t n = RESIDUES[s] + kind.offsets[p][m];
                const std::uint32_t r = n % 30;
                admissible = admissible && r % 2 != 0 && r % 3 != 0 && r % 5 != 0;
                if (admissible) {
                    term.bit[m] = static_cast<std::uint8_t>(residue_index(r));
                    term.next[m] = static_cast<std::uint8_t>(n / 30);
                }
            }
            if (admissible)
                t.term[t.count++] = term;
        }
    return t;
}
inline constexpr window_tuplets WINDOW_TUPLETS[] = {
    {},
    make_window_tuplets(1),
    make_window_tuplets(2),
    make_window_tuplets(3),
    make_window_tuplets(4),
    make_window_tuplets(5),
    make_window_tuplets(6),
};

// The bits of RESIDUES[bit] in every byte of 8.
constexpr std::uint64_t residue_lane(std::uint32_t bit)
{
    return 0x0101010101010101ull << bit;
}

// The first members of k-tuplets among 8 bytes `here`, the bytes after
// each being `next` (here's bytes 1 ... 7 and the following byte): each
// member's bit moved onto the first member's, within its byte. A shift
// within a byte brings nothing of a neighbour onto the first member's bit.
template <int K>
ZERKA_BITS_INLINE std::uint64_t window_firsts(std::uint64_t here, std::uint64_t next)
{
    if constexpr (K == 1) {
        (void)next;
        return here;
    } else {
        constexpr window_tuplets tuplets = WINDOW_TUPLETS[K];
        std::uint64_t any = 0;
        for (std::uint32_t t = 0; t < tuplets.count; ++t) {
            const window_term& term = tuplets.term[t];
            std::uint64_t all = residue_lane(term.start);
            for (std::uint32_t m = 0; m < term.members; ++m) {
                const std::uint64_t bits = term.next[m] != 0 ? next : here;
                all &= term.bit[m] >= term.start ? bits >> (term.bit[m] - term.start)
                                                 : bits << (term.start - term.bit[m]);
            }
            any |= all;
        }
        return any;
    }
}

// The first members of bytes i ... i + 7 of `bytes` (i = first, first + 8,
// ...), the 8 bytes after them read too; those of bytes `first` and `last`
// masked with first_mask and last_mask, and none past `last`.
template <int K>
ZERKA_BITS_INLINE std::uint64_t window_chunk(const std::uint8_t* bytes, std::uint32_t i,
                                             std::uint32_t first, std::uint32_t last,
                                             std::uint8_t first_mask, std::uint8_t last_mask)
{
    const std::uint64_t here = load_mod30_bytes(bytes + i);
    std::uint64_t next = 0;
    if constexpr (K != 1)
        next = here >> 8 | load_mod30_bytes(bytes + i + 8) << 56;
    std::uint64_t bits = window_firsts<K>(here, next);
    if (i == first)
        bits &= ~0xFFull | first_mask;
    if (last < i + 8) {
        const std::uint32_t at = 8 * (last - i);
        bits &= ~(0xFFull << at) | std::uint64_t{last_mask} << at;
        bits &= at == 56 ? ~0ull : (0x100ull << at) - 1;
    }
    return bits;
}

// The set bits of bytes first ... last (first <= last), masked as above.
template <int K>
ZERKA_BITS_INLINE std::uint64_t count_window_inline(const std::uint8_t* bytes, std::uint32_t first,
                                                    std::uint32_t last, std::uint8_t first_mask,
                                                    std::uint8_t last_mask)
{
    std::uint64_t total = 0;
    for (std::uint32_t i = first; i <= last; i += 8)
        total += static_cast<std::uint64_t>(
            __builtin_popcountll(window_chunk<K>(bytes, i, first, last, first_mask, last_mask)));
    return total;
}

// Writes to out[0 ...] the numbers of the set bits of bytes first ...
// last, masked as above, in ascending order, up to `capacity` of them
// (bytes[0] standing for the whole sieve's byte `base`). Returns the count.
template <int K>
ZERKA_BITS_INLINE std::size_t walk_window_inline(const std::uint8_t* bytes, std::uint64_t base,
                                                 std::uint32_t first, std::uint32_t last,
                                                 std::uint8_t first_mask, std::uint8_t last_mask,
                                                 std::uint64_t* out, std::size_t capacity)
{
    std::size_t given = 0;
    for (std::uint32_t i = first; i <= last && given < capacity; i += 8) {
        std::uint64_t bits = window_chunk<K>(bytes, i, first, last, first_mask, last_mask);
        const std::uint64_t number = 30 * (base + i);
        while (bits != 0 && given < capacity) {
            const auto bit = static_cast<std::uint32_t>(__builtin_ctzll(bits));
            out[given++] = number + std::uint64_t{30} * (bit / 8) + RESIDUES[bit % 8];
            bits &= bits - 1;
        }
    }
    return given;
}

using window_counting = std::uint64_t(int k, const std::uint8_t* bytes, std::uint32_t first,
                                      std::uint32_t last, std::uint8_t first_mask,
                                      std::uint8_t last_mask);
using window_walking = std::size_t(int k, const std::uint8_t* bytes, std::uint64_t base,
                                   std::uint32_t first, std::uint32_t last, std::uint8_t first_mask,
                                   std::uint8_t last_mask, std::uint64_t* out,
                                   std::size_t capacity);

// Each k of a version, from one of the templates.
#define ZERKA_WINDOW_LOOPS(suffix, attributes)                                                     \
    attributes std::uint64_t count_window_##suffix(                                                \
        int k, const std::uint8_t* bytes, std::uint32_t first, std::uint32_t last,                 \
        std::uint8_t first_mask, std::uint8_t last_mask)                                           \
    {                                                                                              \
        switch (k) {                                                                               \
        case 2:                                                                                    \
            return count_window_inline<2>(bytes, first, last, first_mask, last_mask);              \
        case 3:                                                                                    \
            return count_window_inline<3>(bytes, first, last, first_mask, last_mask);              \
        case 4:                                                                                    \
            return count_window_inline<4>(bytes, first, last, first_mask, last_mask);              \
        case 5:                                                                                    \
            return count_window_inline<5>(bytes, first, last, first_mask, last_mask);              \
        case 6:                                                                                    \
            return count_window_inline<6>(bytes, first, last, first_mask, last_mask);              \
        default:                                                                                   \
            return count_window_inline<1>(bytes, first, last, first_mask, last_mask);              \
        }                                                                                          \
    }                                                                                              \
    attributes std::size_t walk_window_##suffix(                                                   \
        int k, const std::uint8_t* bytes, std::uint64_t base, std::uint32_t first,                 \
        std::uint32_t last, std::uint8_t first_mask, std::uint8_t last_mask, std::uint64_t* out,   \
        std::size_t capacity)                                                                      \
    {                                                                                              \
        switch (k) {                                                                               \
        case 2:                                                                                    \
            return walk_window_inline<2>(bytes, base, first, last, first_mask, last_mask, out,     \
                                         capacity);                                                \
        case 3:                                                                                    \
            return walk_window_inline<3>(bytes, base, first, last, first_mask, last_mask, out,     \
                                         capacity);                                                \
        case 4:                                                                                    \
            return walk_window_inline<4>(bytes, base, first, last, first_mask, last_mask, out,     \
                                         capacity);                                                \
        case 5:                                                                                    \
            return walk_window_inline<5>(bytes, base, first, last, first_mask, last_mask, out,     \
                                         capacity);                                                \
        case 6:                                                                                    \
            return walk_window_inline<6>(bytes, base, first, last, first_mask, last_mask, out,     \
                                         capacity);                                                \
        default:                                                                                   \
            return walk_window_inline<1>(bytes, base, first, last, first_mask, last_mask, out,     \
                                         capacity);                                                \
        }                                                                                          \
    }

window_counting count_window_portable;
window_walking walk_window_portable;
#if defined(ZERKA_X86_64_VERSIONS)
window_counting count_window_popcnt;
window_walking walk_window_popcnt;
#endif

struct window_loops {
    window_counting* count;
    window_walking* walk;
};
using window_version = cpu_version<window_loops>;

// Every version built, the fastest first; the last, the portable one, runs
// on every processor of the target.
inline constexpr window_version WINDOW_VERSIONS[] = {
#if defined(ZERKA_X86_64_VERSIONS)
    {"popcnt",
     cpu_level::popcnt_bmi,
     &cpu_has_popcnt_bmi,
     {&count_window_popcnt, &walk_window_popcnt}},
#endif
    {"portable", cpu_level::portable, nullptr, {&count_window_portable, &walk_window_portable}},
};

inline const window_loops& chosen_window_loops()
{
    static const window_loops& chosen = choose_version(WINDOW_VERSIONS).loops;
    return chosen;
}

// The first members of k-tuplets (k = 1: the primes) of bytes first ...
// last of a window, masked at the two ends: their count, or up to
// `capacity` of their numbers.
inline std::uint64_t count_window(int k, const std::uint8_t* bytes, std::uint32_t first,
                                  std::uint32_t last, std::uint8_t first_mask,
                                  std::uint8_t last_mask)
{
    return chosen_window_loops().count(k, bytes, first, last, first_mask, last_mask);
}
inline std::size_t walk_window(int k, const std::uint8_t* bytes, std::uint64_t base,
                               std::uint32_t first, std::uint32_t last, std::uint8_t first_mask,
                               std::uint8_t last_mask, std::uint64_t* out, std::size_t capacity)
{
    return chosen_window_loops().walk(k, bytes, base, first, last, first_mask, last_mask, out,
                                      capacity);
}

}  // namespace zerka::internal
