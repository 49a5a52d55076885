// SPDX-License-Identifier: BSD-2-Clause
// Exact primality below 2^64: trial division by inverses, then strong
// probable-prime tests to proven base sets in Montgomery form.
#include "table/range/primality.hpp"

#include "table/range/tuning.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

namespace zerka::internal {

namespace {

// ---- Trial division --------------------------------------------------------

// The inverse of the odd x modulo 2^64 (or 2^32, in the low word): 3x ^ 2
// is right in its low 5 bits, and each step of Newton's doubles them.
constexpr std::uint64_t inverse_of(std::uint64_t x)
{
    std::uint64_t inverse = (3 * x) ^ 2;
    for (int step = 0; step < 4; ++step)
        inverse *= 2 - x * inverse;
    return inverse;
}

// An odd divisor d as its inverse modulo 2^64 and the largest quotient of a
// 64-bit number by it: n is a multiple of d exactly when n * inverse (mod
// 2^64) is at most `most`, for the product of a multiple is its quotient
// and that of any other number is larger.
struct divisor {
    std::uint64_t inverse;
    std::uint64_t most;
};

constexpr auto TRIAL_DIVISORS = [] {
    constexpr auto primes = odd_primes<TRIAL_DIVISION_LIMIT>();
    std::array<divisor, primes.size()> divisors{};
    for (std::size_t k = 0; k < primes.size(); ++k)
        divisors[k] = {inverse_of(primes[k]),
                       std::numeric_limits<std::uint64_t>::max() / primes[k]};
    return divisors;
}();

// The primes below TRIAL_DIVISION_LIMIT, bit n of the words for n.
constexpr auto SMALL_PRIME_BITS = [] {
    std::array<std::uint64_t, (TRIAL_DIVISION_LIMIT + 63) / 64> bits{};
    for (std::uint32_t n = 2; n < TRIAL_DIVISION_LIMIT; ++n)
        if (is_prime(n))
            bits[n / 64] |= std::uint64_t{1} << (n % 64);
    return bits;
}();

// Whether n >= TRIAL_DIVISION_LIMIT has an odd prime factor below it.
bool has_small_factor(std::uint64_t n)
{
    for (const divisor& d : TRIAL_DIVISORS)
        if (n * d.inverse <= d.most)
            return true;
    return false;
}

// ---- Montgomery arithmetic -------------------------------------------------

// Arithmetic modulo an odd n > 2 of a word of 32 or 64 bits, R = 2^bits: a
// residue x stands as x R (mod n), so that a product needs no division.
template <typename Word> struct montgomery {
    static constexpr int BITS = std::numeric_limits<Word>::digits;

    Word n = 1;
    Word inverse = 1;    // n * inverse = 1 (mod R)
    Word one = 0;        // R (mod n): 1; R - n, with no division, above R / 2
    Word minus_one = 0;  // n - one: -1
    Word half = 1;       // (n + 1) / 2: 2a >= n from here on

    montgomery() = default;
    explicit montgomery(Word modulus)
        : n(modulus), inverse(static_cast<Word>(inverse_of(modulus))),
          one(static_cast<Word>(
              modulus >> (BITS - 1) != 0 ? 0 - modulus : static_cast<Word>(0 - modulus) % modulus)),
          minus_one(n - one), half(static_cast<Word>(modulus / 2 + 1))
    {
    }

    // a b / R (mod n), for a, b < n. The product's low word less that of
    // m n, m = low * inverse, is 0, so (a b - m n) / R is the difference of
    // the high words, in (-n, n).
    Word multiply(Word a, Word b) const;

    // 2a (mod n), for a < n: 2a less n where a reaches half of n. By a mask,
    // not a branch, which the residues' randomness would mispredict half the
    // time.
    Word twice(Word a) const
    {
        const Word over = static_cast<Word>(0) - static_cast<Word>(a >= half);
        return static_cast<Word>(a + a - (n & over));
    }

    // R^2 (mod n), by which a product makes a number the residue that
    // stands for it: a division of one R by n where the compiler has a type
    // twice the word's, whose division by a word is an instruction or two
    // (15 cycles on the EPYC here); elsewhere 2, standing as 2R, squared
    // log2(BITS) times (2^BITS standing as 2^BITS R = R^2), 78 cycles.
    Word r_squared() const;
};

template <>
std::uint64_t montgomery<std::uint64_t>::multiply(std::uint64_t a, std::uint64_t b) const
{
    const wide_product product = multiply_wide(a, b);
    const std::uint64_t m = product.low * inverse;
    const std::uint64_t mn = multiply_wide(m, n).high;
    const std::uint64_t difference = product.high - mn;
    return product.high < mn ? difference + n : difference;
}

template <> std::uint64_t montgomery<std::uint64_t>::r_squared() const
{
#if defined(__SIZEOF_INT128__)
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(one) << 64) % n);
#else
    std::uint64_t x = twice(one);
    for (int power = 1; power < BITS; power *= 2)
        x = multiply(x, x);
    return x;
#endif
}

