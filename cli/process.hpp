// Process services: the exit statuses, the one writer of standard output,
// the report of a failed table file operation, and the millisecond counter.
// No failure is ever returned to a caller: the function that meets it
// prints one line and ends the process.
#pragma once

#include <cstddef>
#include <cstdint>

// Every status the tool's own operations end with.
constexpr int STATUS_OK = 0;         // the chosen mode ran to its end
constexpr int STATUS_USAGE = 1;      // the command line was rejected
constexpr int STATUS_IO = 2;         // open, read or write of a file failed
constexpr int STATUS_TOO_SHORT = 3;  // the table file holds no whole word
constexpr int STATUS_NOT_TABLE = 4;  // word 0 is not the table signature
constexpr int STATUS_CLOCK = 99;     // the millisecond counter failed

// Makes sure descriptors 0, 1 and 2 are in use before any file is opened. A
// closed one is taken by a read-only /dev/null, on which every write fails
// with EBADF just as it would on the closed descriptor.
void claim_standard_descriptors();

// ---- Standard output -------------------------------------------------
//
// Everything the tool prints goes through one buffer, written to descriptor
// 1 with write(2), so the order of lines never rests on a flush of some
// other channel. The first failed write is remembered for end_process.

// Appends printf-style text to the output.
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The most a caller may write at the place output_space gives.
constexpr std::uint32_t OUTPUT_SPACE_BYTES = 1u << 16;

// A place in the output buffer where up to OUTPUT_SPACE_BYTES may be
// written; output_commit(end) then appends the bytes up to `end`.
char* output_space();
void output_commit(const char* end);

// ---- Ending the process ----------------------------------------------

// Writes what the output holds and ends the process with `status`. When
// standard output could not be written, one line on standard error says so,
// and a run that would have ended with STATUS_OK ends with STATUS_IO: a cut
// listing must never look like a complete one.
[[noreturn]] void end_process(int status);

// Prints "FATAL: Cannot <action> '<path>' : <reason>" with the reason of the
// current error number, and ends the process with STATUS_IO.
[[noreturn]] void fatal_io(const char* action, const char* path);

// ---- Memory ------------------------------------------------------------

// Reserves `bytes` of zeroed memory for the run's work on the table file
// `path`, at the start of a mode: the one allocation the tool makes beyond
// its static data. Ends the process with "FATAL: Cannot reserve memory for
// '<path>' : <reason>" and STATUS_IO when the system refuses, so a run under
// too small a memory limit says so instead of crashing. With `all_written`,
// for work that writes every byte, the pages are made at once, which costs
// less than a fault at a time.
void* reserve_memory(std::size_t bytes, const char* path, bool all_written = false);

// The system's 32-bit millisecond counter; wraps, so only differences of
// readings (modulo 2^32) mean anything. Ends the process with STATUS_CLOCK
// when the counter cannot be read.
std::uint32_t ms_count();
