// Work over the CPUs that the process may run on: its affinity mask, so
// `taskset` is the control, and one CPU means the one thread of the run.
#pragma once

#include <atomic>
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

// Work done in order: each worker does its own work at once and waits only
// for its turn to put it out, so what is put out stays in the order of the
// turns, whatever the count of workers. A worker that fails stops the turns,
// and every worker then leaves its work.
struct turn_order {
    std::atomic<std::uint32_t> turn{0};     // the turn whose work goes out next
    std::atomic<std::uint32_t> stopped{0};  // not 0 once a worker failed
    std::atomic<std::uint32_t> sleepers{0};
};

// Starts `order` at turn 0.
void reset_turns(turn_order& order);

// Waits until `mine` is the turn, and returns true; or returns false once
// the turns are stopped. Whatever the worker of an earlier turn did before
// passing it is seen after.
bool wait_for_turn(turn_order& order, std::uint32_t mine);

// Passes the turn on to `next`.
void pass_turn(turn_order& order, std::uint32_t next);

// Stops the turns: every worker waiting, and every one to wait, gets false.
void stop_turns(turn_order& order);
