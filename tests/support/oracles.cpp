// SPDX-License-Identifier: BSD-2-Clause
// Oracles for the tests.
#include "support/oracles.hpp"

#include "support/command_line_cases.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace zt {

std::string banner()
{
    return "zerka  1.2   (qv)\n";
}

std::string usage_text(const std::string& program)
{
    return "USAGE: " + program +
           " [-p[cols] min] max [primefile]\n\n"
           "       without -p: calculates all prime numbers <= max  and\n"
           "                   stores result in primefile [default=primtab.o8]\n\n"
           "               -p: prints selected part of primefile\n"
           "                   2 <= min <= max <= 4100000000\n"
           "                   cols = output columns [default=0 (flush left)]\n";
}

unsigned test_seed()
{
    // The text is read as decimal up to the first character that is no digit, and text that starts
    // with no number gives seed 0, not a fresh one.
    if (const char* given = std::getenv("ZERKA_TEST_SEED"))
        return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
    return std::random_device{}();
}

std::string seed_trace(unsigned seed)
{
    return "seed " + std::to_string(seed) +
           " (replay with ZERKA_TEST_SEED=" + std::to_string(seed) + ")";
}

std::vector<std::uint32_t> primes_between(std::uint64_t lo, std::uint64_t hi)
{
    // Built on the first call and kept for later ones. Primes below 65536 suffice for n below
    // 2^32, since a composite that small has a prime factor no larger than its square root.
    static std::vector<std::uint32_t> small;
    if (small.empty())
        for (std::uint32_t n = 2; n < 65536; ++n) {
            bool prime = true;
            for (std::uint32_t d = 2; d * d <= n && prime; ++d)
                prime = n % d != 0;
            if (prime)
                small.push_back(n);
        }
    std::vector<std::uint32_t> found;
    // The 64-bit counter lets the loop end when hi is 4294967295, where a 32-bit one would wrap to
    // 0. If lo is above hi the result is empty.
    for (std::uint64_t n = lo < 2 ? 2 : lo; n <= hi; ++n) {
        bool prime = true;
        for (std::uint32_t d : small) {
            if (static_cast<std::uint64_t>(d) * d > n)
                break;
            if (n % d == 0) {
                prime = false;
                break;
            }
        }
        if (prime)
            found.push_back(static_cast<std::uint32_t>(n));
    }
    return found;
}

std::vector<std::uint32_t> table_words_between(std::uint32_t first, std::uint32_t last)
{
    // Widened before the subtraction so that the full range of word indices can't wrap to a size
    // of 0; first must not exceed last.
    std::vector<std::uint32_t> words(std::size_t{last} - first + 1);
    // Word w holds the odd numbers of 64w ... 64w + 63, one bit each: 67 goes to word 1, bit (67 &
    // 63) >> 1 = 1. The prime 2 is left out because its shift would set the bit of 3.
    for (const std::uint32_t p :
         primes_between(std::uint64_t{first} * 64, std::uint64_t{last} * 64 + 63))
        if (p != 2)
            words[p / 64 - first] |= 1u << ((p & 63) >> 1);
    return words;
}

std::vector<std::uint32_t> random_table_words(std::uint32_t count, std::uint32_t full_percent,
                                              std::uint32_t empty_percent, std::uint32_t longest,
                                              std::mt19937& random)
{
    std::vector<std::uint32_t> words(count);
    // Written unconditionally, so count must be at least 1.
    words[0] = 0x64B4CB6E;
    std::uniform_int_distribution<std::uint32_t> percent(0, 99);
    std::uniform_int_distribution<std::uint32_t> stretch(1, longest);
    for (std::uint32_t i = 1; i < count;) {
        // Draws run from 0 to 99, so 0 percent never passes this test and 100 always does. The
        // skipped words keep the zeros they were created with, and a stretch that runs past count
        // just ends the loop.
        if (percent(random) < empty_percent) {
            i += stretch(random);
            continue;
        }
        words[i] =
            percent(random) < full_percent ? 0xFFFFFFFFu : static_cast<std::uint32_t>(random());
        ++i;
    }
    return words;
}

bool primesieve_primes(std::uint64_t lo, std::uint64_t hi, std::vector<std::uint32_t>& primes)
{
    const std::string command = "primesieve " + std::to_string(lo) + " " + std::to_string(hi) +
                                " -p --threads=1 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    // A missing primesieve normally doesn't show here, since the shell still starts; it shows as a
    // nonzero status from pclose.
    if (pipe == nullptr)
        return false;
    primes.clear();
    unsigned long n = 0;
    while (std::fscanf(pipe, "%lu", &n) == 1)
        primes.push_back(static_cast<std::uint32_t>(n));
    return pclose(pipe) == 0;
}

