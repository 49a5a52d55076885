// SPDX-License-Identifier: BSD-2-Clause
// The questions on numbers or arrays of them: is_prime, count, nth_prime,
// next_prime, prev_prime and count_tuplets, each a method of zerka.Table and
// a function of the module (which needs no table), of the fast calling
// convention.
#ifndef ZERKA_PYTHON_QUESTIONS_HPP
#define ZERKA_PYTHON_QUESTIONS_HPP

#include "python.hpp"

#include "lib/zerka.h"

#include <cstdint>

namespace zerka::internal {

// The edges of the numbers below 2^64: the largest prime below 2^64 and
// their count, and below 2^32 the same, up to which every prime, n-th
// prime and neighbour fits a uint32.
constexpr std::uint64_t LAST_PRIME = 18446744073709551557ull;
constexpr std::uint64_t PRIMES_BELOW_2_64 = 425656284035217743ull;
constexpr std::uint64_t LAST_PRIME_BELOW_2_32 = 4294967291u;
constexpr std::uint64_t PRIMES_BELOW_2_32 = 203280221u;

// k as the library takes it: one out of bounds stays out of bounds.
inline int tuplet_k(std::uint64_t k)
{
    return k <= ZERKA_TUPLET_K_MAX ? static_cast<int>(k) : 0;
}

// The methods, as zerka.Table's table of methods takes them.
extern const fast_method table_is_prime;
extern const fast_method table_count;
extern const fast_method table_nth_prime;
extern const fast_method table_next_prime;
extern const fast_method table_prev_prime;
extern const fast_method table_count_tuplets;

// The module's functions of the same names, as its table of functions
// takes them.
extern const fast_method module_is_prime;
extern const fast_method module_count;
extern const fast_method module_nth_prime;
extern const fast_method module_next_prime;
extern const fast_method module_prev_prime;
extern const fast_method module_count_tuplets;

}  // namespace zerka::internal

#endif
