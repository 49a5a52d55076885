// Table files: opening them under the tool's sharing rule, reading a
// table's prefix and writing a table.
//
// Readers share a file, a writer excludes every other zerka process. Linux
// has no sharing flag on open, so the rule is an advisory flock taken
// without waiting; a lock that cannot be had counts as a failed open. A
// table file never takes descriptor 0, 1 or 2, so nothing printed can reach
// it. A writer's failure ends the process through fatal_io; the readers
// return theirs.
#pragma once

#include <cstdint>
#include <sys/types.h>

namespace zerka::internal {

// Opens `path` write-only under an exclusive lock, never truncating it. A
// missing file is created with permission 0600 (less the umask) and appears
// under its name already locked, so no reader ever sees it empty; a run
// that fails to make it leaves no file of its making, and a signal that
// ends the run (but SIGKILL) leaves no scratch name. Until the table is
// closed, SIGPIPE is ignored, so that a table on a pipe whose reader left is
// a failed write. Ends the process through fatal_io("open (for writing)")
// on failure.
int open_table_for_writing(const char* path);

// Makes room on the disk for a table of `bytes` bytes where the file is
// shorter and the table large enough to gain by it (RESERVE_TABLE_BYTES),
// without changing its size: only a hint, which the writes that follow find
// already allocated.
void reserve_table_space(int fd, std::uint64_t bytes);

// Writes `count` words from `words` where the file stands, in the file's
// byte order (the words are left in that order). A short write goes on with
// the rest; returns 0, or the error number of the first write that failed,
// the bytes before it a correct prefix of the table. The caller reports it
// through fail_table_write.
int write_table_words(int fd, std::uint32_t* words, std::uint32_t count);

// Ends the run for a write to the table through `fd` that failed with
// `error`: frees what reserve_table_space reserved past the file's end, so
// the file holds no more than its size rounded up to the file system's
// block, then fatal_io("write").
[[noreturn]] void fail_table_write(int fd, const char* path, int error);

// Closes a table written through `fd`. A failed close can be the first
// report of data that never reached the disk, so it ends the process
// through fatal_io("write"). SIGPIPE is then as it was before the open.
void close_written_table(int fd, const char* path);

// ---- Reading (table_read.cpp) ---------------------------------------------
//
// The readers return what failed as an error number (0: nothing), so that
// each face turns it into its own report: the range printer into fatal_io
// and its statuses, the library into its return codes. They neither print
// nor end the process, and they keep no state of their own.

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
// a zerka run is writing the table), with nothing left open.
int open_table_for_reading(const char* path, int& fd);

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

// Issues one read of up to `request` bytes from where the file stands
// (again when a signal interrupted it before any byte came) and turns the
// whole words read into host order; `count` is the read's count. Returns 0,
// or the error number of the failed read.
int read_table_once(int fd, std::uint32_t* words, std::int32_t request, std::int32_t& count);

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
