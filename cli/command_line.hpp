// SPDX-License-Identifier: BSD-2-Clause
// The command-line grammar: the bounds, the column count, the usage text.
#pragma once

#include "process/limit.hpp"

#include <cstdint>

namespace zerka::internal {

// The table file when the command line names none: the current directory.
constexpr const char* DEFAULT_TABLE_FILE = "primtab.o8";

// The version in the banner, part of the tool's output: the release of that
// output, 1.2. The releases since brought the library new calls and left
// every byte the tool prints as it was, so the banner stays while the
// project's version (lib/zerka.h's) moves on.
constexpr const char* VERSION_TEXT = "1.2";

// Prints the usage text with `program` unchanged and ends the process with
// status 1.
[[noreturn]] void usage(const char* program);

// Reads a bound: the text must start with a digit; the digits up to the
// first non-digit are read, saturating at 2^32 - 1 instead of wrapping; the
// value must lie in 2 ... LIMIT. Anything else ends the process via usage.
std::uint32_t parse_bound(const char* program, const char* text);

// The reading of parse_bound: whether `text` is a bound, and if so its value
// in `value`.
bool read_bound(const char* text, std::uint32_t& value);

// Reads the column count from the text after "-p": white space, one
// optional sign, digits accumulating modulo 2^32. No digits give 0; the
// count is never rejected.
std::int32_t parse_cols(const char* text);

}  // namespace zerka::internal
