// SPDX-License-Identifier: BSD-2-Clause
// Exact primality and the neighbouring primes of 64-bit numbers
// (table/range/), and the library's calls over them: known strong
// pseudoprimes, Carmichael numbers and products of primes near 2^32; the
// primes next to 2^64; whole windows against the plain sieve and trial
// division, and against GMP where libgmp-dev is installed for the host; the
// next and previous primes against primality over whole windows; and each
// call's errors and their order, with no table, a whole one and a ranged
// one, whose bits answer where they hold the number.
#include "lib/zerka.h"
#include "reference/literal_sieve.hpp"
#include "support/files.hpp"
#include "support/harness.hpp"
#include "support/oracles.hpp"
#include "table/range/neighbours.hpp"
#include "table/range/primality.hpp"
#include "table/range/tuning.hpp"

#include <gtest/gtest.h>

#if defined(ZERKA_HAVE_GMP)
#include <gmp.h>
#endif

#include <cerrno>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace zerka::internal;

namespace {

constexpr std::uint64_t TOP = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t TWO_32 = std::uint64_t{1} << 32;
using numbers = std::vector<std::uint64_t>;

// Emulated foreign hosts run the same cases on smaller samples.
#if defined(ZERKA_FOREIGN_HOST)
constexpr std::uint64_t SCALE = 8;
#else
constexpr std::uint64_t SCALE = 1;
#endif

// The primes below 2^64 - 1200, as PARI lists them: 2^64 less these.
constexpr std::uint64_t BELOW_TOP[] = {59,  83,  95,  179,  189,  257,  279, 323, 353,
                                       363, 425, 453, 503,  743,  825,  843, 845, 897,
                                       899, 935, 945, 1023, 1025, 1077, 1079};

// The primes of [lo, hi], hi < 2^42, by a plain sieve of the window with
// the primes up to 2^21 from the literal sieve: an oracle that shares no
// code with the library's test.
std::vector<bool> plain_window(std::uint64_t lo, std::uint64_t hi)
{
    static const std::vector<std::uint32_t> small = [] {
        std::vector<std::uint32_t> primes;
        const std::vector<std::uint32_t> words = literal_sieve(1u << 21);
        for (std::size_t i = 0; i < words.size(); ++i)
            for (std::uint32_t k = 0; k < 32; ++k)
                if ((words[i] >> k) & 1)
                    primes.push_back(static_cast<std::uint32_t>(64 * i + std::size_t{2} * k + 1));
        return primes;
    }();
    EXPECT_LT(hi, std::uint64_t{1} << 42);
    std::vector<bool> prime(hi - lo + 1, true);
    for (std::uint64_t n = lo; n <= hi && n < 2; ++n)
        prime[n - lo] = false;
    for (std::uint64_t n = lo + (lo & 1); n <= hi; n += 2)
        prime[n - lo] = n == 2;
    for (const std::uint64_t p : small) {
        if (p * p > hi)
            break;
        std::uint64_t multiple = (lo + p - 1) / p * p;
        if (multiple < p * p)
            multiple = p * p;
        for (; multiple <= hi; multiple += p)
            prime[multiple - lo] = false;
    }
    return prime;
}

#if defined(ZERKA_HAVE_GMP)
bool gmp_says_prime(std::uint64_t n)
{
    mpz_t z;
    mpz_init(z);
    mpz_import(z, 1, 1, sizeof n, 0, 0, &n);
    const int answer = mpz_probab_prime_p(z, 30);
    mpz_clear(z);
    return answer != 0;
}
#define ZERKA_NEEDS_GMP()
#else
#define ZERKA_NEEDS_GMP() GTEST_SKIP() << "GMP is missing for this host: apt-get install libgmp-dev"
#endif

void expect_window(std::uint64_t lo, std::uint64_t hi, const std::vector<bool>& prime)
{
    for (std::uint64_t n = lo;; ++n) {
        ASSERT_EQ(is_prime_u64(n), prime[n - lo]) << n;
        if (n == hi)
            break;
    }
}

// The 128-bit product by schoolbook multiplication of 16-bit digits: a
// third way, beside the compiler's and the library's portable one.
wide_product product_by_digits(std::uint64_t a, std::uint64_t b)
{
    std::uint32_t digits[8] = {};
    for (int i = 0; i < 4; ++i) {
        std::uint32_t carry = 0;
        for (int j = 0; j < 4; ++j) {
            const std::uint32_t t = static_cast<std::uint32_t>((a >> (16 * i)) & 0xFFFF) *
                                        static_cast<std::uint32_t>((b >> (16 * j)) & 0xFFFF) +
                                    digits[i + j] + carry;
            digits[i + j] = t & 0xFFFF;
            carry = t >> 16;
        }
        digits[i + 4] = carry;
    }
    wide_product product{0, 0};
    for (int k = 0; k < 4; ++k) {
        product.low |= std::uint64_t{digits[k]} << (16 * k);
        product.high |= std::uint64_t{digits[k + 4]} << (16 * k);
    }
    return product;
}

TEST(Primality, WideProductsAreExact)
{
    const unsigned seed = zt::test_seed();
    SCOPED_TRACE(zt::seed_trace(seed));
    std::mt19937_64 random(seed);
    std::vector<std::uint64_t> factors = {0, 1, 2, 0xFFFFFFFFu, TWO_32, TWO_32 + 1, TOP - 1, TOP};
    for (int i = 0; i < 200; ++i)
        factors.push_back(random() >> (random() % 64));
    for (const std::uint64_t a : factors)
        for (const std::uint64_t b : factors) {
            const wide_product expected = product_by_digits(a, b);
            const wide_product portable = multiply_wide_portable(a, b);
            const wide_product native = multiply_wide(a, b);
            ASSERT_EQ(portable.high, expected.high) << a << " * " << b;
            ASSERT_EQ(portable.low, expected.low) << a << " * " << b;
            ASSERT_EQ(native.high, expected.high) << a << " * " << b;
            ASSERT_EQ(native.low, expected.low) << a << " * " << b;
        }
    // (2^64 - 1)^2 = 2^128 - 2^65 + 1.
    EXPECT_EQ(product_by_digits(TOP, TOP).high, TOP - 1);
    EXPECT_EQ(product_by_digits(TOP, TOP).low, 1u);
}

// Composites that strong probable-prime tests to several bases pass, each
// with its factors and the bases it passes: the least strong pseudoprimes to
// the first primes (which bound the base sets), Carmichael numbers, and the
// base-2 strong pseudoprimes below 10^5.
struct pseudoprime {
    std::uint64_t n;
    std::vector<std::uint64_t> factors;
    std::vector<std::uint64_t> bases;
};

const std::vector<pseudoprime>& pseudoprimes()
{
    static const std::vector<pseudoprime> cases = {
        {2047, {23, 89}, {2}},
        {1373653, {829, 1657}, {2, 3}},
        {25326001, {2251, 11251}, {2, 3, 5}},
        {3215031751, {151, 751, 28351}, {2, 3, 5, 7}},
        {4759123141, {48781, 97561}, {2, 7, 61}},
        {1122004669633, {611557, 1834669}, {2, 13, 23, 1662803}},
        {2152302898747, {6763, 10627, 29947}, {2, 3, 5, 7, 11}},
        {3474749660383, {1303, 16927, 157543}, {2, 3, 5, 7, 11, 13}},
        {341550071728321, {10670053, 32010157}, {2, 3, 5, 7, 11, 13, 17}},
        {3825123056546413051, {149491, 747451, 34233211}, {2, 3, 5, 7, 11, 13, 17, 19, 23}},
        // Carmichael numbers: Fermat liars to every base prime to them.
        {561, {3, 11, 17}, {}},
        {1105, {5, 13, 17}, {}},
        {1729, {7, 13, 19}, {}},
        {41041, {7, 11, 13, 41}, {}},
        {825265, {5, 7, 17, 19, 73}, {}},
    };
    return cases;
}

TEST(Primality, KnownStrongPseudoprimesAreComposite)
{
    for (const pseudoprime& c : pseudoprimes()) {
        std::uint64_t product = 1;
        for (const std::uint64_t f : c.factors)
            product *= f;
        ASSERT_EQ(product, c.n) << "the case's own factors";
        for (const std::uint64_t base : c.bases)
            EXPECT_TRUE(is_strong_probable_prime(c.n, base)) << c.n << " to base " << base;
        EXPECT_FALSE(is_prime_u64(c.n)) << c.n;
    }
    // The base-2 strong pseudoprimes below 10^5, found here by their
    // definition, are what trial division below 512 must not hide: each
    // one with a factor above it is tested and refused.
    const std::vector<bool> prime = plain_window(0, 100000);
    int found = 0;
    for (std::uint64_t n = 3; n <= 100000; n += 2)
        if (!prime[n] && is_strong_probable_prime(n, 2)) {
            ++found;
            EXPECT_FALSE(is_prime_u64(n)) << n;
        }
    EXPECT_EQ(found, 16);  // 2047, 3277, ..., 90751
}

// Carmichael numbers (6k + 1)(12k + 1)(18k + 1) whose three factors are
// prime, the first from k = 1, 900, 9000 and 90000: near 1729, 2^40, 2^50
// and 2^60.
TEST(Primality, ChernickCarmichaelNumbersAreComposite)
{
    const std::vector<bool> prime = plain_window(0, 1u << 21);
    for (const std::uint64_t start : numbers{1, 900, 9000, 90000}) {
        std::uint64_t k = start;
        while (!(prime[6 * k + 1] && prime[12 * k + 1] && prime[18 * k + 1]))
            ++k;
        const std::uint64_t n = (6 * k + 1) * (12 * k + 1) * (18 * k + 1);
        EXPECT_FALSE(is_prime_u64(n)) << n << " from k = " << k;
    }
}

// Squares of the primes just below 2^32 and products of two of them: no
// factor that trial division finds, and near 2^64.
TEST(Primality, ProductsOfPrimesNear2To32AreComposite)
{
    const std::vector<std::uint32_t> primes = zt::primes_between(TWO_32 - 1000, TWO_32 - 1);
    ASSERT_GE(primes.size(), 20u);
    EXPECT_EQ(primes.back(), 4294967291u);
    for (const std::uint32_t p : primes) {
        EXPECT_TRUE(is_prime_u64(p)) << p;
        for (const std::uint32_t q : primes)
            ASSERT_FALSE(is_prime_u64(std::uint64_t{p} * q)) << p << " * " << q;
    }
    // And of the primes just above 2^32 by those below: products of 64
    // bits exactly.
    for (const std::uint64_t p : numbers{4294967311, 4294967357})
        for (const std::uint32_t q : primes)
            ASSERT_FALSE(is_prime_u64(p * q)) << p << " * " << q;
}

TEST(Primality, PrimesNextTo2To64)
{
    std::vector<bool> prime(1200, false);  // 2^64 - 1200 + i
    for (const std::uint64_t below : BELOW_TOP)
        prime[1200 - below] = true;
    expect_window(TOP - 1199, TOP, prime);
    EXPECT_EQ(LARGEST_PRIME_64, TOP - 58);
}

// Below 2^32: every number up to past 512^2, where trial division alone
// decides, and windows at random places and at the top, against the plain
// sieve; above it, windows at each base set's bound, against a plain sieve
// of the window.
TEST(Primality, WholeWindowsAgreeWithThePlainSieve)
{
    const unsigned seed = zt::test_seed();
    SCOPED_TRACE(zt::seed_trace(seed));
    std::mt19937_64 random(seed);
    const std::uint64_t start = 300000 / SCALE;
    expect_window(0, start, plain_window(0, start));
    std::vector<std::uint64_t> lows = {TWO_32 - 20000 / SCALE, 4759123141 - 2000 / SCALE,
                                       1122004669633 - 2000 / SCALE, 2152302898747 - 2000 / SCALE,
                                       3474749660383 - 2000 / SCALE};
    for (int i = 0; i < 4; ++i)
        lows.push_back(random() % (TWO_32 - 20000));
    for (const std::uint64_t lo : lows) {
        const std::uint64_t hi = lo + 4000 / SCALE;
        SCOPED_TRACE(lo);
        expect_window(lo, hi, plain_window(lo, hi));
    }
}

// Random numbers of every size, and whole windows near 2^64 and at the
// largest of the set bounds, against GMP.
TEST(Primality, AgreesWithGmp)
{
    ZERKA_NEEDS_GMP();
#if defined(ZERKA_HAVE_GMP)
    const unsigned seed = zt::test_seed();
    SCOPED_TRACE(zt::seed_trace(seed));
    std::mt19937_64 random(seed);
    for (int bits = 2; bits <= 64; ++bits)
        for (int i = 0; i < 3000; ++i) {
            const std::uint64_t n = (random() >> (64 - bits)) | (std::uint64_t{1} << (bits - 1));
            ASSERT_EQ(is_prime_u64(n), gmp_says_prime(n)) << n;
        }
    for (const std::uint64_t lo :
         numbers{TOP - 100000, 3825123056546413051 - 20000, 341550071728321 - 20000,
                 std::uint64_t{1} << 63, random()}) {
        const std::uint64_t hi = lo >= TOP - 40000 ? TOP : lo + 40000;
        for (std::uint64_t n = lo;; ++n) {
            ASSERT_EQ(is_prime_u64(n), gmp_says_prime(n)) << n;
            if (n == hi)
                break;
        }
    }
    // The next prime of random numbers of every size, as GMP's after n - 1.
    mpz_t z;
    mpz_init(z);
    for (int bits = 2; bits <= 64; ++bits)
        for (int i = 0; i < 100; ++i) {
            const std::uint64_t n = (random() >> (64 - bits)) % LARGEST_PRIME_64;
            const std::uint64_t before = n == 0 ? 0 : n - 1;
            mpz_import(z, 1, 1, sizeof before, 0, 0, &before);
            mpz_nextprime(z, z);
            std::uint64_t expected = 0;
            mpz_export(&expected, nullptr, 1, sizeof expected, 0, 0, z);
            std::uint64_t p = 0;
            ASSERT_EQ(zerka_next_prime64(nullptr, n, &p), 0) << n;
            ASSERT_EQ(p, n <= 2 ? 2 : expected) << n;
        }
    mpz_clear(z);
#endif
}

// The first prime of candidates in their order, across groups and 2^32,
// against the test of each.
TEST(Primality, FirstPrimeOfCandidatesInTheirOrder)
{
    const unsigned seed = zt::test_seed();
    SCOPED_TRACE(zt::seed_trace(seed));
    std::mt19937_64 random(seed);
    const std::uint64_t heights[] = {1000, TWO_32 - 40, TWO_32 + 1, std::uint64_t{1} << 50,
                                     TOP - 2000};
    for (const std::uint64_t height : heights)
        for (int round = 0; round < 300; ++round) {
            std::vector<std::uint64_t> candidates;
            const std::size_t count = random() % 16;
            const bool descending = (random() & 1) != 0;
            std::uint64_t n = (height + random() % 1000) | 1;
            for (std::size_t i = 0; i < count; ++i) {
                candidates.push_back(n);
                n = descending ? n - 2 * (1 + random() % 4) : n + 2 * (1 + random() % 4);
            }
            std::size_t expected = 0;
            while (expected < count && !is_prime_u64(candidates[expected]))
                ++expected;
            ASSERT_EQ(first_prime(candidates.data(), count), expected)
                << "from " << (count > 0 ? candidates[0] : 0) << ", " << count << " candidates";
        }
}

// Whether the number is prime as a question with `table` must say.
using prime_rule = std::function<bool(std::uint64_t)>;

// Every n of [lo, hi]: zerka_is_prime64 as `prime` says, and the next and
// previous primes the nearest numbers it says are prime (ERANGE where none
// is), both found by a walk over the window and past its ends.
void expect_calls_over(const zerka_table* table, std::uint64_t lo, std::uint64_t hi,
                       const prime_rule& prime)
{
    SCOPED_TRACE("window " + std::to_string(lo) + " ... " + std::to_string(hi));
    std::uint64_t next = 0;  // 0: none
    for (std::uint64_t m = hi; m != 0 && next == 0; ++m)
        if (prime(m))
            next = m;
    std::uint64_t prev = 0;
    for (std::uint64_t m = lo; m-- > 2 && prev == 0;)
        if (prime(m))
            prev = m;
    for (std::uint64_t n = hi;; --n) {
        int is = -1;
        ASSERT_EQ(zerka_is_prime64(table, n, &is), 0) << n;
        ASSERT_EQ(is, prime(n) ? 1 : 0) << n;
        if (is == 1)
            next = n;
        std::uint64_t p = 7;
        ASSERT_EQ(zerka_next_prime64(table, n, &p), next != 0 ? 0 : ERANGE) << n;
        ASSERT_EQ(p, next != 0 ? next : 7) << n;
        if (n == lo)
            break;
    }
    for (std::uint64_t n = lo;; ++n) {
        if (prime(n))
            prev = n;
        std::uint64_t p = 7;
        ASSERT_EQ(zerka_prev_prime64(table, n, &p), prev != 0 ? 0 : ERANGE) << n;
        ASSERT_EQ(p, prev != 0 ? prev : 7) << n;
        if (n == hi)
            break;
    }
}

// With no table: windows at the ends of the 64-bit numbers, at 2^32, where
// the window sieve takes over from one number at a time, around the longest
// gap between primes below 2^64 (1550 after 18361375334787046697) and at
// random heights.
TEST(Primality, NeighboursWithoutATableOverWholeWindows)
{
    const unsigned seed = zt::test_seed();
    SCOPED_TRACE(zt::seed_trace(seed));
    std::mt19937_64 random(seed);
    const prime_rule test = [](std::uint64_t n) { return is_prime_u64(n); };
    const std::uint64_t width = 3000 / SCALE;
    expect_calls_over(nullptr, 0, width, test);
    expect_calls_over(nullptr, TOP - width, TOP, test);
    expect_calls_over(nullptr, TWO_32 - width / 2, TWO_32 + width / 2, test);
    expect_calls_over(nullptr, 18361375334787046697u - 10, 18361375334787046697u + 1560, test);
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t lo = random() >> (random() % 40);
        expect_calls_over(nullptr, lo, lo + width / 4, test);
    }
    std::uint64_t p = 0;
    ASSERT_EQ(zerka_next_prime64(nullptr, 18361375334787046698u, &p), 0);
    EXPECT_EQ(p, 18361375334787046697u + 1550);
}

