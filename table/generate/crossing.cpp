// SPDX-License-Identifier: BSD-2-Clause
// Crossing off in the mod-30 sieve, a whole lap of the wheel at a time.
//
// With p = 30a + r, the multiple p*q (q = 30b + s, both prime to 30) lies in
// byte 30ab + as + rb + rs / 30 at the bit of rs mod 30. So for each class r
// the steps from one multiple to the next are a * gap + a constant carry, and
// in a whole lap of the wheel (q from 30b + 1 to 30b + 29) the eight
// crossings lie at a * (s - 1) + rs / 30 bytes from the first, with constant
// masks: each is one AND of a byte with an immediate. A lap advances p
// bytes. One crosser per class is made from a template. A prime always
// stands at the first byte of a lap, so its crossing needs neither an entry
// place nor a test per crossing; the sieve lets the last lap of a chunk or
// segment reach into bytes that are preset already.
//
// The smallest primes cross in laps of the mod-210 wheel instead, which
// skips the multiples of 7 too (the presieve has crossed those): with
// q = 210b + s, p*q lies in byte 210ab + 7rb + as + rs / 30, so a lap
// (q from 210b + 1 to 210b + 209) crosses 48 places, at a * (s - 1) +
// rs / 30 bytes from its first, and advances 7p bytes.
#include "table/generate/crossing.hpp"

#include "table/generate/tuning.hpp"
#include "table/generate/wheel.hpp"
#include "table/layout.hpp"

#include <utility>

