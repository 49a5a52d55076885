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

// The odd primes up to 2^16, the root of every number below 2^32, made at
// build time.
struct stretch_primes {
    std::uint32_t count;
    std::uint16_t prime[6541];
};
constexpr stretch_primes make_stretch_primes()
{
    stretch_primes t{};
    bool composite[32768] = {};  // the odd number 2i + 1
    for (std::uint32_t i = 1; i < 32768; ++i) {
        if (composite[i])
            continue;
        const std::uint32_t p = 2 * i + 1;
        t.prime[t.count++] = static_cast<std::uint16_t>(p);
        for (std::uint32_t m = p * p / 2; m < 32768; m += p)
            composite[m] = true;
    }
    return t;
}
constexpr stretch_primes STRETCH_PRIMES = make_stretch_primes();
static_assert(STRETCH_PRIMES.count == 6541, "the odd primes below 2^16");

// The odd numbers of lo ... hi as bits, bit i for odd + 2i (odd the least
// odd number from lo on, at least 3), set where prime.
constexpr std::uint32_t STRETCH_WORDS = PRIME_COUNT_STRETCH / 128 + 1;
struct odd_bits {
    std::uint64_t word[STRETCH_WORDS];
    std::uint64_t odd;
    std::uint32_t count;  // the odd numbers
};

void sieve_stretch(std::uint32_t lo, std::uint32_t hi, odd_bits& bits)
{
    bits.odd = lo < 3 ? 3 : lo | 1u;
    bits.count = hi < bits.odd ? 0 : static_cast<std::uint32_t>((hi - bits.odd) / 2 + 1);
    const std::uint32_t words = (bits.count + 63) / 64;
    for (std::uint32_t w = 0; w < words; ++w)
        bits.word[w] = ~std::uint64_t{0};
    const std::uint64_t top = bits.odd + 2 * std::uint64_t{bits.count};  // past the last
    for (std::uint32_t k = 0; k < STRETCH_PRIMES.count; ++k) {
        const std::uint64_t p = STRETCH_PRIMES.prime[k];
        if (p * p >= top)
            break;
        // The first odd multiple from odd on, and never below p * p.
        std::uint64_t m = (bits.odd + p - 1) / p * p;
        m += (m & 1) == 0 ? p : 0;
        m = m < p * p ? p * p : m;
        for (std::uint64_t i = (m - bits.odd) / 2; i < bits.count; i += p)
            bits.word[i / 64] &= ~(std::uint64_t{1} << (i % 64));
    }
    if (bits.count % 64 != 0)
        bits.word[words - 1] &= (std::uint64_t{1} << (bits.count % 64)) - 1;
}

std::uint32_t count_of(const odd_bits& bits)
{
    std::uint32_t count = 0;
    for (std::uint32_t w = 0; w < (bits.count + 63) / 64; ++w)
        count += static_cast<std::uint32_t>(__builtin_popcountll(bits.word[w]));
    return count;
}

}  // namespace

std::uint32_t primes_in_stretch(std::uint32_t lo, std::uint32_t hi)
{
    odd_bits bits;
    sieve_stretch(lo, hi, bits);
    return (lo <= 2 && hi >= 2 ? 1 : 0) + count_of(bits);
}

namespace {

// The odd prime of rank `rank` from the least (or from the greatest) of
// the bits, rank at most their count.
std::uint32_t odd_prime_of_rank(const odd_bits& bits, std::uint32_t rank, bool from_top)
{
    const std::uint32_t words = (bits.count + 63) / 64;
    for (std::uint32_t at = 0;; ++at) {
        const std::uint32_t w = from_top ? words - 1 - at : at;
        std::uint64_t word = bits.word[w];
        const auto here = static_cast<std::uint32_t>(__builtin_popcountll(word));
        if (rank <= here) {
            if (from_top)
                rank = here - rank + 1;
            while (--rank > 0)
                word &= word - 1;
            return static_cast<std::uint32_t>(bits.odd +
                                              2 * (std::uint64_t{64} * w + __builtin_ctzll(word)));
        }
        rank -= here;
    }
}

}  // namespace

std::uint32_t prime_of_rank_in_stretch(const prime_count_stretch& stretch, std::uint32_t rank)
{
    std::uint32_t first = stretch.first;
    if (first == 0) {  // 2 has no bit
        if (rank == 1)
            return 2;
        --rank;
        first = 3;
    }
    const std::uint32_t odd_primes = stretch.count - (stretch.first == 0 ? 1 : 0);
    const std::uint32_t middle = stretch.first + PRIME_COUNT_STRETCH / 2;
    odd_bits bits;
    if (rank <= odd_primes / 2) {
        sieve_stretch(first, middle - 1, bits);
        const std::uint32_t low = count_of(bits);
        if (rank <= low)
            return odd_prime_of_rank(bits, rank, false);
        sieve_stretch(middle, stretch.last, bits);
        return odd_prime_of_rank(bits, rank - low, false);
    }
    sieve_stretch(middle, stretch.last, bits);
    const std::uint32_t high = count_of(bits);
    const std::uint32_t from_top = odd_primes - rank + 1;
    if (from_top <= high)
        return odd_prime_of_rank(bits, from_top, true);
    sieve_stretch(first, middle - 1, bits);
    return odd_prime_of_rank(bits, rank, false);
}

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
