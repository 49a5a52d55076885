// SPDX-License-Identifier: BSD-2-Clause
// The library's questions, answered from an open table's words and index:
// bit k of word i stands for the odd number 64i + 2k + 1, and before[b]
// counts the set bits of the words before section b. The number 2 has no bit.
// A handle answers about the numbers from its lowest, 0 but for a ranged
// open, to its covers; its counts and ranks are from its lowest on.
#include "lib/queries.hpp"
#include "lib/bits.hpp"
#include "lib/handle.hpp"
#include "lib/tuning.hpp"

#include <cerrno>
#include <cstring>

namespace zerka::internal {

namespace {

constexpr std::uint32_t B = INDEX_SECTION_WORDS;

// The set bits of words 0 ... w - 1: the index's count at the nearer end of
// w's section, and the words between.
std::uint32_t bits_before_word(const zerka_table& t, std::uint32_t w)
{
    return count_before_word(t.before, t.word_count, w,
                             [&t](std::uint32_t first, std::uint32_t count) {
                                 return count_bits(t.words + first, count);
                             });
}

// The odd primes up to x, x <= covers.
std::uint32_t odd_primes_up_to(const zerka_table& t, std::uint32_t x)
{
    const std::uint32_t w = x >> 6;
    return bits_before_word(t, w) +
           static_cast<std::uint32_t>(__builtin_popcount(t.words[w] & bits_up_to(x & 63)));
}

// The odd prime of `rank` (1 = 3), rank <= odd_primes: the section from the
// samples and a search of the index between them, then the section's words.
std::uint32_t odd_prime_of_rank(const zerka_table& t, std::uint32_t rank)
{
    const std::uint32_t j = (rank - 1) / INDEX_SAMPLE_PRIMES;
    std::uint32_t low = t.samples[j];       // before[low] < rank
    std::uint32_t high = t.samples[j + 1];  // before[high + 1] >= rank
    while (low < high) {
        const std::uint32_t middle = low + (high - low + 1) / 2;
        if (t.before[middle] < rank)
            low = middle;
        else
            high = middle - 1;
    }
    std::uint32_t left = rank - t.before[low];
    for (std::uint32_t w = low * B;; ++w) {
        const auto bits = static_cast<std::uint32_t>(__builtin_popcount(t.words[w]));
        if (left <= bits)
            return 64 * w + 2 * nth_set_bit(t.words[w], left) + 1;
        left -= bits;
    }
}

}  // namespace

// The least odd prime >= the odd m <= covers, looked for in m's section
// first; false when there is none.
bool odd_prime_from(const zerka_table& t, std::uint32_t m, std::uint32_t& prime)
{
    std::uint32_t w = m >> 6;
    const std::uint32_t section = w / B;
    std::uint32_t end = (section + 1) * B;
    if (end > t.word_count)
        end = t.word_count;
    std::uint32_t bits = t.words[w] & bits_from(m & 63);
    for (;;) {
        if (bits != 0) {
            prime = 64 * w + 2 * static_cast<std::uint32_t>(__builtin_ctz(bits)) + 1;
            return true;
        }
        if (++w == end)
            break;
        bits = t.words[w];
    }
    const std::uint32_t rank = t.before[section + 1] + 1;  // the first of the next sections
    if (rank > t.odd_primes)
        return false;
    prime = odd_prime_of_rank(t, rank);
    return true;
}

// The greatest odd prime <= the odd m <= covers, looked for in m's section
// first; false when there is none.
bool odd_prime_to(const zerka_table& t, std::uint32_t m, std::uint32_t& prime)
{
    std::uint32_t w = m >> 6;
    const std::uint32_t start = w / B * B;
    std::uint32_t bits = t.words[w] & bits_up_to(m & 63);
    for (;;) {
        if (bits != 0) {
            prime = 64 * w + 2 * (31 - static_cast<std::uint32_t>(__builtin_clz(bits))) + 1;
            return true;
        }
        if (w == start)
            break;
        bits = t.words[--w];
    }
    const std::uint32_t rank = t.before[start / B];  // the last of the sections before
    if (rank == 0)
        return false;
    prime = odd_prime_of_rank(t, rank);
    return true;
}

}  // namespace zerka::internal

using namespace zerka::internal;

extern "C" const char* zerka_version(void)
{
    return ZERKA_VERSION;
}

