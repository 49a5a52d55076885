// Table files: opening them under the tool's sharing rule, reading a
// table's prefix and writing a table.
//
// Readers share a file, a writer excludes every other zerka process. Linux
// has no sharing flag on open, so the rule is an advisory flock taken
// without waiting; a lock that cannot be had counts as a failed open. A
// table file never takes descriptor 0, 1 or 2, so nothing printed can reach
// it. Every failure ends the process through fatal_io.
#pragma once

#include <cstdint>

// Opens `path` write-only under an exclusive lock, never truncating it. A
// missing file is created with permission 0600 (less the umask) and appears
// under its name already locked, so no reader ever sees it empty. Ends the
// process through fatal_io("open (for writing)") on failure.
int open_table_for_writing(const char* path);

// Writes `count` words from `words` at the start of the file, in the file's
// byte order (the words are left in that order). A short write goes on with
// the rest; the first that fails ends the process through fatal_io("write")
// with the system's reason, the bytes before it a correct prefix of the
// table.
void write_table(int fd, const char* path, std::uint32_t* words, std::uint32_t count);

// Closes a table written through `fd`. A failed close can be the first
// report of data that never reached the disk, so it ends the process
// through fatal_io("write").
void close_written_table(int fd, const char* path);

// Opens an existing `path` read-only under a shared lock. Ends the process
// through fatal_io("open (for reading)") on failure.
int open_table_for_reading(const char* path);

// Loads into `words`, in host order, what one read of `request` bytes from
// the start of the file would give, and returns that read's count. Of a
// regular file whose size can be trusted only word 0 and the words from
// `first_word` on are read: the others are never looked at. A file cut
// while it is read ends where it ends. Ends the process through
// fatal_io("read") when a read fails.
std::int32_t load_table(int fd, const char* path, std::uint32_t* words, std::int32_t request,
                        std::int32_t first_word);
