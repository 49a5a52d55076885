// The run's memory: reserved once, at the start of a mode.
#pragma once

#include <cstddef>

namespace zerka::internal {

// Reserves `bytes` of zeroed memory for the run's work on the table file
// `path`: the one allocation the tool makes beyond its static data. Ends the
// process with "FATAL: Cannot reserve memory for '<path>' : <reason>" and
// STATUS_IO when the system refuses, so a run under too small a memory limit
// says so instead of crashing. With `all_written`, for work that writes
// every byte, the pages are made at once, which costs less than a fault at a
// time.
void* reserve_memory(std::size_t bytes, const char* path, bool all_written = false);

}  // namespace zerka::internal
