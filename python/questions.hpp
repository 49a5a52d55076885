// SPDX-License-Identifier: BSD-2-Clause
// The questions of zerka.Table on numbers or arrays of them: is_prime,
// count, nth_prime, next_prime, prev_prime and count_tuplets, each a method
// of the fast calling convention.
#ifndef ZERKA_PYTHON_QUESTIONS_HPP
#define ZERKA_PYTHON_QUESTIONS_HPP

#include "python.hpp"

#include "lib/zerka.h"

#include <cstdint>

namespace zerka::internal {

// k as the library takes it: one out of bounds stays out of bounds.
inline int tuplet_k(std::uint32_t k)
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

}  // namespace zerka::internal

#endif
