// SPDX-License-Identifier: BSD-2-Clause
// The plain sieve of a range of 64-bit numbers, which the range sieve must
// agree with: the odd numbers up to the root sieved one by one, then the
// range crossed by each of those primes from its first multiple in it.
#pragma once

#include <cstdint>
#include <vector>

// The primes of lo ... hi, ascending; hi - lo below 2^32 and the root of hi
// below 2^28 (hi below 7.2e16): a plain sieve of both, a byte a number.
std::vector<std::uint64_t> plain_range_primes(std::uint64_t lo, std::uint64_t hi);
