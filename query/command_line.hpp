// SPDX-License-Identifier: BSD-2-Clause
// zerka-query's command line: the table option, the question and its
// numbers (any below 2^64), each read and checked before any question is
// asked or any file opened.
#pragma once

#include "lib/zerka.h"

#include <cstdint>

namespace zerka::internal::query {

// The table file when the command line names none, as the tool's.
constexpr const char* DEFAULT_TABLE_FILE = ZERKA_DEFAULT_TABLE;

// The largest bound of a table, that of the largest table zerka makes.
constexpr std::uint32_t LARGEST_BOUND = ZERKA_LIMIT;

// The largest prime below 2^64, past which a walk to 2^64 - 1 ends.
constexpr std::uint64_t LAST_PRIME = 18446744073709551557ull;

enum class question_kind { count, nth, is_prime, next, prev, primes, tuplets };

struct command {
    const char* file = DEFAULT_TABLE_FILE;  // null with --sieve
    bool file_named = false;                // -t FILE, not the default
    std::uint32_t sieve_max = 0;            // with --sieve
    question_kind question = question_kind::count;
    bool list = false;  // tuplets --list
    int k = 1;          // tuplets' K
    // The question's numbers: MIN and MAX, or N, or is-prime's every N
    // (numbers[i] of the arguments text[i]).
    std::uint64_t min = 0;
    std::uint64_t max = 0;
    std::uint64_t n = 0;
    char** numbers = nullptr;
    int number_count = 0;
};

// Reads a number of 0 ... 2^64 - 1: decimal digits; a decimal with a
// power of ten that names an integer (1e9, 4.1e9, 25e-1 is none); or
// digits '^' digits (a power: 2^32). Null for a number, else what is wrong
// with the text, for its refusal.
const char* read_number(const char* text, std::uint64_t& value);

// Reads the whole command line into `read`. --help and --version, with
// nothing after them, answer and end the run with status 0; anything wrong
// (an argument after them too) ends it with status 1 and the line that
// names it.
void read_command_line(int argc, char** argv, command& read);

}  // namespace zerka::internal::query