extern "C" const char* zerka_strerror(int error)
{
    switch (error) {
    case ERANGE:
        return "The table holds no answer (a number past its end, or no such prime in it)";
    case ZERKA_TOO_SHORT:
        return "is too short";
    case ZERKA_NOT_A_TABLE:
        return "is not a prime table";
    default:
        break;
    }
#if defined(__GLIBC__)
    // strerror's text without its buffer, which another thread may reuse.
    const char* text = error >= 0 ? strerrordesc_np(error) : nullptr;
    return text != nullptr ? text : "Unknown error";
#else
    return std::strerror(error);
#endif
}

extern "C" std::uint32_t zerka_covers(const zerka_table* table)
{
    return table != nullptr ? covers(*table) : 0;
}

extern "C" int zerka_is_prime(const zerka_table* table, std::uint32_t n, int* prime)
{
    if (table == nullptr || prime == nullptr)
        return EINVAL;
    if (n > covers(*table) || n < lowest(*table))
        return ERANGE;
    *prime = table_says_prime(*table, n) ? 1 : 0;
    return 0;
}

extern "C" int zerka_count(const zerka_table* table, std::uint32_t min, std::uint32_t max,
                           std::uint64_t* count)
{
    if (table == nullptr || count == nullptr)
        return EINVAL;
    if (min > max) {
        *count = 0;
        return 0;
    }
    if (max > covers(*table) || min < lowest(*table))
        return ERANGE;
    const std::uint32_t below = min >= 2 ? odd_primes_up_to(*table, min - 1) : 0;
    *count = std::uint64_t{odd_primes_up_to(*table, max)} - below + (min <= 2 && max >= 2);
    return 0;
}

extern "C" int zerka_nth_prime(const zerka_table* table, std::uint64_t n, std::uint32_t* prime)
{
    if (table == nullptr || prime == nullptr || n == 0)
        return EINVAL;
    // Ranks count from 2: a range that does not start there has none.
    if (n - 1 > table->odd_primes || table->first_word != 0)
        return ERANGE;
    *prime = n == 1 ? 2 : odd_prime_of_rank(*table, static_cast<std::uint32_t>(n - 1));
    return 0;
}

extern "C" int zerka_next_prime(const zerka_table* table, std::uint32_t n, std::uint32_t* prime)
{
    if (table == nullptr || prime == nullptr)
        return EINVAL;
    if (n > covers(*table) || n < lowest(*table))
        return ERANGE;
    if (n <= 2) {
        *prime = 2;
        return 0;
    }
    std::uint32_t found = 0;
    if (!odd_prime_from(*table, n | 1, found))
        return ERANGE;
    *prime = found;
    return 0;
}

extern "C" int zerka_prev_prime(const zerka_table* table, std::uint32_t n, std::uint32_t* prime)
{
    if (table == nullptr || prime == nullptr)
        return EINVAL;
    if (n < 2 || n > covers(*table) || n < lowest(*table))
        return ERANGE;
    // An odd prime is found wherever the handle holds word 0, whose
    // signature holds 3; a ranged open's range may hold none.
    std::uint32_t found = 2;
    if (n >= 3 && !odd_prime_to(*table, (n & 1) != 0 ? n : n - 1, found))
        return ERANGE;
    *prime = found;
    return 0;
}

extern "C" int zerka_primes(const zerka_table* table, std::uint32_t* from, std::uint32_t max,
                            std::uint32_t* out, std::size_t capacity, std::size_t* got)
{
    if (table == nullptr || from == nullptr || out == nullptr || got == nullptr || capacity == 0)
        return EINVAL;
    const zerka_table& t = *table;
    std::uint32_t min = *from;
    if (min > max) {
        *got = 0;
        return 0;
    }
    if (max > covers(t) || min < lowest(t))
        return ERANGE;
    std::size_t given = 0;
    if (min <= 2 && max >= 2) {
        out[given++] = 2;
        min = 3;
    }
    if (min < 3)
        min = 3;
    if (min > max) {
        *from = max + 1;  // max <= covers < 2^32 - 1
        *got = given;
        return 0;
    }
    const std::uint32_t last = max >> 6;
    const std::uint32_t last_mask = bits_up_to(max & 63);
    const std::uint32_t w = min >> 6;
    std::uint32_t bits = t.words[w] & bits_from(min & 63);
    if (w == last)
        bits &= last_mask;
    std::uint32_t resume = 0;
    given = walk(t.words, w, last, bits, last_mask, out, given, capacity, resume);
    *from = resume != 0 ? resume : max + 1;
    *got = given;
    return 0;
}
