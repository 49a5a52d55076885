// SPDX-License-Identifier: BSD-2-Clause
// Exact primality of any number below 2^64, with no table: trial division by
// the odd primes below TRIAL_DIVISION_LIMIT, each a multiplication by its
// inverse modulo 2^64 and a comparison, then strong probable-prime tests
// (Miller-Rabin) to a set of bases proven to pass no composite below its
// bound, in Montgomery form with 128-bit products. Never probable: every
// answer is exact.
//
// The base sets, each for the numbers below its bound (the bound itself is
// the least composite that all its bases pass):
//   n < 2^32 (in 32-bit arithmetic) and n < 4,759,123,141: 2, 7, 61 (Jaeschke)
//   n < 1,122,004,669,633: 2, 13, 23, 1662803 (Jaeschke)
//   n < 2,152,302,898,747: 2, 3, 5, 7, 11 (Jaeschke)
//   n < 3,474,749,660,383: 2, 3, 5, 7, 11, 13 (Jaeschke)
//   n < 2^64: 2, 325, 9375, 28178, 450775, 9780504, 1795265022 (Sinclair,
//   checked against Feitsma's list of the base-2 strong pseudoprimes below
//   2^64)
// Base 2 is tested first, on its own: it fails almost every composite that
// trial division leaves, and its table of powers is doublings. The other
// bases of a set run together, their exponentiations interleaved, so that
// one's products fill the multiplier's latency in another's.
#pragma once

#include "table/generate/mod30.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zerka::internal {

// The 128-bit product of two 64-bit numbers.
struct wide_product {
    std::uint64_t high;
    std::uint64_t low;
};

// The product from four 32-bit products: for the hosts whose compiler has no
// 128-bit type (32-bit ones), and for the tests everywhere.
inline wide_product multiply_wide_portable(std::uint64_t a, std::uint64_t b)
{
    constexpr std::uint64_t LOW = 0xFFFFFFFFu;
    const std::uint64_t lows = (a & LOW) * (b & LOW);
    const std::uint64_t cross_a = (a >> 32) * (b & LOW);
    const std::uint64_t cross_b = (a & LOW) * (b >> 32);
    const std::uint64_t highs = (a >> 32) * (b >> 32);
    // At most 3 (2^32 - 1): no carry is lost.
    const std::uint64_t middle = (lows >> 32) + (cross_a & LOW) + (cross_b & LOW);
    return {highs + (cross_a >> 32) + (cross_b >> 32) + (middle >> 32),
            (middle << 32) | (lows & LOW)};
}

inline wide_product multiply_wide(std::uint64_t a, std::uint64_t b)
{
#if defined(__SIZEOF_INT128__)
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return {static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
#else
    return multiply_wide_portable(a, b);
#endif
}

// The odd primes below `limit`: how many, and which, ascending.
constexpr std::uint32_t odd_primes_below(std::uint32_t limit)
{
    std::uint32_t count = 0;
    for (std::uint32_t n = 3; n < limit; n += 2)
        count += is_prime(n) ? 1 : 0;
    return count;
}

template <std::uint32_t LIMIT>
constexpr std::array<std::uint32_t, odd_primes_below(LIMIT)> odd_primes()
{
    std::array<std::uint32_t, odd_primes_below(LIMIT)> primes{};
    std::size_t at = 0;
    for (std::uint32_t n = 3; n < LIMIT; n += 2)
        if (is_prime(n))
            primes[at++] = n;
    return primes;
}

// The largest prime below 2^64, 2^64 - 59.
constexpr std::uint64_t LARGEST_PRIME_64 = 18446744073709551557u;

// Whether n is prime, exactly, for every n. On the AMD EPYC of family 26
// here, one thread: 75 ns for a random odd 64-bit number (GMP's
// mpz_probab_prime_p(n, 25) 295 ns); a prime near 2^64 about 640 ns (base
// 2 220 ns, the six other bases together 330 to 400 ns); a composite that
// trial division leaves 220 ns, the others (80% of the odd numbers) a few
// ns; a random odd 32-bit number 44 ns.
bool is_prime_u64(std::uint64_t n);

// The index of the first prime of candidates[0 ... count - 1] in their
// order (of ascending candidates the least, of descending ones the
// greatest), or count where none is. Each candidate odd and above 1; those
// that a sieve left (no factor below its primes) are what it is for: it
// divides by nothing, and tests the 64-bit ones to base 2 BASE2_BATCH at a
// time, interleaved (82 ns a candidate near 2^64 in fours, 242 ns alone),
// before it tests the first that passes to the rest of its set.
std::size_t first_prime(const std::uint64_t* candidates, std::size_t count);

// Whether the odd n > 2 is a strong probable prime to `base`: n - 1 = d 2^s
// with d odd, and base^d = 1 or base^(d 2^r) = -1 (mod n) for some r < s. A
// base that is a multiple of n passes. For the tests of the base sets.
bool is_strong_probable_prime(std::uint64_t n, std::uint64_t base);

}  // namespace zerka::internal
