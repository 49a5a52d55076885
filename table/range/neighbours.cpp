// SPDX-License-Identifier: BSD-2-Clause
// The primes next to a number: windows of odd numbers sieved by the small
// primes, their survivors tested in order.
#include "table/range/neighbours.hpp"

#include "table/range/primality.hpp"
#include "table/range/tuning.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

namespace zerka::internal {

namespace {

// The odd numbers of a window: bit i of its words for the i-th from its
// start, on its way (ahead or behind).
constexpr std::uint32_t WINDOW_ODDS = 64 * NEIGHBOUR_WINDOW_WORDS;

constexpr auto SIEVE_PRIMES = odd_primes<NEIGHBOUR_SIEVE_LIMIT>();

// m mod p for each sieve prime, each a division by a constant, which the
// compiler makes a multiplication.
template <std::size_t... I>
void residues_of(std::uint64_t m, std::uint32_t (&residues)[SIEVE_PRIMES.size()],
                 std::index_sequence<I...> /*primes*/)
{
    ((residues[I] = static_cast<std::uint32_t>(m % SIEVE_PRIMES[I])), ...);
}

// The sieve primes below 64 cross a word's multiples at once: a pattern of
// bits 0, p, 2p, ... shifted to the first multiple in the word. Each larger
// one crosses a word at most once, so it crosses WINDOW_WORDS times from its
// first multiple with no test, into an overflow that takes every place a
// crossing can reach (WINDOW_WORDS p < WINDOW_WORDS * NEIGHBOUR_SIEVE_LIMIT).
constexpr std::size_t WORD_PRIMES =
    std::min<std::size_t>(odd_primes_below(64), SIEVE_PRIMES.size());
constexpr auto WORD_PATTERNS = [] {
    std::array<std::uint64_t, WORD_PRIMES> patterns{};
    for (std::size_t k = 0; k < WORD_PRIMES; ++k)
        for (std::uint32_t bit = 0; bit < 64; bit += SIEVE_PRIMES[k])
            patterns[k] |= std::uint64_t{1} << bit;
    return patterns;
}();
// From the offset of a word's first multiple to the next word's.
constexpr auto WORD_STEPS = [] {
    std::array<std::uint32_t, WORD_PRIMES> steps{};
    for (std::size_t k = 0; k < WORD_PRIMES; ++k)
        steps[k] = (SIEVE_PRIMES[k] - 64 % SIEVE_PRIMES[k]) % SIEVE_PRIMES[k];
    return steps;
}();
constexpr std::uint32_t CROSSED_WORDS =
    NEIGHBOUR_WINDOW_WORDS * ((NEIGHBOUR_SIEVE_LIMIT + 63) / 64) + NEIGHBOUR_WINDOW_WORDS;

// The window of the odd numbers m + 2i (ahead) or m - 2i (behind), i <
// WINDOW_ODDS, m odd and above NEIGHBOUR_SIEVE_LIMIT (so that no sieve prime
// lies in it): bit i set where the i-th has no factor among the sieve
// primes.
template <bool AHEAD>
void sieve_window(std::uint64_t m, std::uint64_t (&window)[NEIGHBOUR_WINDOW_WORDS])
{
    std::uint32_t residues[SIEVE_PRIMES.size()];
    residues_of(m, residues, std::make_index_sequence<SIEVE_PRIMES.size()>());
    // i of the first odd multiple on the way: m and it are odd, so the
    // distance to it is even (a multiple p or 2p away is one at 0). By
    // masks: the residues' parities are random, a branch on them would be
    // mispredicted half the time.
    const auto first_multiple = [&residues](std::size_t k) {
        const std::uint32_t p = SIEVE_PRIMES[k];
        std::uint32_t distance = AHEAD ? p - residues[k] : residues[k];
        distance += p & (0u - (distance & 1));
        const std::uint32_t i = distance / 2;
        return i - (p & (0u - static_cast<std::uint32_t>(i >= p)));
    };
    std::uint64_t crossed[CROSSED_WORDS] = {};
    for (std::size_t k = 0; k < WORD_PRIMES; ++k) {
        const std::uint32_t p = SIEVE_PRIMES[k];
        std::uint32_t offset = first_multiple(k);
        for (std::uint32_t w = 0; w < NEIGHBOUR_WINDOW_WORDS; ++w) {
            crossed[w] |= WORD_PATTERNS[k] << offset;
            offset += WORD_STEPS[k];
            offset -= p & (0u - static_cast<std::uint32_t>(offset >= p));
        }
    }
    for (std::size_t k = WORD_PRIMES; k < SIEVE_PRIMES.size(); ++k) {
        std::uint32_t i = first_multiple(k);
        for (std::uint32_t w = 0; w < NEIGHBOUR_WINDOW_WORDS; ++w, i += SIEVE_PRIMES[k])
            crossed[i / 64] |= std::uint64_t{1} << (i % 64);
    }
    for (std::uint32_t w = 0; w < NEIGHBOUR_WINDOW_WORDS; ++w)
        window[w] = ~crossed[w];
}

// The survivors of a window, i < span, in its order, into candidates;
// their count.
template <bool AHEAD>
std::size_t survivors(std::uint64_t m, std::uint32_t span,
                      const std::uint64_t (&window)[NEIGHBOUR_WINDOW_WORDS],
                      std::uint64_t (&candidates)[WINDOW_ODDS])
{
    std::size_t count = 0;
    for (std::uint32_t w = 0; w < NEIGHBOUR_WINDOW_WORDS && 64 * w < span; ++w) {
        std::uint64_t bits = window[w];
        if (span - 64 * w < 64)
            bits &= (std::uint64_t{1} << (span - 64 * w)) - 1;
        while (bits != 0) {
            const std::uint64_t i = 64 * w + static_cast<std::uint32_t>(std::countr_zero(bits));
            candidates[count++] = AHEAD ? m + 2 * i : m - 2 * i;
            bits &= bits - 1;
        }
    }
    return count;
}

// The first prime of the `odds` odd numbers m, m + 2, ... (ahead) or m,
// m - 2, ... (behind), m odd and every one of them above
// NEIGHBOUR_SIEVE_LIMIT: window after window.
template <bool AHEAD>
bool first_prime_on_the_way(std::uint64_t m, std::uint64_t odds, std::uint64_t& prime)
{
    std::uint64_t window[NEIGHBOUR_WINDOW_WORDS];
    std::uint64_t candidates[WINDOW_ODDS];
    for (;;) {
        const auto span = static_cast<std::uint32_t>(odds < WINDOW_ODDS ? odds : WINDOW_ODDS);
        sieve_window<AHEAD>(m, window);
        const std::size_t count = survivors<AHEAD>(m, span, window, candidates);
        const std::size_t found = first_prime(candidates, count);
        if (found < count) {
            prime = candidates[found];
            return true;
        }
        if (odds <= WINDOW_ODDS)
            return false;
        odds -= WINDOW_ODDS;
        m = AHEAD ? m + 2 * std::uint64_t{WINDOW_ODDS} : m - 2 * std::uint64_t{WINDOW_ODDS};
    }
}

}  // namespace

bool least_prime_in(std::uint64_t from, std::uint64_t to, std::uint64_t& prime)
{
    if (from > to || to < 2)
        return false;
    if (from <= 2) {
        prime = 2;
        return true;
    }
    std::uint64_t m = from | 1;
    // Below the sieve's primes, one number at a time: a few hundred at most.
    for (; m <= NEIGHBOUR_SIEVE_LIMIT && m <= to; m += 2)
        if (is_prime_u64(m)) {
            prime = m;
            return true;
        }
    return m <= to && first_prime_on_the_way<true>(m, (to - m) / 2 + 1, prime);
}

void neighbour_window(std::uint64_t m, bool ahead, std::uint64_t* window)
{
    std::uint64_t words[NEIGHBOUR_WINDOW_WORDS];
    if (ahead)
        sieve_window<true>(m, words);
    else
        sieve_window<false>(m, words);
    for (std::uint32_t w = 0; w < NEIGHBOUR_WINDOW_WORDS; ++w)
        window[w] = words[w];
}

bool greatest_prime_in(std::uint64_t from, std::uint64_t to, std::uint64_t& prime)
{
    if (from > to || to < 2)
        return false;
    std::uint64_t m = (to & 1) != 0 ? to : to - 1;
    const std::uint64_t lowest_sieved =
        from > NEIGHBOUR_SIEVE_LIMIT ? from : NEIGHBOUR_SIEVE_LIMIT + 1;
    if (m >= lowest_sieved) {
        const std::uint64_t odds = (m - lowest_sieved) / 2 + 1;
        if (first_prime_on_the_way<false>(m, odds, prime))
            return true;
        m -= 2 * odds;  // below lowest_sieved, and odd
    }
    // Below the sieve's primes, one number at a time.
    for (; m >= 3 && m >= from; m -= 2)
        if (is_prime_u64(m)) {
            prime = m;
            return true;
        }
    if (from <= 2) {
        prime = 2;
        return true;
    }
    return false;
}

}  // namespace zerka::internal
