// SPDX-License-Identifier: BSD-2-Clause
// The command-line grammar: the bounds, the column count, the usage text.
#include "cli/command_line.hpp"

#include "process/ending.hpp"
#include "process/output.hpp"

namespace zerka::internal {

namespace {

// Turns argument text into numbers without the C library's parsers, so overflow follows this
// grammar's own rules: bounds saturate and are then range-checked, while column counts wrap and
// are always accepted. Both readers stop at the first character that is not a digit and ignore the
// rest. A rejected bound goes through usage, which does not return.
bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

void usage(const char* program)
{
    print("USAGE: %s [-p[cols] min] max [primefile]\n\n", program);
    print("       without -p: calculates all prime numbers <= max  and\n");
    print("                   stores result in primefile [default=%s]\n\n", DEFAULT_TABLE_FILE);
    print("               -p: prints selected part of primefile\n");
    print("                   2 <= min <= max <= %u\n", LIMIT);
    print("                   cols = output columns [default=0 (flush left)]\n");
    end_process(STATUS_USAGE);
}

bool read_bound(const char* text, std::uint32_t& value)
{
    // Rejects empty text, a sign and leading white space alike.
    if (!is_digit(text[0]))
        return false;
    // Reading 4294967296, the value 429496729 exceeds (4294967295 - 6) / 10 = 429496728, so it
    // saturates, and further digits keep it there.
    constexpr std::uint32_t SATURATED = 0xFFFFFFFFu;
    value = 0;
    for (const char* c = text; is_digit(*c); ++c) {
        const auto digit = static_cast<std::uint32_t>(*c - '0');
        // Saturate rather than wrap: an over-long number stays too large.
        if (value > (SATURATED - digit) / 10u)
            value = SATURATED;
        else
            value = value * 10u + digit;
    }
    return value >= 2 && value <= LIMIT;
}

std::uint32_t parse_bound(const char* program, const char* text)
{
    std::uint32_t value = 0;
    if (!read_bound(text, value))
        usage(program);
    return value;
}

std::int32_t parse_cols(const char* text)
{
    while (is_space(*text))
        ++text;
    bool negative = false;
    // Only one sign is taken, so "-+5" reads as 0.
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';

    std::uint32_t value = 0;  // wraps modulo 2^32 by design
    for (; is_digit(*text); ++text)
        value = value * 10u + static_cast<std::uint32_t>(*text - '0');
    // Negation modulo 2^32: 3 becomes 4294967293, which the cast returns as -3.
    if (negative)
        value = 0u - value;
    return static_cast<std::int32_t>(value);
}

}  // namespace zerka::internal
