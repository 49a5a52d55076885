// Work over the CPUs that the process may run on: its affinity mask, so
// `taskset` is the control, and one CPU means the one thread of the run.
#pragma once

#include <cstdint>

// The number of CPUs in the process's affinity mask; 1 when it cannot be
// read.
std::uint32_t cpus_to_run_on();

// Runs work(index, workers, context) on `workers` threads at once, the
// calling thread being index 0, and returns when all are done. A thread
// that cannot be started means fewer workers, never a failure: every worker
// is told the number that runs before any starts its work. Returns that
// number.
std::uint32_t run_in_parallel(std::uint32_t workers,
                              void (*work)(std::uint32_t index, std::uint32_t workers,
                                           void* context),
                              void* context);