template <> std::uint32_t montgomery<std::uint32_t>::r_squared() const
{
    return static_cast<std::uint32_t>((std::uint64_t{one} << 32) % n);
}

template <>
std::uint32_t montgomery<std::uint32_t>::multiply(std::uint32_t a, std::uint32_t b) const
{
    const std::uint64_t product = std::uint64_t{a} * b;
    const auto m = static_cast<std::uint32_t>(product) * inverse;
    const auto mn = static_cast<std::uint32_t>((std::uint64_t{m} * n) >> 32);
    const auto high = static_cast<std::uint32_t>(product >> 32);
    const std::uint32_t difference = high - mn;
    return high < mn ? difference + n : difference;
}

// ---- Strong probable-prime tests -------------------------------------------

// The exponent is taken WINDOW_BITS bits at a time from the top: that many
// squares and one product by a table of the base's powers 0 ... 2^bits - 1,
// with no branch on the bits, which are random, so that no misprediction
// throws away the products in flight. 4 bits: 60 squares and 15 products
// for a 62-bit exponent, beside 64 and about 32 bit by bit, and a table of
// 14 products (15 doublings for base 2).
constexpr int WINDOW_BITS = 4;
constexpr std::size_t WINDOW = std::size_t{1} << WINDOW_BITS;

template <typename Word> using power_table = Word[WINDOW];

// The powers of 2 modulo each m[j].n: doublings, no products; the chains
// side by side.
template <std::size_t C, typename Word, typename Moduli>
void powers_of_two(const Moduli& m, power_table<Word>* table)
{
    for (std::size_t j = 0; j < C; ++j)
        table[j][0] = m[j].one;
    for (std::size_t i = 1; i < WINDOW; ++i)
        for (std::size_t j = 0; j < C; ++j)
            table[j][i] = m[j].twice(table[j][i - 1]);
}

// The powers of each of bases[0 ... C - 1] < m.n modulo m.n, each even one a
// square of a smaller one, so that a table's chain of products stays short;
// the chains side by side.
template <std::size_t C, typename Word, typename Base>
void powers_of(const montgomery<Word>& m, const Base* bases, power_table<Word>* table)
{
    const Word r_squared = m.r_squared();
    for (std::size_t j = 0; j < C; ++j) {
        table[j][0] = m.one;
        table[j][1] = m.multiply(static_cast<Word>(bases[j]), r_squared);
    }
    for (std::size_t i = 2; i < WINDOW; ++i)
        for (std::size_t j = 0; j < C; ++j)
            table[j][i] = (i & 1) == 0 ? m.multiply(table[j][i / 2], table[j][i / 2])
                                       : m.multiply(table[j][i - 1], table[j][1]);
}

