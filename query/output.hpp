// SPDX-License-Identifier: BSD-2-Clause
// zerka-query's output: the answers through one large buffer to standard
// output in big writes, numbers formatted by hand, and every failure as
// one line on standard error and the run's status.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zerka::internal::query {

// The statuses of a run.
constexpr int STATUS_ANSWERED = 0;
constexpr int STATUS_REJECTED = 1;    // the command line
constexpr int STATUS_UNANSWERED = 2;  // the table cannot answer or be read; the output failed
constexpr int STATUS_TOO_SHORT = 3;
constexpr int STATUS_NOT_A_TABLE = 4;

// Appends `size` bytes, a text, a number in decimal.
void put(const char* text, std::size_t size);
void put_text(const char* text);
void put_number(std::uint64_t n);

// Text of ascending numbers, one a line, made into memory of its own: the
// output's, or a worker's that it writes in its turn. Numbers of 10^4 and
// more share their text but the last four digits with the numbers of their
// high part, n / 10^4, which it keeps while the numbers stay in it.
struct lines {
    char* data;
    std::size_t size;
    std::size_t capacity;
    std::uint64_t high_base;  // the high part's numbers, high_base ... high_end - 1
    std::uint64_t high_end;   // 0 before the first
    std::uint64_t high_text;  // its digits, as bytes
    std::size_t high_length;
};

// The most bytes a number's line takes (20 digits and its end), and those
// past the last line that the formatting may write over.
constexpr std::size_t LINE_BYTES = 21;
constexpr std::size_t LINE_SLACK_BYTES = 8;

// Appends the lines of `count` ascending numbers, the first above the last
// one appended; `to` has room for LINE_BYTES a number and
// LINE_SLACK_BYTES. Numbers below 10^12 share their high part's text, the
// larger are written digit by digit.
void append_ascending(lines& to, const std::uint32_t* numbers, std::size_t count);
void append_ascending(lines& to, const std::uint64_t* numbers, std::size_t count);

// Appends ascending numbers, one a line, to the output: the fast path of
// the long answers.
void put_ascending_lines(const std::uint32_t* numbers, std::size_t count);
void put_ascending_lines(const std::uint64_t* numbers, std::size_t count);

// Readies standard output for long answers, once: a pipe is enlarged to
// the largest the system allows anyone, never made smaller
// (prepare_output_for_bulk of the process layer).
void ready_output_for_bulk();

// Writes `size` bytes straight to standard output, after what the output
// holds: for text made elsewhere, one thread at a time. Returns 0 or the
// error of the write that failed.
int write_output(const char* data, std::size_t size);

// Ends the run as a failed write to standard output does: its line, status 2.
[[noreturn]] void output_failed(int error);

// Writes what is held and closes standard output, the run's last act (a
// close may be the first report of a failed write); a failure ends the run
// as every failed write does: its line, status 2.
void finish_output();

// Ends the run with `status` and the one line "zerka-query: <message>" on
// standard error, after the answers given so far.
[[noreturn]] void fail(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace zerka::internal::query