// The window sieve keeps exactly the numbers with no factor among its
// primes, on either way, at random heights: a prime it lost deep in a
// window would be missed only where no prime comes before it.
TEST(Primality, TheWindowSieveKeepsExactlyTheNumbersWithoutSmallFactors)
{
    const unsigned seed = zt::test_seed();
    SCOPED_TRACE(zt::seed_trace(seed));
    std::mt19937_64 random(seed);
    constexpr std::uint64_t ODDS = std::uint64_t{64} * NEIGHBOUR_WINDOW_WORDS;
    std::vector<std::uint64_t> window(NEIGHBOUR_WINDOW_WORDS);
    for (int round = 0; round < 3000 / static_cast<int>(SCALE); ++round) {
        const std::uint64_t m = ((random() >> (random() % 55)) | 1) % (TOP - 2 * ODDS) +
                                NEIGHBOUR_SIEVE_LIMIT + 2 * ODDS;
        for (const bool ahead : {true, false}) {
            neighbour_window(m | 1, ahead, window.data());
            for (std::uint64_t i = 0; i < ODDS; ++i) {
                const std::uint64_t n = ahead ? (m | 1) + 2 * i : (m | 1) - 2 * i;
                bool kept = true;
                for (std::uint64_t p = 3; p < NEIGHBOUR_SIEVE_LIMIT && kept; p += 2)
                    kept = n % p != 0 || !is_prime_u64(p);
                ASSERT_EQ(((window[i / 64] >> (i % 64)) & 1) != 0, kept)
                    << n << ", " << i << (ahead ? " ahead of " : " behind ") << (m | 1);
            }
        }
    }
}

