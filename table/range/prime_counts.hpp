// SPDX-License-Identifier: BSD-2-Clause
// The primes below every multiple of 2^16 up to 2^32, held as constant
// data (256 KiB), so that a count or an n-th prime below 2^32 needs no
// table: the stretch of 2^16 numbers around it is sieved, and the rest read
// from here. table/range/prime_count_table.cpp holds them, made by
// table/range/make_prime_counts.cpp from the range sieve.
#pragma once

#include <cstdint>

namespace zerka::internal {

// The numbers between two counts.
constexpr std::uint32_t PRIME_COUNT_STRETCH = 1u << 16;
constexpr std::uint32_t PRIME_COUNT_STRETCHES =
    static_cast<std::uint32_t>((std::uint64_t{UINT32_MAX} + 1) / PRIME_COUNT_STRETCH);

// PRIME_COUNTS[s]: the primes below (s + 1) * 2^16, s = 0 ... 65535; the
// last is pi(2^32) = 203,280,221.
extern const std::uint32_t PRIME_COUNTS[PRIME_COUNT_STRETCHES];

// The stretch s: its numbers first ... last, the primes below it and the
// primes in it.
struct prime_count_stretch {
    std::uint32_t first;
    std::uint32_t last;
    std::uint32_t before;
    std::uint32_t count;
};
inline prime_count_stretch count_stretch(std::uint32_t s)
{
    const std::uint32_t before = s == 0 ? 0 : PRIME_COUNTS[s - 1];
    return {s * PRIME_COUNT_STRETCH, s * PRIME_COUNT_STRETCH + (PRIME_COUNT_STRETCH - 1), before,
            PRIME_COUNTS[s] - before};
}

// The stretch that holds the number x.
inline prime_count_stretch stretch_of(std::uint32_t x)
{
    return count_stretch(x / PRIME_COUNT_STRETCH);
}

// The stretch that holds the prime of rank n (1 = 2), n <= pi(2^32).
inline prime_count_stretch stretch_of_rank(std::uint64_t n)
{
    std::uint32_t low = 0;
    std::uint32_t high = PRIME_COUNT_STRETCHES - 1;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        if (PRIME_COUNTS[middle] < n)
            low = middle + 1;
        else
            high = middle;
    }
    return count_stretch(low);
}

// The primes of lo ... hi (hi < 2^32, hi - lo < PRIME_COUNT_STRETCH): a
// plain sieve of the odd numbers between, on the stack, by the odd primes
// up to the root, each from its first multiple found by one division: tens
// of microseconds, no memory reserved, no thread.
std::uint32_t primes_in_stretch(std::uint32_t lo, std::uint32_t hi);

// The prime of rank `rank` (1: the least) of the stretch, rank at most its
// count: the half where it is likely sieved first, the other where it is
// not.
std::uint32_t prime_of_rank_in_stretch(const prime_count_stretch& stretch, std::uint32_t rank);

// Counts the primes of every stretch below 2^32 afresh with the range
// sieve on up to `threads` threads: counts[s] gets the primes below
// (s + 1) * 2^16, as PRIME_COUNTS holds them. 0 or ENOMEM.
int count_prime_stretches(std::uint32_t* counts, std::uint32_t threads);

}  // namespace zerka::internal
