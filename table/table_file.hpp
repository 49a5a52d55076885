// Opening a table file, with the sharing rule both modes follow: readers
// share a file, a writer excludes every other zerka process. Linux has no
// sharing flag on open, so the rule is an advisory flock taken without
// waiting; a lock that cannot be had counts as a failed open.
#pragma once

// Opens `path` write-only, creating it with permission 0600 when missing and
// never truncating it, under an exclusive lock. Ends the process through
// fatal_io("open (for writing)") on failure.
int open_table_for_writing(const char* path);

// Opens an existing `path` read-only under a shared lock. Ends the process
// through fatal_io("open (for reading)") on failure.
int open_table_for_reading(const char* path);

// Closes a table written through `fd`. A failed close can be the first
// report of data that never reached the disk, so it ends the process
// through fatal_io("write").
void close_written_table(int fd, const char* path);
