// The command-line grammar: the bounds, the column count, the usage text.
#pragma once

#include <cstdint>

// The largest bound accepted. A multiple of 64, so the largest table ends
// with a whole word; its numbers reach LIMIT + 63.
constexpr std::uint32_t LIMIT = 4100000000u;
static_assert(LIMIT % 64 == 0, "the last table word must be a whole block");

// The table file when the command line names none: the current directory.
constexpr const char* DEFAULT_TABLE_FILE = "primtab.o8";

constexpr const char* VERSION_TEXT = "1.2";

// Prints the usage text with `program` unchanged and ends the process with
// status 1.
[[noreturn]] void usage(const char* program);

// Reads a bound: the text must start with a digit; the digits up to the
// first non-digit are read, saturating at 2^32 - 1 instead of wrapping; the
// value must lie in 2 ... LIMIT. Anything else ends the process via usage.
std::uint32_t parse_bound(const char* program, const char* text);

// Reads the column count from the text after "-p": white space, one
// optional sign, digits accumulating modulo 2^32. No digits give 0; the
// count is never rejected.
std::int32_t parse_cols(const char* text);