namespace zerka::internal {

namespace {

// The 48 residues prime to 210, ascending, and the gaps between them (the
// last to 211).
struct wheel210_residues {
    std::uint32_t s[48];
    std::uint32_t gap[48];
};
constexpr wheel210_residues make_wheel210_residues()
{
    wheel210_residues w{};
    std::uint32_t n = 0;
    for (std::uint32_t s = 1; s < 210; s += 2)
        if (s % 3 != 0 && s % 5 != 0 && s % 7 != 0)
            w.s[n++] = s;
    for (std::uint32_t j = 0; j < 48; ++j)
        w.gap[j] = (j + 1 < 48 ? w.s[j + 1] : 211) - w.s[j];
    return w;
}
constexpr wheel210_residues W210 = make_wheel210_residues();

// For class R and place j of a mod-210 lap, q = 210b + s_j: the multiple
// p*q lies a*(s_j - 1) + carry bytes from the lap's first (p = 30a + r,
// carry = r*s_j / 30), at the bit of r*s_j mod 30.
struct wheel210_table {
    std::uint8_t clear[8][48];
    std::uint32_t carry[8][48];
};
constexpr wheel210_table make_wheel210_table()
{
    wheel210_table t{};
    for (std::uint32_t c = 0; c < 8; ++c)
        for (std::uint32_t j = 0; j < 48; ++j) {
            const std::uint32_t r = RESIDUES[c];
            t.clear[c][j] =
                static_cast<std::uint8_t>(clear_mask[residue_index(r * W210.s[j] % 30)]);
            t.carry[c][j] = r * W210.s[j] / 30;
        }
    return t;
}
constexpr wheel210_table WHEEL210 = make_wheel210_table();

// The offset of place j of a mod-210 lap of p (class C) from its first
// byte; the last is below 7p.
template <std::uint32_t C> std::uint32_t offset210(std::uint32_t p, std::uint32_t j)
{
    return p / 30 * (W210.s[j] - 1) + WHEEL210.carry[C][j];
}

// Crosses off the places of the mod-210 lap of p (of class C) at `at`
// that lie in `low` ... `high` - 1.
template <std::uint32_t C>
void cross_part_of_lap210(std::uint8_t* sieve, std::uint32_t at, std::uint32_t p, std::uint32_t low,
                          std::uint32_t high)
{
    for (std::uint32_t j = 0; j < 48; ++j) {
        const std::uint32_t place = at + offset210<C>(p, j);
        if (place >= low && place < high)
            sieve[place] &= WHEEL210.clear[C][j];
    }
}

// The steps of a mod-210 lap of p = 30a + r: a times 2, 4, 6, 8 and 10,
// and the offsets of the places 12, 24 and 36 (less their carries).
struct lap210_steps {
    std::size_t by[5];
    std::size_t run[3];
};

// One whole mod-210 lap from `lap`: the places in four runs of twelve, each
// from its own pointer, so that the steps are four short chains.
template <std::uint32_t C, std::size_t... J>
[[gnu::always_inline]] inline void cross_lap210(std::uint8_t* lap, const lap210_steps st,
                                                std::index_sequence<J...>)
{
    std::uint8_t* q0 = lap;
    std::uint8_t* q1 = lap + st.run[0];
    std::uint8_t* q2 = lap + st.run[1];
    std::uint8_t* q3 = lap + st.run[2];
    const auto place = [&](auto j) {
        constexpr std::size_t K = decltype(j)::value;
        std::uint8_t*& q = K < 12 ? q0 : K < 24 ? q1 : K < 36 ? q2 : q3;
        q[WHEEL210.carry[C][K]] &= WHEEL210.clear[C][K];
        if constexpr (K % 12 != 11)
            q += st.by[W210.gap[K] / 2 - 1];
    };
    (place(std::integral_constant<std::size_t, J>{}), ...);
}

// The offsets of the eight wheel places of a lap of p (of class C) from
// its first byte; the last is below p.
struct lap_offsets {
    std::uint32_t o[8];
};
template <std::uint32_t C> lap_offsets offsets_of(std::uint32_t p)
{
    const std::uint32_t a = p / 30;
    lap_offsets t{};
    for (std::uint32_t j = 1; j < 8; ++j)
        t.o[j] = t.o[j - 1] + a * GAP[j - 1] + WHEEL.carry[C][j - 1];
    return t;
}

// Crosses off the wheel places of the lap at `at` that lie in
// `low` ... `high` - 1.
template <std::uint32_t C>
void cross_part_of_lap(std::uint8_t* sieve, std::uint32_t at, const lap_offsets& t,
                       std::uint32_t low, std::uint32_t high)
{
    for (std::uint32_t j = 0; j < 8; ++j) {
        const std::uint32_t place = at + t.o[j];
        if (place >= low && place < high)
            sieve[place] &= WHEEL.clear[C][j];
    }
}

// Crosses off the multiples of p (of class C) from the sieve byte `next`,
// the first of a lap of the wheel, a whole lap at a time while a lap
// starts below `end`, and leaves `next` at the first lap from `end` on. The
// last lap reaches past `end` by less than p bytes, unless TO_SLAB_END,
// where it is crossed only up to `end`.
template <std::uint32_t C, bool TO_SLAB_END>
void cross_class(std::uint8_t* sieve, std::uint32_t end, std::uint32_t p, std::uint32_t& next)
{
    const lap_offsets t = offsets_of<C>(p);
    // As offsets from the lap's first byte, which is one address a lap.
    const std::size_t o1 = t.o[1], o2 = t.o[2], o3 = t.o[3], o4 = t.o[4], o5 = t.o[5], o6 = t.o[6],
                      o7 = t.o[7];
    // Whole laps while they start below this.
    const std::uint32_t whole_end = !TO_SLAB_END ? end : end > t.o[7] ? end - t.o[7] : 0;
    std::uint32_t at = next;
    for (; at < whole_end; at += p) {
        std::uint8_t* const lap = sieve + at;
        lap[0] &= WHEEL.clear[C][0];
        lap[o1] &= WHEEL.clear[C][1];
        lap[o2] &= WHEEL.clear[C][2];
        lap[o3] &= WHEEL.clear[C][3];
        lap[o4] &= WHEEL.clear[C][4];
        lap[o5] &= WHEEL.clear[C][5];
        lap[o6] &= WHEEL.clear[C][6];
        lap[o7] &= WHEEL.clear[C][7];
    }
    if (TO_SLAB_END && at < end) {
        cross_part_of_lap<C>(sieve, at, t, at, end);
        at += p;
    }
    next = at;
}

// As cross_class, in laps of the mod-210 wheel, 7p bytes each.
template <std::uint32_t C, bool TO_SLAB_END>
void cross_class210(std::uint8_t* sieve, std::uint32_t end, std::uint32_t p, std::uint32_t& next)
{
    const std::size_t a = p / 30;
    const lap210_steps step{{2 * a, 4 * a, 6 * a, 8 * a, 10 * a},
                            {a * (W210.s[12] - 1), a * (W210.s[24] - 1), a * (W210.s[36] - 1)}};
    const std::uint32_t last = offset210<C>(p, 47);
    const std::uint32_t lap = 7 * p;
    const std::uint32_t whole_end = !TO_SLAB_END ? end : end > last ? end - last : 0;
    std::uint32_t at = next;
    for (; at < whole_end; at += lap)
        cross_lap210<C>(sieve + at, step, std::make_index_sequence<48>{});
    if (TO_SLAB_END && at < end) {
        cross_part_of_lap210<C>(sieve, at, p, at, end);
        at += lap;
    }
    next = at;
}

// Crosses off for the entries from `first` to before `end_entry`, all of
// class C.
template <std::uint32_t C, bool TO_SLAB_END>
void cross_class_run(const sieving_primes& primes, std::uint8_t* sieve, std::uint32_t end,
                     std::uint32_t first, std::uint32_t end_entry, std::uint32_t* next)
{
    std::uint32_t k = first;
    for (; k < end_entry && k < primes.wheel210_end[C]; ++k)
        cross_class210<C, TO_SLAB_END>(sieve, end, primes.prime[k], next[k]);
    for (; k < end_entry; ++k)
        cross_class<C, TO_SLAB_END>(sieve, end, primes.prime[k], next[k]);
}

// Sets the next laps of class C's entries for the slab start ... end - 1 of
// a sieve whose byte 0 is the byte `base` of the whole sieve, and crosses
// the part of the lap before each that lies in the slab. Laps stand at
// whole-sieve bytes first_lap + k * length; the places are kept relative to
// byte 0 in 32 bits, where the lap before the slab's first may start below
// byte 0: its places are taken modulo 2^32 and only those in the slab are
// crossed.
template <std::uint32_t C>
void start_class(const sieving_primes& primes, std::uint8_t* sieve, std::uint64_t base,
                 std::uint32_t start, std::uint32_t end, std::uint32_t* next)
{
    const std::uint64_t from = base + start;
    for (std::uint32_t k = primes.class_first[C]; k < primes.class_first[C + 1]; ++k) {
        const std::uint32_t p = primes.prime[k];
        const std::uint64_t first = primes.first_lap[k];
        if (first >= from) {
            next[k] = static_cast<std::uint32_t>(first - base);
            continue;
        }
        const bool wheel210 = k < primes.wheel210_end[C];
        const std::uint32_t length = wheel210 ? 7 * p : p;  // a lap's bytes
        const std::uint64_t lap = first + (from - first + length - 1) / length * length;
        const auto before = static_cast<std::uint32_t>(lap - length - base);
        if (wheel210)
            cross_part_of_lap210<C>(sieve, before, p, start, end);
        else
            cross_part_of_lap<C>(sieve, before, offsets_of<C>(p), start, end);
        next[k] = static_cast<std::uint32_t>(lap - base);
    }
}

// The same for the slab that follows the one before it, which crossed each
// prime's laps to its end: the part of the lap before each next lap that
// reaches into the slab is crossed there, with no division.
template <std::uint32_t C>
void continue_class(const sieving_primes& primes, std::uint8_t* sieve, std::uint64_t base,
                    std::uint32_t start, std::uint32_t end, const std::uint32_t* next)
{
    for (std::uint32_t k = primes.class_first[C]; k < primes.class_first[C + 1]; ++k) {
        if (base + next[k] <= primes.first_lap[k])
            continue;  // no lap crossed yet
        const std::uint32_t p = primes.prime[k];
        if (k < primes.wheel210_end[C])
            cross_part_of_lap210<C>(sieve, next[k] - 7 * p, p, start, end);
        else
            cross_part_of_lap<C>(sieve, next[k] - p, offsets_of<C>(p), start, end);
    }
}

// The laps of the mod-30 wheel of primes of class C given by value, each
// to the slab's end: the range sieve's primes above the engine's.
template <std::uint32_t C>
void cross_primes_to_end(const std::uint32_t* prime, std::uint32_t count, std::uint8_t* sieve,
                         std::uint32_t end, std::uint32_t* next)
{
    for (std::uint32_t k = 0; k < count; ++k)
        cross_class<C, true>(sieve, end, prime[k], next[k]);
}

template <std::uint32_t C>
void start_primes(const std::uint32_t* prime, std::uint32_t count, std::uint8_t* sieve,
                  std::uint64_t base, std::uint32_t start, std::uint32_t end, std::uint32_t* next)
{
    const std::uint64_t from = base + start;
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t p = prime[k];
        const std::uint64_t a = p / 30;
        const std::uint64_t first = a + a * p;  // the lap of p * p: q from 30a + 1
        std::uint64_t lap = first;
        if (first < from) {
            lap = first + (from - first + p - 1) / p * p;
            cross_part_of_lap<C>(sieve, static_cast<std::uint32_t>(lap - p - base),
                                 offsets_of<C>(p), start, end);
        }
        // A lap far past the slab only needs to stay past any slab of the
        // sieve's.
        next[k] = lap - base < FAR_LAP ? static_cast<std::uint32_t>(lap - base) : FAR_LAP;
    }
}

template <std::uint32_t C>
void continue_primes(const std::uint32_t* prime, std::uint32_t count, std::uint8_t* sieve,
                     std::uint64_t base, std::uint32_t start, std::uint32_t end,
                     const std::uint32_t* next)
{
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t p = prime[k];
        const std::uint64_t a = p / 30;
        if (next[k] >= FAR_LAP || base + next[k] <= a + a * p)
            continue;  // no lap crossed yet
        cross_part_of_lap<C>(sieve, next[k] - p, offsets_of<C>(p), start, end);
    }
}

