// SPDX-License-Identifier: BSD-2-Clause
// Standard output: everything the tool prints goes through one buffer,
// written to descriptor 1 with write(2), so the order of lines never rests
// on a flush of some other channel. The first failed write is remembered,
// and nothing more is written after it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zerka::internal {

// Appends printf-style text to the output.
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Readies standard output for a large listing: a pipe is enlarged to the
// largest the system allows and fed in the requests that suit it best.
void prepare_output_for_bulk();

// Whether standard output takes text as fast as it can be made: a regular
// file, a block device, /dev/null and its kin; not a pipe, a socket or a
// terminal, whose reader sets the pace.
bool output_keeps_pace();

// Ends the line that the output holds, if it holds an open one, so that
// what is printed next starts a line of its own.
void end_open_line();

// Writes what the output holds. Returns the error number of the first write
// to standard output that failed in the run, or 0.
int flush_output();

// Writes what the output holds and closes standard output, as the last act
// of the run: a close can be the first report of data that never reached
// its place (NFS, FUSE). Returns the error number of the first write or
// close that failed in the run, or 0.
int close_output();

// Writes `size` bytes from `data` to standard output straight away, behind
// what was flushed: for text made elsewhere, by one thread at a time, once
// the output's own is flushed. Returns nothing: a failure is remembered,
// returned by the next flush_output or close_output, and nothing more is
// written after it. A pipe or socket whose reader left ends the run by
// SIGPIPE, as the run found the signal's disposition, whatever this run
// did to it meanwhile.
void write_straight_remembering_failure(const char* data, std::size_t size);

}  // namespace zerka::internal
