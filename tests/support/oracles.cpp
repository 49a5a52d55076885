// Oracles for the tests.
#include "support/oracles.hpp"

#include <algorithm>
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

bool primesieve_primes(std::uint64_t lo, std::uint64_t hi, std::vector<std::uint32_t>& primes)
{
    const std::string command = "primesieve " + std::to_string(lo) + " " + std::to_string(hi) +
                                " -p --threads=1 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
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
    return primesieve_primes(2, 10, primes) && primes.size() == 4;
}

bool model_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool model_bound(const std::string& text, std::uint32_t& value)
{
    if (text.empty() || !model_digit(text[0]))
        return false;
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < text.size() && model_digit(text[k]); ++k)
        v = std::min<std::uint64_t>(v * 10 + static_cast<std::uint64_t>(text[k] - '0'),
                                    0xFFFFFFFFull);
    value = static_cast<std::uint32_t>(v);
    return v >= 2 && v <= 4100000000ull;
}

std::int32_t model_cols(const std::string& text)
{
    std::size_t k = 0;
    while (k < text.size() && std::strchr(" \t\n\v\f\r", text[k]) != nullptr && text[k] != '\0')
        ++k;
    bool negative = false;
    if (k < text.size() && (text[k] == '+' || text[k] == '-'))
        negative = text[k++] == '-';
    std::uint32_t v = 0;
    for (; k < text.size() && model_digit(text[k]); ++k)
        v = v * 10u + static_cast<std::uint32_t>(text[k] - '0');
    return static_cast<std::int32_t>(negative ? 0u - v : v);
}

std::string listing_text(std::int32_t cols, const std::vector<std::uint32_t>& numbers,
                         std::int32_t column)
{
    std::string out;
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
        out.append(text,
                   static_cast<std::size_t>(std::snprintf(text, sizeof text, " %10u", numbers[k])));
        ++on_row;
    }
    return out;
}

std::string expected_listing(std::uint32_t min, std::uint32_t upper, std::int32_t cols,
                             const std::vector<std::uint32_t>& primes)
{
    return "prime numbers from " + std::to_string(min) + " to " + std::to_string(upper) + "\n" +
           listing_text(cols, primes) + (cols != 0 ? "\nend\n" : "end\n");
}

}  // namespace zt