using prime_crosser = void (*)(const std::uint32_t*, std::uint32_t, std::uint8_t*, std::uint32_t,
                               std::uint32_t*);
constexpr prime_crosser PRIME_CROSSERS[PRIME_CLASSES] = {
    &cross_primes_to_end<0>, &cross_primes_to_end<1>, &cross_primes_to_end<2>,
    &cross_primes_to_end<3>, &cross_primes_to_end<4>, &cross_primes_to_end<5>,
    &cross_primes_to_end<6>, &cross_primes_to_end<7>};
using prime_starter = void (*)(const std::uint32_t*, std::uint32_t, std::uint8_t*, std::uint64_t,
                               std::uint32_t, std::uint32_t, std::uint32_t*);
constexpr prime_starter PRIME_STARTERS[PRIME_CLASSES] = {
    &start_primes<0>, &start_primes<1>, &start_primes<2>, &start_primes<3>,
    &start_primes<4>, &start_primes<5>, &start_primes<6>, &start_primes<7>};
using prime_continuer = void (*)(const std::uint32_t*, std::uint32_t, std::uint8_t*, std::uint64_t,
                                 std::uint32_t, std::uint32_t, const std::uint32_t*);
constexpr prime_continuer PRIME_CONTINUERS[PRIME_CLASSES] = {
    &continue_primes<0>, &continue_primes<1>, &continue_primes<2>, &continue_primes<3>,
    &continue_primes<4>, &continue_primes<5>, &continue_primes<6>, &continue_primes<7>};

