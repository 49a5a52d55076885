// SPDX-License-Identifier: BSD-2-Clause
// The questions about one number below 2^64, primality and the neighbouring
// primes: from a handle's bits where it holds the number, else by the test
// of table/range/. A number is prime for these calls as zerka_is_prime64
// says, so that the three agree whatever a table's bits: the bits within
// what the handle holds, the test outside.
#include "lib/handle.hpp"
#include "lib/queries.hpp"
#include "lib/zerka.h"
#include "table/range/neighbours.hpp"
#include "table/range/primality.hpp"

#include <cerrno>
#include <cstdint>
#include <limits>

using namespace zerka::internal;

namespace {

constexpr std::uint64_t TOP = std::numeric_limits<std::uint64_t>::max();

// The least prime >= n <= LARGEST_PRIME_64.
std::uint64_t next_prime(const zerka_table* table, std::uint64_t n)
{
    const held_range held = held_by(table);
    std::uint64_t prime = 0;
    if (!held.any || n > held.covers) {
        (void)least_prime_in(n, TOP, prime);
        return prime;
    }
    if (n < held.lowest) {
        if (least_prime_in(n, held.lowest - 1, prime))
            return prime;
        n = held.lowest;
    }
    if (n <= 2)
        return 2;
    // covers is odd, so n | 1 <= covers.
    std::uint32_t found = 0;
    if (odd_prime_from(*table, static_cast<std::uint32_t>(n | 1), found))
        return found;
    (void)least_prime_in(held.covers + 1, TOP, prime);
    return prime;
}

// The greatest prime <= n >= 2.
std::uint64_t prev_prime(const zerka_table* table, std::uint64_t n)
{
    const held_range held = held_by(table);
    std::uint64_t prime = 0;
    if (!held.any || n < held.lowest) {
        (void)greatest_prime_in(0, n, prime);
        return prime;
    }
    if (n > held.covers) {
        if (greatest_prime_in(held.covers + 1, n, prime))
            return prime;
        n = held.covers;
    }
    const std::uint64_t odd = (n & 1) != 0 ? n : n - 1;
    std::uint32_t found = 0;
    if (odd >= 3 && odd >= held.lowest &&
        odd_prime_to(*table, static_cast<std::uint32_t>(odd), found))
        return found;
    // 2, where the handle holds it; else below what it holds (64 or more).
    if (held.lowest == 0)
        return 2;
    (void)greatest_prime_in(0, held.lowest - 1, prime);
    return prime;
}

}  // namespace

extern "C" int zerka_is_prime64(const zerka_table* table, std::uint64_t n, int* prime)
{
    if (prime == nullptr)
        return EINVAL;
    if (held_by(table).holds(n))
        *prime = table_says_prime(*table, static_cast<std::uint32_t>(n)) ? 1 : 0;
    else
        *prime = is_prime_u64(n) ? 1 : 0;
    return 0;
}

extern "C" int zerka_next_prime64(const zerka_table* table, std::uint64_t n, std::uint64_t* prime)
{
    if (prime == nullptr)
        return EINVAL;
    if (n > LARGEST_PRIME_64)
        return ERANGE;
    *prime = next_prime(table, n);
    return 0;
}

extern "C" int zerka_prev_prime64(const zerka_table* table, std::uint64_t n, std::uint64_t* prime)
{
    if (prime == nullptr)
        return EINVAL;
    if (n < 2)
        return ERANGE;
    *prime = prev_prime(table, n);
    return 0;
}
