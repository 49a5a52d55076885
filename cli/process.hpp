// Process services: the exit statuses, the report of a failed table file
// operation, and the millisecond counter. No failure is ever returned to a
// caller: the function that meets it prints one line and ends the process.
#pragma once

#include <cstdint>

// Every status the tool's own operations end with.
constexpr int STATUS_OK = 0;         // the chosen mode ran to its end
constexpr int STATUS_USAGE = 1;      // the command line was rejected
constexpr int STATUS_IO = 2;         // open, read or write of a file failed
constexpr int STATUS_TOO_SHORT = 3;  // the table file holds no whole word
constexpr int STATUS_NOT_TABLE = 4;  // word 0 is not the table signature
constexpr int STATUS_CLOCK = 99;     // the millisecond counter failed

// Makes sure descriptors 0, 1 and 2 are in use before any file is opened, so
// a table file can never land on a closed standard output or error. A
// closed descriptor is taken by a read-only /dev/null, on which every write
// fails with EBADF just as it would on the closed descriptor.
void claim_standard_descriptors();

// Prints "FATAL: Cannot <action> '<path>' : <reason>" with the reason of the
// current error number, and ends the process with STATUS_IO.
[[noreturn]] void fatal_io(const char* action, const char* path);

// Ends the process with `status`; standard output is flushed on the way.
[[noreturn]] void end_process(int status);

// Flushes standard output and ends the process with STATUS_OK, or with
// STATUS_IO and a line on standard error when standard output could not be
// written: a cut listing must never look like a complete one.
[[noreturn]] void end_run();

// Writes `size` bytes straight to standard output (after what the stream
// holds), remembering the first error for end_run. Used for the listing.
void write_standard_output(const char* data, std::uint32_t size);

// The system's 32-bit millisecond counter; wraps, so only differences of
// readings (modulo 2^32) mean anything. Ends the process with STATUS_CLOCK
// when the counter cannot be read.
std::uint32_t ms_count();
