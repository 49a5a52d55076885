// SPDX-License-Identifier: BSD-2-Clause
// The run's memory: reserved once, at the start of a mode.
#pragma once

#include <cstddef>

namespace zerka::internal {

// How the pages of a reservation are made.
enum class page_making {
    // Huge pages advised, each made where it is first touched: large areas
    // that a thread or a slab at a time fills.
    on_first_touch,
    // Huge pages advised and every page made at once, which costs less than
    // a fault at a time: work that writes every byte, on one thread.
    all_at_once,
    // Small pages, each made where it is first touched: an area of a few
    // MiB that many threads touch first at the same moment, each its own
    // part. A huge page is made whole by the one thread that touches it
    // first, while the others whose parts lie in it wait, and on a host
    // that backs the memory lazily its making takes from under a
    // millisecond to tens of them; small pages are made by their own
    // threads, in parallel.
    small_on_first_touch,
};

// Reserves `bytes` of zeroed memory for the run's work: the one allocation
// the tool makes beyond its static data. Null, with errno, when the system
// refuses (a memory limit below what the run needs), which the mode reports
// before it touches any file.
void* reserve_memory(std::size_t bytes, page_making making = page_making::on_first_touch);

// Makes the pages of `bytes` from `memory` at once, for work that writes
// every byte of them: only a hint.
void populate_memory(void* memory, std::size_t bytes);

}  // namespace zerka::internal
