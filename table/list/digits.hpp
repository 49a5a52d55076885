// SPDX-License-Identifier: BSD-2-Clause
// The text of numbers, a high part at a time: each number of 10^4 and more
// is written as its high part, n / 10^4 (at most 410,000, kept as text while
// the numbers share it), and four low digits from a table.
// The stores are wider than the text they carry; the output space takes the
// bytes a store writes past a number's end.
#pragma once

#include <cstdint>

namespace zerka::internal {

// "dddd\n" for 0 ... 9999, padded to 8 bytes, and a row of nothing for
// the one place past a high part's numbers that a step may look up and
// never keep.
struct digit_table {
    char text[10001][8];
};

constexpr digit_table make_digit_table()
{
    digit_table t{};
    for (int n = 0; n < 10000; ++n) {
        t.text[n][0] = static_cast<char>('0' + n / 1000);
        t.text[n][1] = static_cast<char>('0' + n / 100 % 10);
        t.text[n][2] = static_cast<char>('0' + n / 10 % 10);
        t.text[n][3] = static_cast<char>('0' + n % 10);
        t.text[n][4] = '\n';
    }
    return t;
}
inline constexpr digit_table DIGITS = make_digit_table();

// The text of one high part, which the 10^4 numbers from 10^4 times it
// share; one of no numbers (end 0) before the first number of 10^4 or more.
struct high_part_text {
    std::uint32_t start = 0;   // its first number: 10^4 times the high part
    std::uint32_t end = 0;     // the first number of the next
    std::uint64_t digits = 0;  // its digits, left-aligned in 8 bytes
    std::uint32_t digit_count = 0;
    std::uint64_t field = 0;  // " " and the high part right-aligned in six
};

// The high part of n, which is at least 10^4.
high_part_text text_of_high_part(std::uint32_t n);

// Writes n, below 10^4, at out as "%u\n" when `cols` is 0, else as the
// " %10u" field of 11 bytes, and returns the end. n has no high part and no
// leading zeros.
char* put_small(std::int32_t cols, char* out, std::uint32_t n);

}  // namespace zerka::internal
