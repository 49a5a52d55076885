// SPDX-License-Identifier: BSD-2-Clause
#include "reference/plain_range.hpp"

#include <cmath>
#include <stdexcept>

// Takes the exact root of hi, sieves the numbers up to it for primes, then crosses off each
// prime's multiples within lo ... hi and collects what is left from 2 on.
std::vector<std::uint64_t> plain_range_primes(std::uint64_t lo, std::uint64_t hi)
{
    auto root = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(hi)));
    while (root * root > hi)
        --root;
    while ((root + 1) * (root + 1) <= hi)
        ++root;
    if (root >= std::uint64_t{1} << 28 || hi - lo >= std::uint64_t{1} << 32 || lo > hi)
        throw std::invalid_argument("plain_range_primes: a range out of its bounds");
    std::vector<bool> composite(root + 1, false);
    std::vector<std::uint64_t> primes;
    for (std::uint64_t n = 2; n <= root; ++n) {
        if (composite[n])
            continue;
        primes.push_back(n);
        for (std::uint64_t m = n * n; m <= root; m += n)
            composite[m] = true;
    }
    std::vector<bool> crossed(hi - lo + 1, false);
    for (const std::uint64_t p : primes) {
        // The first multiple of p at or above lo: lo = 10 and p = 7 give 16 / 7 * 7 = 14. It is
        // raised to p * p below, so that p itself stays uncrossed.
        std::uint64_t m = (lo + p - 1) / p * p;
        if (m < p * p)
            m = p * p;
        for (; m <= hi && m >= p; m += p)
            crossed[m - lo] = true;
    }
    std::vector<std::uint64_t> found;
    for (std::uint64_t n = lo < 2 ? 2 : lo; n <= hi; ++n) {
        if (!crossed[n - lo])
            found.push_back(n);
        if (n == UINT64_MAX)
            break;
    }
    return found;
}