bool have_primesieve()
{
    std::vector<std::uint32_t> primes;
    // The primes up to 10 are 2, 3, 5 and 7, so this checks that the output can be read, not just
    // that the command ran.
    return primesieve_primes(2, 10, primes) && primes.size() == 4;
}

bool model_bound(const std::string& text, std::uint32_t& value)
{
    // A digit first; then the C library's reading of the digits, which
    // saturates as a bound does, only later.
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    // strtoull sets errno on overflow but never clears it, so an old ERANGE would pass for a new
    // one.
    errno = 0;
    const unsigned long long read = std::strtoull(text.c_str(), nullptr, 10);
    // Written even when the bound is then refused: "5000000000" leaves 4294967295 and returns
    // false. Text after the digits is ignored.
    value =
        errno == ERANGE || read > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(read);
    return value >= 2 && value <= 4100000000u;
}

std::int32_t model_cols(const std::string& text)
{
    const char* c = text.c_str();
    c += std::strspn(c, COLUMN_COUNT_SPACES);
    const bool negative = *c == '-';
    if (*c == '+' || *c == '-')
        ++c;
    const std::string digits(c, std::strspn(c, "0123456789"));
    // The digits modulo 2^32, from the C library's readings of nine at a
    // time, which never overflow.
    std::uint64_t value = 0;
    // With value below 2^32 and shift at most 10^9, the sum stays below 2^64. For "4294967298",
    // the first nine digits give 429496729, then 429496729 * 10 + 8 modulo 2^32 is 2.
    for (std::size_t at = 0; at < digits.size(); at += 9) {
        const std::string nine = digits.substr(at, 9);
        std::uint64_t shift = 1;
        for (std::size_t k = 0; k < nine.size(); ++k)
            shift *= 10;
        value = (value * shift + std::strtoull(nine.c_str(), nullptr, 10)) % (1ull << 32);
    }
    const auto low = static_cast<std::uint32_t>(value);
    // Negated as unsigned, where wrapping is defined: "-1" becomes 4294967295, which converts to
    // -1.
    return static_cast<std::int32_t>(negative ? 0u - low : low);
}

std::string listing_text(std::int32_t cols, const std::vector<std::uint32_t>& numbers,
                         std::int32_t column)
{
    std::string out;
    // Wider than cols, so the count can't overflow on a row that never fills. A negative cols
    // breaks before every number but a leading 2.
    std::int64_t on_row = column;
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        char text[16];
        if (cols == 0) {
            out.append(text, static_cast<std::size_t>(
                                 std::snprintf(text, sizeof text, "%u\n", numbers[k])));
            continue;
        }
        if (k == 0 && numbers[k] == 2) {
            on_row = 0;
        } else if (on_row >= cols) {
            out += "\n";
            on_row = 0;
        }
        // Arguments are evaluated before append reads the buffer, so snprintf has filled it by
        // then; the field is 11 characters and fits with its terminator.
        out.append(text,
                   static_cast<std::size_t>(std::snprintf(text, sizeof text, " %10u", numbers[k])));
        ++on_row;
    }
    return out;
}

std::string expected_listing(std::uint32_t min, std::uint32_t upper, std::int32_t cols,
                             const std::vector<std::uint32_t>& primes)
{
    // With columns the last row is still open, so a newline must close it before "end"; with cols
    // 0 each number has already ended its line.
    return "prime numbers from " + std::to_string(min) + " to " + std::to_string(upper) + "\n" +
           listing_text(cols, primes) + (cols != 0 ? "\nend\n" : "end\n");
}

const std::vector<std::vector<std::uint32_t>>& tuplet_patterns(int k)
{
    // The empty entry 0 lets k index the array directly, and k must be within 0 ... 6. Patterns of
    // the same k end at the same offset, so the first one gives the span for all.
    static const std::vector<std::vector<std::uint32_t>> patterns[] = {
        {},
        {{0}},
        {{0, 2}},
        {{0, 2, 6}, {0, 4, 6}},
        {{0, 2, 6, 8}},
        {{0, 2, 6, 8, 12}, {0, 4, 6, 10, 12}},
        {{0, 4, 6, 10, 12, 16}},
    };
    return patterns[k];
}

}  // namespace zt
