// SPDX-License-Identifier: BSD-2-Clause
// The primes next to any number below 2^64, with no table: a window of odd
// numbers ahead of it (or behind it) sieved by the odd primes below
// NEIGHBOUR_SIEVE_LIMIT, then the primality test on the window's
// survivors in their order, a few at a time (first_prime), window after
// window until one holds a prime. The gaps between primes below 2^64 are
// at most 1,550 (about 44 on average near 2^64), a few windows.
#pragma once

#include <cstdint>

namespace zerka::internal {

// The least prime in [from, to], where there is one.
bool least_prime_in(std::uint64_t from, std::uint64_t to, std::uint64_t& prime);

// The greatest prime in [from, to], where there is one.
bool greatest_prime_in(std::uint64_t from, std::uint64_t to, std::uint64_t& prime);

// The window of the odd numbers m + 2i (ahead) or m - 2i (behind), i < 64 *
// NEIGHBOUR_WINDOW_WORDS, for an odd m above NEIGHBOUR_SIEVE_LIMIT: bit i of
// window[i / 64] set where the i-th has no factor among the odd primes
// below NEIGHBOUR_SIEVE_LIMIT. For the tests.
void neighbour_window(std::uint64_t m, bool ahead, std::uint64_t* window);

}  // namespace zerka::internal
