// SPDX-License-Identifier: BSD-2-Clause
// Table files, the reading half: opening them under the sharing rule,
// reading a table's words, and checking its head, for the listing and the
// library alike.
//
// Readers share a file, a writer excludes every other: Linux has no sharing
// flag on open, so the rule is an advisory flock taken without waiting; a
// lock that cannot be had counts as a failed open. A table file never takes
// descriptor 0, 1 or 2, so nothing printed can reach it. Everything here
// returns what failed as an error number (0: nothing), so that each face
// turns it into its own report: the range printer into fatal_io and its
// statuses, the library into its return codes. Nothing here prints, ends
// the process or keeps state of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace zerka::internal {

// Closes `fd`, first removing `made`, a file this run made, when one is
// named: the one place that keeps errno, the reason of the failure that
// calls it, for the caller to report.
void close_keeping_errno(int fd, const char* made = nullptr);

// open(2) with O_CLOEXEC, a descriptor that lands on 0, 1 or 2 (the process
// started with one closed) moved above them, so that a table file can never
// receive what is printed. -1 and errno on failure.
int open_above_standard(const char* path, int flags, mode_t mode);

// Opens an existing `path` read-only under a shared lock, into `fd`.
// Returns 0, or the error number of the failed open or lock (EWOULDBLOCK:
// a zerka run is writing the table), with nothing left open. A fifo with no
// writer holds the open until one comes.
int open_table_for_reading(const char* path, int& fd);

// Whether the open `fd` is the regular file that standard output writes
// to: a table there would take the lines printed, and the tool refuses it
// (EBUSY). A pipe or a device that is both is no such file.
bool is_standard_output(int fd);

// The same as the refusal of a table opened for writing at `fd`: EBUSY,
// with the descriptor closed and `fd` -1, where it is standard output's
// file; 0 otherwise.
int refuse_standard_output(int& fd);

// The size of the open table file when it can be trusted as its extent:
// that of a regular file that says it holds something. -1 otherwise (pipes,
// devices, and files of /proc and /sys, which say 0 and hold more).
std::int64_t trusted_size(int fd);

// Reads bytes [offset, offset + size) of the file into `words`, going on
// after a short read, until done or the end of the file, and turns the whole
// words read into host order; `got` is the bytes read. Returns 0, or the
// error number of the read that failed.
int read_table_part_or_error(int fd, std::uint32_t* words, std::uint32_t offset, std::uint32_t size,
                             std::uint32_t& got);

// A file whose size cannot be trusted (trusted_size < 0) is read in one way
// by every reader: one read into a window of the reader's, and only where
// that fills the window and `request` needs more, memory for the whole
// request from `reserve` (the reader's own: the tool's run memory, the
// library's map), the window copied to its start, and one read more. What
// those reads return is the table's extent. With `signature_first`, a first
// read of 4 bytes or more whose word 0 is not the signature needs no
// memory and no second read: it is no table, however long it goes on. The
// tool reserves first, so that a run under too small a memory limit says
// so whatever the device holds; the library looks first.
struct streamed_table {
    const std::uint32_t* words;  // the window, or the reserved memory
    std::int32_t extent_bytes;   // what the reads returned, at most `request`
    bool reserved;               // whether `reserve` gave the memory
};

// `bytes` of memory for the whole request, or null with errno; `context`
// is the reader's.
using reserve_for_stream = std::uint32_t* (*)(std::size_t bytes, void* context);

// Returns 0, or the error number of the read that failed or of the
// reservation (which the reader's `reserve` can tell apart: it is called
// once at most). `window_bytes` is a multiple of 4.
int read_table_stream(int fd, std::uint32_t* window, std::int32_t window_bytes,
                      std::int32_t request, bool signature_first, reserve_for_stream reserve,
                      void* context, streamed_table& streamed);

// What the first bytes of a table file say of it, checked in the order every
// reader checks them: a file that holds `extent` bytes of the `request`, word
// 0 being `word0` (looked at only when extent >= 4).
enum class table_head {
    complete,     // the file holds the whole request
    cut_back,     // it ends early, after at least one whole word
    too_short,    // it holds no whole word
    not_a_table,  // word 0 is not the signature
};
table_head check_table_head(std::int64_t extent, std::int64_t request, std::uint32_t word0);

}  // namespace zerka::internal
