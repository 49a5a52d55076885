// SPDX-License-Identifier: BSD-2-Clause
// The text of a high part, and of the numbers below 10^4, which have none.
#include "table/list/digits.hpp"

#include <cstring>

namespace zerka::internal {

// Once per high part, 10^4 numbers: kept out of the loops that call it.
__attribute__((noinline)) high_part_text text_of_high_part(std::uint32_t n)
{
    high_part_text t;
    const std::uint32_t high = n / 10000;
    t.start = high * 10000;
    t.end = t.start + 10000;
    char reversed[8];
    std::uint32_t length = 0;
    for (std::uint32_t b = high; b != 0; b /= 10)
        reversed[length++] = static_cast<char>('0' + b % 10);
    char digits[8] = {};
    char field[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    for (std::uint32_t k = 0; k < length; ++k) {
        digits[k] = reversed[length - 1 - k];
        field[6 - k] = reversed[k];
    }
    std::memcpy(&t.digits, digits, 8);
    std::memcpy(&t.field, field, 8);
    t.digit_count = length;
    return t;
}

char* put_small(std::int32_t cols, char* out, std::uint32_t n)
{
    const char* digits = DIGITS.text[n];
    const std::uint32_t skip = n >= 1000 ? 0 : n >= 100 ? 1 : n >= 10 ? 2 : 3;
    if (cols == 0) {
        std::memcpy(out, digits + skip, 5 - skip);
        return out + 5 - skip;
    }
    // " %10u": eleven places, the digits in the last 4 - skip of them.
    std::memset(out, ' ', 11);
    std::memcpy(out + 7 + skip, digits + skip, 4 - skip);
    return out + 11;
}

}  // namespace zerka::internal