// The bounded searches stop at their bounds, which the calls with a table
// rely on: random subranges of a window, against a walk.
TEST(Primality, BoundedSearchesStopAtTheirBounds)
{
    const unsigned seed = zt::test_seed();
    SCOPED_TRACE(zt::seed_trace(seed));
    std::mt19937_64 random(seed);
    for (const std::uint64_t height : numbers{0, 400, std::uint64_t{1} << 40, TOP - 3000}) {
        for (int round = 0; round < 200 / static_cast<int>(SCALE); ++round) {
            std::uint64_t from = height + random() % 3000;
            std::uint64_t to = height + random() % 3000;
            if (from > to)
                std::swap(from, to);
            std::uint64_t least = 0;
            std::uint64_t greatest = 0;
            for (std::uint64_t m = from; m <= to; ++m)
                if (is_prime_u64(m)) {
                    least = least == 0 ? m : least;
                    greatest = m;
                }
            std::uint64_t p = 0;
            ASSERT_EQ(least_prime_in(from, to, p), least != 0) << from << " ... " << to;
            if (least != 0) {
                ASSERT_EQ(p, least) << from << " ... " << to;
            }
            ASSERT_EQ(greatest_prime_in(from, to, p), greatest != 0) << from << " ... " << to;
            if (greatest != 0) {
                ASSERT_EQ(p, greatest) << from << " ... " << to;
            }
        }
    }
    std::uint64_t p = 0;
    EXPECT_FALSE(least_prime_in(TOP - 57, TOP, p));
    EXPECT_FALSE(least_prime_in(10, 9, p));
    EXPECT_FALSE(greatest_prime_in(0, 1, p));
    EXPECT_TRUE(greatest_prime_in(0, 2, p));
    EXPECT_EQ(p, 2u);
}

