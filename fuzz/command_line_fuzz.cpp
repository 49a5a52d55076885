// SPDX-License-Identifier: BSD-2-Clause
// Fuzzes the readers of the command line's column count and bounds with
// texts made from the grammar's tables of cases (the tests'), whose reading
// is known from how they were made, never from reading them again:
// - a case, white space before it for a column count, then a character that
//   neither grammar takes and any bytes: reads as the case; white space
//   before a bound rejects it;
// - white space, a sign, zeros and the digits of a 64-bit number with nines
//   after them, then such a character and any bytes: a column count of the
//   number, signed, modulo 2^32; a bound, when neither white space nor a
//   sign comes first, of the digits as the C library reads them, saturated
//   at 2^32 - 1.
// Any bytes at all, taken as an argument comes, read as the tests' models of
// the grammar say.
#include "cli/command_line.hpp"
#include "support/command_line_cases.hpp"
#include "support/oracles.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

using namespace zerka::internal;

namespace {

// The bytes up to the first NUL, as an argument holds them.
std::string argument_of(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    return text.substr(0, text.find('\0'));
}

// A character that neither grammar takes, from `byte`: the byte itself
// unless it is a digit, a sign or white space. NUL ends the text.
std::string stop_from(std::uint8_t byte)
{
    const char c = static_cast<char>(byte);
    if (c == '\0')
        return "";
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' ||
        std::strchr(zt::COLUMN_COUNT_SPACES, c) != nullptr)
        return "x";
    return std::string(1, c);
}

void expect_cols(const std::string& text, std::int32_t cols)
{
    if (parse_cols(text.c_str()) != cols)
        std::abort();
}

// `bound` 0: rejected.
void expect_bound(const std::string& text, std::uint32_t bound)
{
    std::uint32_t value = 0;
    const bool accepted = read_bound(text.c_str(), value);
    if (accepted != (bound != 0) || (accepted && value != bound))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Any bytes, against the tests' models, which read the digits through
    // the C library.
    const std::string any = argument_of(data, size);
    std::uint32_t expected = 0;
    expect_bound(any, zt::model_bound(any, expected) ? expected : 0);
    expect_cols(any, zt::model_cols(any));

    constexpr std::size_t HEAD = 13;
    if (size < HEAD)
        return 0;
    std::uint64_t number = 0;
    for (std::size_t k = 0; k < 8; ++k)
        number |= std::uint64_t{data[4 + k]} << 8 * k;
    std::string spaces;
    for (std::uint32_t k = 0; k < (data[2] & 7u); ++k)
        spaces += zt::COLUMN_COUNT_SPACES[data[4 + k] % (sizeof zt::COLUMN_COUNT_SPACES - 1)];
    const std::string after =
        stop_from(data[12]) + (data[12] != 0 ? argument_of(data + HEAD, size - HEAD) : "");

    // A case, with white space before it and a stop after it.
    const zt::column_count_case& cols_case =
        zt::COLUMN_COUNT_CASES[data[0] % std::size(zt::COLUMN_COUNT_CASES)];
    expect_cols(spaces + cols_case.text + after, cols_case.cols);
    const zt::bound_case& bound_case = zt::BOUND_CASES[data[1] % std::size(zt::BOUND_CASES)];
    expect_bound(bound_case.text + after, bound_case.bound);
    expect_bound(spaces + bound_case.text + after, spaces.empty() ? bound_case.bound : 0);

    // A number of known value, signed, from its digits.
    const char* const signs[] = {"", "+", "-", ""};
    const std::string sign = signs[data[2] >> 3 & 3u];
    const bool has_number = (data[3] & 1u) != 0;
    const std::uint32_t nines = data[3] >> 1 & 31u;
    std::string digits(data[2] >> 5, '0');
    std::uint64_t wrapped = 0;  // the digits' value modulo 2^64
    if (has_number) {
        digits += std::to_string(number) + std::string(nines, '9');
        std::uint64_t power = 1;
        for (std::uint32_t k = 0; k < nines; ++k)
            power *= 10;
        wrapped = number * power + (power - 1);
    }
    const auto low = static_cast<std::uint32_t>(wrapped);
    expect_cols(spaces + sign + digits + after,
                static_cast<std::int32_t>(sign == "-" ? 0u - low : low));

    std::uint32_t bound = 0;
    if (spaces.empty() && sign.empty() && !digits.empty()) {
        errno = 0;
        const unsigned long long read = std::strtoull(digits.c_str(), nullptr, 10);
        const std::uint32_t saturated = errno == ERANGE || read > 0xFFFFFFFFull
                                            ? 0xFFFFFFFFu
                                            : static_cast<std::uint32_t>(read);
        bound = saturated >= 2 && saturated <= 4100000000u ? saturated : 0;
    }
    expect_bound(spaces + sign + digits + after, bound);
    return 0;
}
