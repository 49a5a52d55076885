// SPDX-License-Identifier: BSD-2-Clause
// Ending the run: every exit status the tool's own operations end with, and
// the two ways out, which the two modes' functions, the grammar and the
// counter take once a failure has come up to them.
#pragma once

namespace zerka::internal {

// Every status the tool's own operations end with.
constexpr int STATUS_OK = 0;         // the chosen mode ran to its end
constexpr int STATUS_USAGE = 1;      // the command line was rejected
constexpr int STATUS_IO = 2;         // open, read or write of a file failed
constexpr int STATUS_TOO_SHORT = 3;  // the table file holds no whole word
constexpr int STATUS_NOT_TABLE = 4;  // word 0 is not the table signature
constexpr int STATUS_CLOCK = 99;     // the millisecond counter failed

// Writes what the output holds, closes standard output and ends the process
// with `status`. When standard output could not be written or closed, one
// line on standard error says so, and a run that would have ended with
// STATUS_OK ends with STATUS_IO: a cut listing must never look like a
// complete one.
[[noreturn]] void end_process(int status);

// Prints "FATAL: Cannot <action> '<path>' : <reason>" with the reason of the
// current error number, and ends the process with STATUS_IO.
[[noreturn]] void fatal_io(const char* action, const char* path);

}  // namespace zerka::internal