// ---- The library's calls ----------------------------------------------------

TEST(Library64, ErrorsAndTheirOrder)
{
    zerka_table* table = nullptr;
    ASSERT_EQ(zerka_sieve(1000, &table), 0);
    for (const zerka_table* t :
         {static_cast<const zerka_table*>(nullptr), static_cast<const zerka_table*>(table)}) {
        // EINVAL first: a null `prime`, whatever n.
        for (const std::uint64_t n : numbers{0, 1, 97, TOP - 58, TOP}) {
            EXPECT_EQ(zerka_is_prime64(t, n, nullptr), EINVAL) << n;
            EXPECT_EQ(zerka_next_prime64(t, n, nullptr), EINVAL) << n;
            EXPECT_EQ(zerka_prev_prime64(t, n, nullptr), EINVAL) << n;
        }
        // Then ERANGE where no 64-bit answer is, the result untouched.
        struct range_case {
            std::uint64_t n;
            int next;
            std::uint64_t next_prime;
            int prev;
            std::uint64_t prev_prime;
        };
        const range_case cases[] = {
            {0, 0, 2, ERANGE, 5},
            {1, 0, 2, ERANGE, 5},
            {2, 0, 2, 0, 2},
            {3, 0, 3, 0, 3},
            {4, 0, 5, 0, 3},
            {TOP - 59, 0, TOP - 58, 0, TOP - 82},
            {TOP - 58, 0, TOP - 58, 0, TOP - 58},
            {TOP - 57, ERANGE, 5, 0, TOP - 58},
            {TOP, ERANGE, 5, 0, TOP - 58},
        };
        for (const range_case& c : cases) {
            std::uint64_t p = 5;
            EXPECT_EQ(zerka_next_prime64(t, c.n, &p), c.next) << c.n;
            EXPECT_EQ(p, c.next_prime) << c.n;
            p = 5;
            EXPECT_EQ(zerka_prev_prime64(t, c.n, &p), c.prev) << c.n;
            EXPECT_EQ(p, c.prev_prime) << c.n;
            int is = -1;
            EXPECT_EQ(zerka_is_prime64(t, c.n, &is), 0) << c.n;
            EXPECT_EQ(is, is_prime_u64(c.n) ? 1 : 0) << c.n;
        }
    }
    zerka_close(table);
}

