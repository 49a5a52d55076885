// SPDX-License-Identifier: BSD-2-Clause
// The grammar of the command line's column count and bounds as tables of
// cases, each a text and how it reads: the tests check the readers case by
// case, and the command-line fuzz target builds its texts from them. A
// reading stops at the first character that its grammar does not take, so a
// text that goes on from a case with such a character reads as the case.
#pragma once

#include <cstdint>

namespace zt {

// A column count: white space (these characters, any number of them), one
// optional sign, then digits accumulating modulo 2^32; no digits give 0. A
// column count is never rejected.
inline constexpr char COLUMN_COUNT_SPACES[] = " \t\n\v\f\r";

struct column_count_case {
    const char* text;
    std::int32_t cols;
};

inline constexpr column_count_case COLUMN_COUNT_CASES[] = {
    {"", 0},
    {"foo", 0},
    {"12x", 12},
    {"8", 8},
    {"-3", -3},
    {"+5", 5},
    {" \t\n\v\f\r7", 7},
    {"--5", 0},
    {"+-5", 0},
    {"- 5", 0},
    {"0010", 10},
    {"4294967295", -1},
    {"4294967296", 0},
    {"4294967297", 1},
    {"2147483647", INT32_MAX},
    {"2147483648", INT32_MIN},
    {"-2147483648", INT32_MIN},
    {"-4294967295", 1},
    {"99999999999", 1215752191},
};

// A bound: a digit first, then the digits up to the first other character,
// read saturating at 2^32 - 1 instead of wrapping; the value must lie in
// 2 ... 4,100,000,000.
struct bound_case {
    const char* text;
    std::uint32_t bound;  // 0: rejected
};

inline constexpr bound_case BOUND_CASES[] = {
    {"2", 2},
    {"100abc", 100},
    {"0010", 10},
    {"1000 ", 1000},
    {"4100000000", 4100000000u},
    {"4100000000x", 4100000000u},
    {"0002", 2},
    {"", 0},
    {"1", 0},
    {"0", 0},
    {"-", 0},
    {"4100000001", 0},
    {"4294967295", 0},
    {"4294967296", 0},
    {"99999999999999999999999", 0},
    {"00000000000000000000002", 2},
    {"0x10", 0},
    {"+100", 0},
    {"-5", 0},
    {" 100", 0},
    {"abc", 0},
};

}  // namespace zt