using crosser = void (*)(const sieving_primes&, std::uint8_t*, std::uint32_t, std::uint32_t,
                         std::uint32_t, std::uint32_t*);
template <bool TO_SLAB_END>
constexpr crosser CROSSERS[PRIME_CLASSES] = {
    &cross_class_run<0, TO_SLAB_END>, &cross_class_run<1, TO_SLAB_END>,
    &cross_class_run<2, TO_SLAB_END>, &cross_class_run<3, TO_SLAB_END>,
    &cross_class_run<4, TO_SLAB_END>, &cross_class_run<5, TO_SLAB_END>,
    &cross_class_run<6, TO_SLAB_END>, &cross_class_run<7, TO_SLAB_END>};

using starter = void (*)(const sieving_primes&, std::uint8_t*, std::uint64_t, std::uint32_t,
                         std::uint32_t, std::uint32_t*);
constexpr starter STARTERS[PRIME_CLASSES] = {&start_class<0>, &start_class<1>, &start_class<2>,
                                             &start_class<3>, &start_class<4>, &start_class<5>,
                                             &start_class<6>, &start_class<7>};
using continuer = void (*)(const sieving_primes&, std::uint8_t*, std::uint64_t, std::uint32_t,
                           std::uint32_t, const std::uint32_t*);
