// SPDX-License-Identifier: BSD-2-Clause
// Crossing off: the sieving primes above the presieve, each crossing off its
// multiples p*q, q prime to 30, from p*p on, in the mod-30 sieve.
#pragma once

#include "process/limit.hpp"
#include "table/generate/presieve.hpp"
#include "table/generate/wheel.hpp"

#include <cstdint>

namespace zerka::internal {

// The integer root of n: the largest r with r * r <= n, a bit at a time
// from the top (a root of 64 bits has 32), exact with no floating point.
constexpr std::uint32_t integer_root(std::uint64_t n)
{
    std::uint32_t root = 0;
    for (std::uint32_t bit = 1u << 31; bit != 0; bit >>= 1) {
        const std::uint32_t trial = root | bit;
        if (std::uint64_t{trial} * trial <= n)
            root = trial;
    }
    return root;
}
static_assert(integer_root(~std::uint64_t{0}) == 0xFFFFFFFFu &&
                  integer_root(4100000063ull * 4100000063ull) == 4100000063u &&
                  integer_root(4100000063ull * 4100000063ull - 1) == 4100000062u,
              "the roots of 64-bit numbers, at the top and about a square");

// The root of the largest table's last number, LIMIT + 63: 64,031.
constexpr std::uint32_t MAX_ROOT = integer_root(LIMIT | 63u);
static_assert(std::uint64_t{MAX_ROOT} * MAX_ROOT <= (LIMIT | 63u) &&
                  std::uint64_t{MAX_ROOT + 1} * (MAX_ROOT + 1) > (LIMIT | 63u),
              "MAX_ROOT is the root of the largest table's last number");

// The primes from FIRST_CROSSING_PRIME to MAX_ROOT, by a sieve of the odd
// numbers at build time.
constexpr std::uint32_t count_crossing_primes()
{
    bool composite[MAX_ROOT / 2 + 1] = {};  // entry k: the odd number 2k + 1
    std::uint32_t count = 0;
    for (std::uint32_t k = 1; k <= MAX_ROOT / 2; ++k) {
        if (composite[k])
            continue;
        const std::uint32_t p = 2 * k + 1;
        for (std::uint32_t m = p * p / 2; m <= MAX_ROOT / 2; m += p)
            composite[m] = true;
        count += p >= FIRST_CROSSING_PRIME ? 1 : 0;
    }
    return count;
}

// Room for the sieving primes of every root up to MAX_ROOT.
constexpr std::uint32_t MAX_SIEVING_PRIMES = count_crossing_primes();

// The classes of primes above 5 by their residue mod 30, in RESIDUES' order.
constexpr std::uint32_t PRIME_CLASSES = 8;

// The sieving primes from FIRST_CROSSING_PRIME to the root, by class and
// ascending within a class: class c holds the entries from class_first[c]
// before class_first[c + 1]. Each has the byte where its first lap of the
// wheel starts, the lap that holds its square. The primes below
// WHEEL210_PRIME_LIMIT, the entries of class c before wheel210_end[c], run
// laps of the mod-210 wheel: a lap starts at the multiple p*q with q = 1
// mod 210, crosses the 48 q prime to 210 and advances 7p bytes. The others
// run laps of the mod-30 wheel: from q = 1 mod 30, 8 q, p bytes. The first
// laps ascend within a class as the primes do. A run's threads all read them;
// where each prime's next lap stands is the state of one slab of the
// sieve, in the array `next` of the thread that sieves it.
struct sieving_primes {
    std::uint32_t prime[MAX_SIEVING_PRIMES];
    std::uint32_t first_lap[MAX_SIEVING_PRIMES];
    std::uint32_t class_first[PRIME_CLASSES + 1];
    std::uint32_t wheel210_end[PRIME_CLASSES];
};

// Finds the sieving primes up to `root` (at most MAX_ROOT); at build time
// too, for the range sieve's table of them all.
constexpr void find_sieving_primes(sieving_primes& primes, std::uint32_t root)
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
    for (std::uint32_t c = 0; c < PRIME_CLASSES; ++c)
        primes.wheel210_end[c] = place[c];
    for (std::uint32_t n = FIRST_CROSSING_PRIME; n <= root; n += 2) {
        if (is_composite(n))
            continue;
        const std::uint32_t c = CLASS.of[n % 30];
        const std::uint32_t k = place[c]++;
        primes.prime[k] = n;
        // From the lap of q = p, whose q below p give composite multiples
        // too, since its first q is above 1: n * q < n * n < 2^32.
        if (n < WHEEL210_PRIME_LIMIT) {
            primes.first_lap[k] = n * (n / 210 * 210 + 1) / 30;
            primes.wheel210_end[c] = k + 1;
        } else {
            primes.first_lap[k] = n * (n / 30 * 30 + 1) / 30;
        }
    }
}

