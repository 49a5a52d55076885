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
// place nor a test per crossing; the sieve lets the last lap of a chunk or segment reach
// into bytes that are preset already.
#include "table/generate/crossing.hpp"

#include "table/layout.hpp"

namespace zerka::internal {

namespace {

// Gaps between the consecutive residues prime to 30, 1 -> 7 -> ... -> 31.
constexpr std::uint32_t GAP[8] = {6, 4, 2, 4, 2, 4, 6, 2};

// For class R (r = RESIDUES[R]) and wheel place j: the mask that clears the
// bit of the multiple p*q with q = RESIDUES[j] (mod 30), and the carry of the
// step to the next place.
struct wheel_table {
    std::uint8_t clear[8][8];
    std::uint8_t carry[8][8];
};

constexpr wheel_table make_wheel_table()
{
    wheel_table t{};
    for (std::uint32_t c = 0; c < 8; ++c)
        for (std::uint32_t j = 0; j < 8; ++j) {
            const std::uint32_t r = RESIDUES[c];
            const std::uint32_t rest = r * RESIDUES[j] % 30;
            t.clear[c][j] = static_cast<std::uint8_t>(clear_mask[residue_index(rest)]);
            t.carry[c][j] = static_cast<std::uint8_t>((rest + r * GAP[j]) / 30);
        }
    return t;
}
constexpr wheel_table WHEEL = make_wheel_table();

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
    const std::uint32_t o1 = t.o[1], o2 = t.o[2], o3 = t.o[3], o4 = t.o[4], o5 = t.o[5],
                        o6 = t.o[6], o7 = t.o[7];
    // Whole laps while they start below this.
    const std::uint32_t whole_end = !TO_SLAB_END ? end : end > o7 ? end - o7 : 0;
    std::uint32_t at = next;
    for (; at < whole_end; at += p) {
        sieve[at] &= WHEEL.clear[C][0];
        sieve[at + o1] &= WHEEL.clear[C][1];
        sieve[at + o2] &= WHEEL.clear[C][2];
        sieve[at + o3] &= WHEEL.clear[C][3];
        sieve[at + o4] &= WHEEL.clear[C][4];
        sieve[at + o5] &= WHEEL.clear[C][5];
        sieve[at + o6] &= WHEEL.clear[C][6];
        sieve[at + o7] &= WHEEL.clear[C][7];
    }
    if (TO_SLAB_END && at < end) {
        cross_part_of_lap<C>(sieve, at, t, at, end);
        at += p;
    }
    next = at;
}

// Crosses off for the entries from `first` to before `end_entry`, all of
// class C.
template <std::uint32_t C, bool TO_SLAB_END>
void cross_class_run(const sieving_primes& primes, std::uint8_t* sieve, std::uint32_t end,
                     std::uint32_t first, std::uint32_t end_entry, std::uint32_t* next)
{
    for (std::uint32_t k = first; k < end_entry; ++k)
        cross_class<C, TO_SLAB_END>(sieve, end, primes.prime[k], next[k]);
}

// Sets the next laps of class C's entries for the slab start ... end - 1
// and crosses the part of the lap before each that lies in the slab.
template <std::uint32_t C>
void start_class(const sieving_primes& primes, std::uint8_t* sieve, std::uint32_t start,
                 std::uint32_t end, std::uint32_t* next)
{
    for (std::uint32_t k = primes.class_first[C]; k < primes.class_first[C + 1]; ++k) {
        const std::uint32_t p = primes.prime[k];
        const std::uint32_t first = primes.first_lap[k];
        if (first >= start) {
            next[k] = first;
            continue;
        }
        const std::uint32_t lap = first + (start - first + p - 1) / p * p;
        cross_part_of_lap<C>(sieve, lap - p, offsets_of<C>(p), start, end);
        next[k] = lap;
    }
}

using crosser = void (*)(const sieving_primes&, std::uint8_t*, std::uint32_t, std::uint32_t,
                         std::uint32_t, std::uint32_t*);
template <bool TO_SLAB_END>
constexpr crosser CROSSERS[PRIME_CLASSES] = {
    &cross_class_run<0, TO_SLAB_END>, &cross_class_run<1, TO_SLAB_END>,
    &cross_class_run<2, TO_SLAB_END>, &cross_class_run<3, TO_SLAB_END>,
    &cross_class_run<4, TO_SLAB_END>, &cross_class_run<5, TO_SLAB_END>,
    &cross_class_run<6, TO_SLAB_END>, &cross_class_run<7, TO_SLAB_END>};

using starter = void (*)(const sieving_primes&, std::uint8_t*, std::uint32_t, std::uint32_t,
                         std::uint32_t*);
constexpr starter STARTERS[PRIME_CLASSES] = {&start_class<0>, &start_class<1>, &start_class<2>,
                                             &start_class<3>, &start_class<4>, &start_class<5>,
                                             &start_class<6>, &start_class<7>};

// By p mod 30: the class of p (unused places for residues not prime to 30).
struct class_table {
    std::uint8_t of[30];
};
constexpr class_table make_class_table()
{
    class_table t{};
    for (std::uint32_t c = 0; c < 8; ++c)
        t.of[RESIDUES[c]] = static_cast<std::uint8_t>(c);
    return t;
}
constexpr class_table CLASS = make_class_table();

}  // namespace

// A prime starts at the lap that holds its square, whose first multiple is
// p * (p / 30 * 30 + 1): that must not be p itself.
static_assert(FIRST_CROSSING_PRIME / 30 * 30 + 1 > 1, "no prime crosses itself off");

void find_sieving_primes(sieving_primes& primes, std::uint32_t root)
{
    // A bit for each odd number up to the root, n at bit n / 2: 4 KB, so
    // that the frame stays small on the least stack a thread may have.
    std::uint32_t composite[MAX_ROOT / 64 + 1] = {};
    const auto is_composite = [&composite](std::uint32_t n) {
        return (composite[n / 64] >> (n / 2 % 32) & 1u) != 0;
    };
    // Pass 1 finds the primes and counts each class; pass 2 places them,
    // ascending within their class.
    std::uint32_t place[PRIME_CLASSES + 1] = {};
    for (std::uint32_t n = 3; n <= root; n += 2) {
        if (is_composite(n))
            continue;
        for (std::uint32_t m = n * n; m <= root; m += 2 * n)
            composite[m / 64] |= 1u << (m / 2 % 32);
        if (n >= FIRST_CROSSING_PRIME)
            ++place[CLASS.of[n % 30] + 1];
    }
    for (std::uint32_t c = 0; c < PRIME_CLASSES; ++c)
        place[c + 1] += place[c];
    for (std::uint32_t c = 0; c <= PRIME_CLASSES; ++c)
        primes.class_first[c] = place[c];
    for (std::uint32_t n = FIRST_CROSSING_PRIME; n <= root; n += 2) {
        if (is_composite(n))
            continue;
        const std::uint32_t c = CLASS.of[n % 30];
        const std::uint32_t k = place[c]++;
        primes.prime[k] = n;
        // From the lap of q = p, whose q below p give composite multiples
        // too, since its first q is above 1: n * q < n * n < 2^32.
        primes.first_lap[k] = n * (n / 30 * 30 + 1) / 30;
    }
}

void start_slab(const sieving_primes& primes, std::uint8_t* sieve, std::uint32_t start,
                std::uint32_t end, std::uint32_t* next)
{
    for (std::uint32_t c = 0; c < PRIME_CLASSES; ++c)
        STARTERS[c](primes, sieve, start, end, next);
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

}  // namespace zerka::internal
