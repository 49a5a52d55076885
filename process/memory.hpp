// SPDX-License-Identifier: BSD-2-Clause
// The run's memory: reserved once, at the start of a mode.
#pragma once

#include <cstddef>

namespace zerka::internal {

// Reserves `bytes` of zeroed memory for the run's work: the one allocation
// the tool makes beyond its static data. Null, with errno, when the system
// refuses (a memory limit below what the run needs), which the mode reports
// before it touches any file. With `all_written`, for work that writes
// every byte, the pages are made at once, which costs less than a fault at
// a time.
void* reserve_memory(std::size_t bytes, bool all_written = false);

// Makes the pages of `bytes` from `memory` at once, for work that writes
// every byte of them: only a hint.
void populate_memory(void* memory, std::size_t bytes);

}  // namespace zerka::internal
