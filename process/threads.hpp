// SPDX-License-Identifier: BSD-2-Clause
// Work over the CPUs that the process may run on: its affinity mask, so
// `taskset` is the control, and one CPU means the one thread of the run.
// A thread that waits for its turn spins a short while, then sleeps.
#pragma once

#include "process/tuning.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace zerka::internal {

// A pause of the CPU within a spin, which lets the core's other thread run.
inline void relax_cpu()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || (defined(__arm__) && defined(__ARM_ARCH) && __ARM_ARCH >= 7)
    __asm__ __volatile__("yield");
#endif
}

// The number of CPUs in the process's affinity mask; 1 when it cannot be
// read.
std::uint32_t cpus_to_run_on();

// Of `cpus`, those that other work leaves free now: the machine's online
// CPUs less the threads running on them, as /proc/loadavg counts them at
// this moment (this one among them); at least 1, and `cpus` when the count
// cannot be read.
std::uint32_t cpus_left_free(std::uint32_t cpus);

// Runs work(index, workers, context) on up to `workers` threads at once
// (at most MAX_WORKERS), the calling thread being index 0, and returns when
// all are done. `context` is the run's state, which every worker shares. A
// thread that cannot be started means fewer workers, never a failure: once
// every start was tried, `setup`, where given, runs once on the calling
// thread with the number that runs, before any worker starts its work, and
// every worker is told that number. Returns it.
std::uint32_t
run_in_parallel(std::uint32_t workers,
                void (*work)(std::uint32_t index, std::uint32_t workers, void* context),
                void* context, void (*setup)(std::uint32_t workers, void* context) = nullptr);

// The same for work that needs no count of its workers, each taking what
// is left to do: a worker starts its work as soon as it runs, while the
// ones after it are still being started, and is told 0 workers. Returns the
// workers that ran.
std::uint32_t run_at_once(std::uint32_t workers,
                          void (*work)(std::uint32_t index, std::uint32_t workers, void* context),
                          void* context);

// Work done in order: each worker does its own work at once and waits only
// for the turn it needs (its turn to put its work out, or the turn after
// its last work went out), so what is put out stays in the order of the
// turns, whatever the count of workers. A worker that fails stops the
// turns, and every worker then leaves its work.
//
// A waiting worker spins a little, then sleeps on the slot of the turn it
// waits for; with the turns dealt out in rounds (turn t to worker t mod
// workers) a slot has one sleeper, and passing a turn wakes only the worker
// that waits for it.
struct turn_slot {
    std::mutex lock;
    std::condition_variable passed;
};
struct turn_order {
    // The turn whose work goes out next, with STOPPED_TURNS set once a
    // worker failed.
    std::atomic<std::uint32_t> turn{0};
    std::uint32_t slots = 1;  // the slot of turn t is t mod slots
    turn_slot slot[MAX_WORKERS];
};

// Starts `order` at turn 0, for turns dealt out in rounds to `workers`.
void reset_turns(turn_order& order, std::uint32_t workers);

// Waits until the turn reaches `mine` (spinning for TURN_SPIN_ROUNDS, then
// asleep), and returns true; or returns false once the turns are stopped.
// Whatever the worker of an earlier turn did before passing it is seen
// after. A turn already past `mine` counts as reached.
bool wait_for_turn(turn_order& order, std::uint32_t mine);

// Whether a worker stopped the turns.
bool turns_stopped(const turn_order& order);

// Passes the turn, which the caller holds, on to the next.
void pass_turn(turn_order& order);

// Stops the turns: every worker waiting, and every one to wait, gets false.
void stop_turns(turn_order& order);

}  // namespace zerka::internal
