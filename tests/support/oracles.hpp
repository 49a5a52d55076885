// SPDX-License-Identifier: BSD-2-Clause
// Oracles for the tests: what the tool must print, from sources independent
// of it (trial division, primesieve, the rules written out plainly), and the
// seeds of random tests.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace zt {

// The banner line and the usage text for `program` exactly as the tool prints them.
std::string banner();
std::string usage_text(const std::string& program = "zerka");

// The seed of a random test: ZERKA_TEST_SEED when set, so that a failure
// can be replayed, else a fresh one. Trace it with seed_trace.
unsigned test_seed();
std::string seed_trace(unsigned seed);

// The primes in lo ... hi by trial division: an oracle independent of the tool.
std::vector<std::uint32_t> primes_between(std::uint64_t lo, std::uint64_t hi);

// Words first ... last of the true table, from primes_between.
std::vector<std::uint32_t> table_words_between(std::uint32_t first, std::uint32_t last);

// The words of a table of `count` words of any bits after word 0 (the
// signature), in stretches: `empty_percent` of them of 1 to `longest`
// words without a bit, the rest single words, `full_percent` of which all
// ones and the others random.
std::vector<std::uint32_t> random_table_words(std::uint32_t count, std::uint32_t full_percent,
                                              std::uint32_t empty_percent, std::uint32_t longest,
                                              std::mt19937& random);

// The primes of lo ... hi as primesieve (an independent sieve) lists them;
// false when it cannot be run.
bool primesieve_primes(std::uint64_t lo, std::uint64_t hi, std::vector<std::uint32_t>& primes);
bool have_primesieve();

// The command line's rules for a bound (a digit first, the digits read
// saturating at 2^32 - 1, then 2 ... 4,100,000,000: whether `text` is one,
// and its value) and for a column count (white space, one sign, digits
// modulo 2^32), through the C library's readings of digits.
bool model_bound(const std::string& text, std::uint32_t& value);
std::int32_t model_cols(const std::string& text);

// The text the listing rules give ascending `numbers`: "%u\n" each when
// `cols` is 0, else " %10u" fields with a break before a number once its row
// holds `cols` of them, `column` of them on the row already. The number 2,
// which the listing writes before it scans a bit, is first and has no break
// before it, and its row then holds one.
std::string listing_text(std::int32_t cols, const std::vector<std::uint32_t>& numbers,
                         std::int32_t column = 0);

// The listing the rules give for `primes` (already limited to the range):
// the header, listing_text, and the closing line.
std::string expected_listing(std::uint32_t min, std::uint32_t upper, std::int32_t cols,
                             const std::vector<std::uint32_t>& primes);

// The admissible patterns of the prime k-tuplets, k = 1 ... 6, as
// primesieve counts them, written out: each an ascending list of the
// members' offsets from the first.
const std::vector<std::vector<std::uint32_t>>& tuplet_patterns(int k);

}  // namespace zt