constexpr continuer CONTINUERS[PRIME_CLASSES] = {
    &continue_class<0>, &continue_class<1>, &continue_class<2>, &continue_class<3>,
    &continue_class<4>, &continue_class<5>, &continue_class<6>, &continue_class<7>};

}  // namespace

// A prime starts at the lap that holds its square, whose first multiple is
// p * (p / 30 * 30 + 1): that must not be p itself.
static_assert(FIRST_CROSSING_PRIME / 30 * 30 + 1 > 1, "no prime crosses itself off");
// The same for a lap of the mod-210 wheel, p * (p / 210 * 210 + 1); and
// that wheel skips the multiples of 7, which the presieve must cross.
static_assert(FIRST_CROSSING_PRIME / 210 * 210 + 1 > 1 && PRESIEVE_LAST_PRIME >= 7,
              "no prime crosses itself off, and 7 is presieved");

void start_slab(const sieving_primes& primes, std::uint8_t* sieve, std::uint64_t base,
                std::uint32_t start, std::uint32_t end, std::uint32_t* next)
{
    for (std::uint32_t c = 0; c < PRIME_CLASSES; ++c)
        STARTERS[c](primes, sieve, base, start, end, next);
}

void continue_slab(const sieving_primes& primes, std::uint8_t* sieve, std::uint64_t base,
                   std::uint32_t start, std::uint32_t end, const std::uint32_t* next)
{
    for (std::uint32_t c = 0; c < PRIME_CLASSES; ++c)
        CONTINUERS[c](primes, sieve, base, start, end, next);
}

void cross_off(const sieving_primes& primes, std::uint8_t* sieve, std::uint32_t end,
               std::uint32_t c, std::uint32_t first, std::uint32_t end_entry, std::uint32_t* next,
               bool to_slab_end)
{
    if (first >= end_entry)
        return;
    if (to_slab_end)
        CROSSERS<true>[c](primes, sieve, end, first, end_entry, next);
    else
        CROSSERS<false>[c](primes, sieve, end, first, end_entry, next);
}

void start_prime_laps(std::uint32_t c, const std::uint32_t* prime, std::uint32_t count,
                      std::uint8_t* sieve, std::uint64_t base, std::uint32_t start,
                      std::uint32_t end, std::uint32_t* next)
{
    PRIME_STARTERS[c](prime, count, sieve, base, start, end, next);
}

void continue_prime_laps(std::uint32_t c, const std::uint32_t* prime, std::uint32_t count,
                         std::uint8_t* sieve, std::uint64_t base, std::uint32_t start,
                         std::uint32_t end, const std::uint32_t* next)
{
    PRIME_CONTINUERS[c](prime, count, sieve, base, start, end, next);
}

void cross_prime_laps(std::uint32_t c, const std::uint32_t* prime, std::uint32_t count,
                      std::uint8_t* sieve, std::uint32_t end, std::uint32_t* next)
{
    PRIME_CROSSERS[c](prime, count, sieve, end, next);
}

}  // namespace zerka::internal
