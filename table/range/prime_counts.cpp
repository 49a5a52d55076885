// SPDX-License-Identifier: BSD-2-Clause
// The primes of each stretch of 2^16 numbers below 2^32, counted by the
// range sieve: what made the prime count table, and what checks it.
#include "table/range/prime_counts.hpp"

#include "table/generate/mod30.hpp"
#include "table/range/range_sieve.hpp"
#include "table/range/tuning.hpp"

namespace zerka::internal {

namespace {

// Each prime of the window into the count of its stretch.
bool take_stretches(const range_window& window, std::uint64_t, void* context)
{
    auto* const counts = static_cast<std::uint32_t*>(context);
    for (std::uint32_t i = 0; i < window.count; ++i) {
        const std::uint64_t number = 30 * (window.base + i);
        for (std::uint32_t j = 0; j < 8; ++j) {
            const std::uint64_t n = number + RESIDUES[j];
            if ((window.bytes[i] >> j & 1u) != 0 && n <= window.hi)
                ++counts[n / PRIME_COUNT_STRETCH];
        }
    }
    return true;
}

}  // namespace

int count_prime_stretches(std::uint32_t* counts, std::uint32_t threads)
{
    for (std::uint32_t s = 0; s < PRIME_COUNT_STRETCHES; ++s)
        counts[s] = 0;
    const range_consumer consumer{nullptr, &take_stretches, counts, false};
    const int error = sieve_range(0, UINT32_MAX, {}, {RANGE_WINDOW_BYTES, threads}, consumer);
    if (error != 0)
        return error;
    counts[0] += 3;  // 2, 3 and 5, which the mod-30 bytes do not hold
    for (std::uint32_t s = 1; s < PRIME_COUNT_STRETCHES; ++s)
        counts[s] += counts[s - 1];
    return 0;
}

}  // namespace zerka::internal