class Library64Tables : public zt::ScratchDir {
  protected:
    // The rule of a handle that holds lowest ... covers of `words`.
    static prime_rule rule_of(const std::vector<std::uint32_t>& words, std::uint64_t lowest,
                              std::uint64_t covers)
    {
        return [&words, lowest, covers](std::uint64_t n) {
            if (n < lowest || n > covers)
                return is_prime_u64(n);
            if ((n & 1) == 0)
                return n == 2;
            return ((words[n / 64] >> ((n % 64) / 2)) & 1) != 0;
        };
    }
};

// A table of true primes answers as no table does, from its bits within it
// and by the test beyond, across its end.
TEST_F(Library64Tables, AWholeTableOfPrimesAnswersAsNone)
{
    zerka_table* table = nullptr;
    ASSERT_EQ(zerka_sieve(100000, &table), 0);
    const std::uint64_t covers = zerka_covers(table);
    const prime_rule test = [](std::uint64_t n) { return is_prime_u64(n); };
    expect_calls_over(table, 0, 600, test);
    expect_calls_over(table, covers - 600, covers + 600, test);
    zerka_close(table);
}

// A table of any bits answers from them where it holds the number, and by
// the test elsewhere: the searches go on past its ends through empty words,
// whole or ranged, and a range past the file's end holds nothing.
TEST_F(Library64Tables, ATableOfAnyBitsAnswersFromThemWhereItHoldsTheNumber)
{
    const unsigned seed = zt::test_seed();
    SCOPED_TRACE(zt::seed_trace(seed));
    std::mt19937 random(seed);
    // Searches from empty words at a handle's ends leave it, to a prime
    // just past the end (64 * 3003 + 1) or just before the start of the
    // ranged open (64 * 1001 - 1), or just past its end (64 * 1500 + 1).
    constexpr std::uint32_t WORDS = 3003;
    constexpr std::uint32_t FIRST = 1001;
    constexpr std::uint32_t LAST = 1499;
    for (const std::uint64_t p : numbers{64 * WORDS + 1, 64 * FIRST - 1, 64 * (LAST + 1) + 1})
        ASSERT_TRUE(is_prime_u64(p)) << p;
    std::vector<std::uint32_t> words = zt::random_table_words(WORDS, 20, 40, 100, random);
    for (std::uint32_t w = WORDS - 20; w < WORDS; ++w)
        words[w] = 0;
    for (std::uint32_t w = FIRST; w < FIRST + 20; ++w)
        words[w] = 0;
    for (std::uint32_t w = LAST - 20; w <= LAST; ++w)
        words[w] = 0;
    const std::string file = path("any.o8");
    zt::write_file(file, zt::words_to_bytes(words));

    zerka_table* whole = nullptr;
    ASSERT_EQ(zerka_open(file.c_str(), &whole), 0);
    const std::uint64_t covers = 64 * WORDS - 1;
    ASSERT_EQ(zerka_covers(whole), covers);
    const prime_rule of_whole = rule_of(words, 0, covers);
    expect_calls_over(whole, 0, 700, of_whole);
    expect_calls_over(whole, covers - 2000, covers + 300, of_whole);
    // Where the handle holds n, its bits are zerka_is_prime's.
    for (std::uint64_t n = 60000; n < 62000; ++n) {
        int bit = -1;
        int is = -2;
        ASSERT_EQ(zerka_is_prime(whole, static_cast<std::uint32_t>(n), &bit), 0);
        ASSERT_EQ(zerka_is_prime64(whole, n, &is), 0);
        ASSERT_EQ(is, bit) << n;
    }
    zerka_close(whole);

    zerka_table* ranged = nullptr;
    ASSERT_EQ(zerka_open_range(file.c_str(), 64 * FIRST + 5, 64 * LAST + 7, &ranged), 0);
    const std::uint64_t lowest = std::uint64_t{64} * FIRST;
    const std::uint64_t end = std::uint64_t{64} * (LAST + 1) - 1;
    ASSERT_EQ(zerka_covers(ranged), end);
    const prime_rule of_ranged = rule_of(words, lowest, end);
    expect_calls_over(ranged, lowest - 400, lowest + 1600, of_ranged);
    expect_calls_over(ranged, end - 1800, end + 400, of_ranged);
    zerka_close(ranged);

    zerka_table* past = nullptr;
    ASSERT_EQ(zerka_open_range(file.c_str(), 64 * WORDS + 100, 64 * WORDS + 200, &past), 0);
    const prime_rule test = [](std::uint64_t n) { return is_prime_u64(n); };
    expect_calls_over(past, covers - 300, covers + 300, test);
    zerka_close(past);
}