// Starts the slab of bytes `start` ... `end` - 1 of a sieve whose byte 0 is
// the byte `base` of the whole sieve from 0 (0 for a table's sieve; any
// byte for a range of the range sieve): sets each prime's next lap to its
// first lap from `start` on, never before the lap of its square, and
// crosses off, within the slab, the multiples of the lap before it that
// reach into the slab. The bytes those reach, less than MAX_ROOT from
// `start`, must be preset by then.
void start_slab(const sieving_primes& primes, std::uint8_t* sieve, std::uint64_t base,
                std::uint32_t start, std::uint32_t end, std::uint32_t* next);

// Starts the slab start ... end - 1 that follows the slab before it, which
// crossed off each prime's laps to its end (`next` as that left it): the
// parts of the laps that reach into this slab are crossed, with no
// division. The bytes they reach must be preset by then.
void continue_slab(const sieving_primes& primes, std::uint8_t* sieve, std::uint64_t base,
                   std::uint32_t start, std::uint32_t end, const std::uint32_t* next);

// Crosses off the multiples of the sieving primes of the entries from
// `first` to before `end_entry` (none when it is not above `first`), all of
// class c, in the laps that start below the byte `end`, each from its next
// lap, and leaves each at its first lap from `end` on. A prime p writes
// up to p - 1 bytes past `end` (7p - 1 on the mod-210 wheel), which must
// lie in the slab and be preset by then; unless `to_slab_end`, where `end`
// is the slab's end and nothing at or past it is written: the last lap,
// which reaches past it, is crossed only up to it.
void cross_off(const sieving_primes& primes, std::uint8_t* sieve, std::uint32_t end,
               std::uint32_t c, std::uint32_t first, std::uint32_t end_entry, std::uint32_t* next,
               bool to_slab_end);

// For primes of class c above MAX_ROOT given by value (prime[0 ... count -
// 1]), the slab's laps of the mod-30 wheel, for the range sieve: its bytes
// start ... end - 1 of a sieve whose byte 0 is the byte `base` of the whole
// sieve. start_prime_laps sets each prime's next lap, from `start` on and
// never before the lap of its square, and crosses the part of the lap
// before it that lies in the slab; cross_prime_laps crosses every lap from
// there to the slab's end, the last one only up to it, so that nothing
// past `end` is written. The whole slab must be preset first.
void start_prime_laps(std::uint32_t c, const std::uint32_t* prime, std::uint32_t count,
                      std::uint8_t* sieve, std::uint64_t base, std::uint32_t start,
                      std::uint32_t end, std::uint32_t* next);
void cross_prime_laps(std::uint32_t c, const std::uint32_t* prime, std::uint32_t count,
                      std::uint8_t* sieve, std::uint32_t end, std::uint32_t* next);
// The start of a slab that follows the one before it, as continue_slab.
void continue_prime_laps(std::uint32_t c, const std::uint32_t* prime, std::uint32_t count,
                         std::uint8_t* sieve, std::uint64_t base, std::uint32_t start,
                         std::uint32_t end, const std::uint32_t* next);

// A lap further than this from byte 0 is kept here: past every slab.
constexpr std::uint32_t FAR_LAP = 3u << 30;

}  // namespace zerka::internal
