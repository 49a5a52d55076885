// SPDX-License-Identifier: BSD-2-Clause
// The engine of generation: the sieve over the CPUs that the process may
// run on, then, on the same threads once every slab is sieved, what becomes
// of the sieve: the tool's writers, or the library's handle. Both take the
// same sieve, so the words cannot differ.
#pragma once

#include "table/generate/sieve.hpp"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace zerka::internal {

// What follows the sieve, on the same threads, with the user's `context`.
struct engine_use {
    // Once, on the calling thread, with the count of workers that run
    // (fewer than asked where threads cannot be started), before any sieves.
    void (*setup)(std::uint32_t workers, void* context);
    // On every worker, once every slab is sieved; index 0 is the calling
    // thread.
    void (*after_sieve)(std::uint32_t index, std::uint32_t workers, void* context);
    void* context;
};

// An engine run, as its threads share it.
struct engine_run {
    sieve_job sieve;
    engine_use use{};
    std::mutex phase_lock;
    std::condition_variable sieve_done;
    std::uint32_t sieving = 0;  // workers still sieving
};

// The bytes of zeroed memory that an engine run for `max` on up to
// `threads` threads needs: the run's state, the sieve and each thread's
// part of it. Nothing of a run stands on a thread's stack but small frames.
std::size_t engine_memory_bytes(std::uint32_t max, std::uint32_t threads);

// Makes the engine run in `memory` (engine_memory_bytes of it), ready to
// sieve the numbers up to max | 63 on up to `threads` threads, as
// prepare_sieve does with its own slabs; `workers` is then the threads that
// have work.
engine_run* prepare_engine(void* memory, std::uint32_t max, std::uint32_t threads,
                           bool populate_slabs, std::uint32_t& workers);

// The same with the sieve at `sieve` (sieve_reach_bytes(max), whatever it
// holds), where its user wants it, and the run's state and the threads' in
// `memory`, engine_state_bytes(threads) of zeroed memory.
std::size_t engine_state_bytes(std::uint32_t threads);
engine_run* prepare_engine_at(void* memory, std::uint8_t* sieve, std::uint32_t max,
                              std::uint32_t threads, bool populate_slabs, std::uint32_t& workers);

// Runs the sieve on up to `workers` threads and then `use`. Returns the
// workers that ran.
std::uint32_t run_engine(engine_run& run, std::uint32_t workers, const engine_use& use);

// Ends the engine run that prepare_engine made in its memory.
void finish_engine(engine_run& run);

}  // namespace zerka::internal