// Sets passed[j] to whether m[j].n, odd and above 2, is a strong probable
// prime to the base whose powers are table[j], for C chains at once,
// interleaved: with n - 1 = d 2^s and d odd, base^d, which passes as 1 or
// -1, then base^(d 2^r) for 0 < r < s, which passes as -1. The chains may
// share a modulus (a number to several bases) or not (several numbers to
// one base); shorter exponents are taken as having leading zeros.
template <typename Word, std::size_t C, typename Moduli>
void strong_tests(const Moduli& m, const power_table<Word> (&table)[C], bool (&passed)[C])
{
    constexpr Word DIGIT = WINDOW - 1;
    Word d[C];
    int s[C];
    int width = 0;
    int most_s = 0;
    for (std::size_t j = 0; j < C; ++j) {
        const Word e = m[j].n - 1;
        s[j] = std::countr_zero(e);
        d[j] = e >> s[j];
        width = std::max(width, static_cast<int>(std::bit_width(d[j])));
        most_s = std::max(most_s, s[j]);
    }
    int shift = (width - 1) / WINDOW_BITS * WINDOW_BITS;
    Word x[C];
    for (std::size_t j = 0; j < C; ++j)
        x[j] = table[j][(d[j] >> shift) & DIGIT];
    while (shift > 0) {
        shift -= WINDOW_BITS;
        for (int bit = 0; bit < WINDOW_BITS; ++bit)
            for (std::size_t j = 0; j < C; ++j)
                x[j] = m[j].multiply(x[j], x[j]);
        for (std::size_t j = 0; j < C; ++j)
            x[j] = m[j].multiply(x[j], table[j][(d[j] >> shift) & DIGIT]);
    }
    for (std::size_t j = 0; j < C; ++j)
        passed[j] = x[j] == m[j].one || x[j] == m[j].minus_one;
    for (int r = 1; r < most_s; ++r)
        for (std::size_t j = 0; j < C; ++j) {
            x[j] = m[j].multiply(x[j], x[j]);
            passed[j] = passed[j] || (r < s[j] && x[j] == m[j].minus_one);
        }
}

// The one modulus of every chain, as strong_tests takes the moduli: its
// arithmetic's constants then stay in registers, once.
template <typename Word> struct one_modulus {
    const montgomery<Word>& modulus;
    const montgomery<Word>& operator[](std::size_t /*chain*/) const { return modulus; }
};

// Whether m.n, odd and above every base, is a strong probable prime to each
// of bases[0 ... K - 1], and to 2 as well where WITH_TWO: the chains of one
// modulus interleaved.
template <bool WITH_TWO, std::size_t K, typename Word, typename Base>
bool strong_to(const montgomery<Word>& modulus, const Base* bases)
{
    constexpr std::size_t C = K + (WITH_TWO ? 1 : 0);  // base 2 last
    const one_modulus<Word> m{modulus};
    power_table<Word> table[C];
    if constexpr (K > 0)
        powers_of<K>(modulus, bases, table);
    if constexpr (WITH_TWO)
        powers_of_two<1>(m, table + K);
    bool passed[C];
    strong_tests(m, table, passed);
    bool all = true;
    for (std::size_t j = 0; j < C; ++j)
        all = all && passed[j];
    return all;
}

template <typename Word> bool strong_to_two(const montgomery<Word>& m)
{
    return strong_to<true, 0>(m, static_cast<const std::uint32_t*>(nullptr));
}

template <typename Word, typename Base, std::size_t N>
bool strong_to_each(const montgomery<Word>& m, const Base (&bases)[N])
{
    return strong_to<false, N>(m, bases);
}

// The bases besides 2 of each set, for the numbers below its bound.
constexpr std::uint32_t BELOW_4759123141[] = {7, 61};
constexpr std::uint32_t BELOW_1122004669633[] = {13, 23, 1662803};
constexpr std::uint32_t BELOW_2152302898747[] = {3, 5, 7, 11};
constexpr std::uint32_t BELOW_3474749660383[] = {3, 5, 7, 11, 13};
constexpr std::uint32_t BELOW_2_64[] = {325, 9375, 28178, 450775, 9780504, 1795265022};