// One handle asked from several threads at once: the answers of one.
TEST_F(Library64Tables, ManyThreadsOnOneHandle)
{
    zerka_table* table = nullptr;
    ASSERT_EQ(zerka_sieve(1000000, &table), 0);
    const unsigned seed = zt::test_seed();
    SCOPED_TRACE(zt::seed_trace(seed));
    std::mt19937_64 random(seed);
    std::vector<std::uint64_t> numbers(400 / SCALE);
    for (std::uint64_t& n : numbers)
        n = (random() >> (random() % 64)) % (TOP - 100);
    std::vector<std::uint64_t> nexts;
    for (const std::uint64_t n : numbers) {
        std::uint64_t p = 0;
        ASSERT_EQ(zerka_next_prime64(table, n, &p), 0);
        nexts.push_back(p);
    }
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (std::size_t i = 0; i < numbers.size(); ++i) {
                std::uint64_t p = 0;
                int is = -1;
                wrong[t] += zerka_next_prime64(table, numbers[i], &p) != 0 || p != nexts[i];
                wrong[t] += zerka_prev_prime64(table, nexts[i], &p) != 0 || p != nexts[i];
                wrong[t] += zerka_is_prime64(table, nexts[i], &is) != 0 || is != 1;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
    zerka_close(table);
}

}  // namespace
