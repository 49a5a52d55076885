// SPDX-License-Identifier: BSD-2-Clause
// Table files, the writing half: a table written under the sharing rule,
// for the tool's generation and the library's save alike.
//
// A writer excludes every other zerka process and every reader: an
// advisory flock, exclusive, taken without waiting. Everything here returns
// what failed as an error number (0: nothing), and neither prints nor ends
// the process; the one state of a write is its writer value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zerka::internal {

// A table file open for writing: its descriptor, its path as the caller
// named it, and whether disk space is reserved for it past its end.
struct table_writer {
    int fd = -1;
    const char* path = nullptr;
    bool space_reserved = false;
};

// Opens `path` write-only under an exclusive lock, never truncating it,
// into `writer`. A missing file is created with permission 0600 (less the
// umask) and appears under its name already locked, so no reader ever sees
// it empty; an open that fails leaves no file of its making, and a signal
// that ends the run (but SIGKILL) leaves no scratch name. Returns 0, or the
// error number of what failed (EWOULDBLOCK: the file is locked), with
// nothing left open.
int open_table_writer(table_writer& writer, const char* path);

// A new table written before it may have its name: an unnamed file in the
// folder of `path`, locked, where the name is free now and the folder and
// its file system have unnamed files. Returns 0, or the error number of
// what was missing, with nothing left open: the caller then opens the table
// by open_table_writer when it may.
int open_unnamed_table_writer(table_writer& writer, const char* path);

// An existing regular file at `path` (a symbolic link followed), opened as
// open_table_writer opens it, for a table written before it may be opened
// by name: only a regular file, found without opening anything else, so
// that a device or a fifo is never opened here; one that is the process's
// standard output is EBUSY. Returns 0, or the error number of what was
// missing or failed (ENOENT: no such file; ENODEV: not a regular file),
// with nothing left open: the caller then opens the table by
// open_table_writer when it may.
int open_existing_table_writer(table_writer& writer, const char* path);

// Gives the unnamed table of `writer` its name, already locked, with every
// byte written to it. Where the name appeared meanwhile or the system will
// not link it, opens the name as open_table_writer does and copies the
// unnamed file into it (giving back the unnamed file's blocks behind the
// copy), which `writer` then leaves for the named one; a name that is the
// process's standard output is EBUSY. The copy goes by sendfile(2), and by
// write(2) through `scratch` (`scratch_bytes` of memory free meanwhile)
// where the named file refuses it, a megabyte at a time, `stop` (where
// given) asked before each: a copy it stops is EINTR, as an open that a
// signal interrupts is.
// Returns 0, or the error number of what failed, with `open_failed` saying
// whether that was the open (nothing is then open); after a failed copy
// the named file holds a correct start of the table.
int name_unnamed_table(table_writer& writer, bool& open_failed, void* scratch,
                       std::size_t scratch_bytes, bool (*stop)());

// Makes room on the disk for a table of `bytes` bytes where the file is
// shorter and the table large enough to gain by it (RESERVE_TABLE_BYTES),
// without changing its size: only a hint, which the writes that follow find
// already allocated.
void reserve_table_space(table_writer& writer, std::uint64_t bytes);

// Writes `count` words from `words` (host order) where the file stands, in
// the file's byte order, which the words are left in: the caller's own
// buffer, turned in place. A short write goes on with the rest. Returns 0,
// or the error number of the first write that failed, the bytes before it
// a correct prefix of the table.
int write_table_words(table_writer& writer, std::uint32_t* words, std::uint32_t count);

// The same for words that must stay as they are (a table that others read
// at the same time): turned into the file's order through `buffer`, of
// `buffer_words` words, where the host's order is not the file's.
int write_table_words_through(table_writer& writer, const std::uint32_t* words, std::uint32_t count,
                              std::uint32_t* buffer, std::uint32_t buffer_words);

// Ends a write that failed: frees what reserve_table_space reserved past
// the file's end, so that the file holds no more than its size rounded up
// to the file system's block, and closes it. Keeps errno.
void abandon_table_write(table_writer& writer);

// Closes a table written whole. Returns 0, or the close's error number: a
// failed close can be the first report of data that never reached the
// disk, and is a failed write.
int close_table_writer(table_writer& writer);

}  // namespace zerka::internal