// Applies `test` to m and the other bases of the set for m.n >= 2^32.
template <typename Test> bool by_its_set(const montgomery<std::uint64_t>& m, Test test)
{
    const std::uint64_t n = m.n;
    if (n < 4759123141u)
        return test(m, BELOW_4759123141);
    if (n < 1122004669633u)
        return test(m, BELOW_1122004669633);
    if (n < 2152302898747u)
        return test(m, BELOW_2152302898747);
    if (n < 3474749660383u)
        return test(m, BELOW_3474749660383);
    return test(m, BELOW_2_64);
}

// Whether m.n >= 2^32, a strong probable prime to base 2, is prime: the
// other bases of its set.
bool strong_to_the_rest(const montgomery<std::uint64_t>& m)
{
    return by_its_set(
        m, [](const auto& modulus, const auto& others) { return strong_to_each(modulus, others); });
}

// Whether the odd n > 61 is prime, by the whole set of its bound: above
// 2^32, base 2 first, on its own. Its chain alone leaves the multiplier idle
// most of the time, but another chain beside it costs more than it saves,
// for the composites that trial division leaves outnumber the primes 3 to
// 1: 2 alone 220 ns, with one more base 285 ns, with two 295 ns; the rest
// of the set of 2^64 354 ns after it (near 2^64 on the EPYC here). Below
// 2^32, where they are even, the three bases at once: 44 ns a random odd
// number against 49.5 ns.
bool strong_to_its_set(std::uint64_t n)
{
    if (n <= std::numeric_limits<std::uint32_t>::max())
        return strong_to<true, 2>(montgomery<std::uint32_t>(static_cast<std::uint32_t>(n)),
                                  BELOW_4759123141);
    const montgomery<std::uint64_t> m(n);
    return strong_to_two(m) && strong_to_the_rest(m);
}

}  // namespace

bool is_prime_u64(std::uint64_t n)
{
    if (n < TRIAL_DIVISION_LIMIT)
        return ((SMALL_PRIME_BITS[n / 64] >> (n % 64)) & 1) != 0;
    if ((n & 1) == 0 || has_small_factor(n))
        return false;
    // No factor below the limit: prime below its square.
    if (n < std::uint64_t{TRIAL_DIVISION_LIMIT} * TRIAL_DIVISION_LIMIT)
        return true;
    return strong_to_its_set(n);
}

std::size_t first_prime(const std::uint64_t* candidates, std::size_t count)
{
    constexpr std::size_t K = BASE2_BATCH;
    std::size_t at = 0;
    while (at < count) {
        if (candidates[at] <= std::numeric_limits<std::uint32_t>::max()) {
            if (is_prime_u64(candidates[at]))
                return at;
            ++at;
            continue;
        }
        // Up to K candidates of 64 bits, the group filled with the last.
        montgomery<std::uint64_t> m[K];
        std::size_t group = 0;
        while (group < K && at + group < count &&
               candidates[at + group] > std::numeric_limits<std::uint32_t>::max()) {
            m[group] = montgomery<std::uint64_t>(candidates[at + group]);
            ++group;
        }
        for (std::size_t j = group; j < K; ++j)
            m[j] = m[group - 1];
        power_table<std::uint64_t> table[K];
        powers_of_two<K>(m, table);
        bool passed[K];
        strong_tests(m, table, passed);
        for (std::size_t j = 0; j < group; ++j)
            if (passed[j] && strong_to_the_rest(m[j]))
                return at + j;
        at += group;
    }
    return count;
}

bool is_strong_probable_prime(std::uint64_t n, std::uint64_t base)
{
    const montgomery<std::uint64_t> m(n);
    const std::uint64_t reduced = base % n;
    if (reduced == 0)
        return true;
    // Base 2 and every other base by the same ways as the sets.
    if (reduced == 2)
        return strong_to_two(m);
    return strong_to<false, 1>(m, &reduced);
}

}  // namespace zerka::internal
