// SPDX-License-Identifier: BSD-2-Clause
// The engine: the sieve's slabs on every worker, a meeting once all are
// sieved, then the user's work on the same workers.
#include "table/generate/engine.hpp"

#include "process/threads.hpp"

#include <new>

namespace zerka::internal {

namespace {

// Rounded up to a multiple of 64, so that what follows the run in the same block keeps the block's
// alignment up to 64 bytes: a state of 200 bytes would take 256.
constexpr std::size_t ENGINE_STATE_BYTES = (sizeof(engine_run) + 63) / 64 * 64;

void start_engine(std::uint32_t workers, void* context)
{
    engine_run& run = *static_cast<engine_run*>(context);
    // Counts the workers that really run, not those asked for: one counted but never started would
    // keep the rest waiting below.
    run.sieving = workers;
    run.use.setup(workers, run.use.context);
}

void sieve_then_use(std::uint32_t index, std::uint32_t workers, void* context)
{
    engine_run& run = *static_cast<engine_run*>(context);
    sieve_slabs(run.sieve, index);
    {
        std::unique_lock<std::mutex> held(run.phase_lock);
        // Decrement and test are one step under the lock, so exactly one worker sees 0 and wakes
        // the others: of three, two wait at 2 and 1.
        if (--run.sieving == 0)
            run.sieve_done.notify_all();
        else
            run.sieve_done.wait(held, [&run] { return run.sieving == 0; });
    }
    // The lock is released by now, so the workers' calls can overlap.
    run.use.after_sieve(index, workers, run.use.context);
}

}  // namespace

std::size_t engine_memory_bytes(std::uint32_t max, std::uint32_t threads)
{
    return ENGINE_STATE_BYTES + sieve_memory_bytes(max, threads);
}

engine_run* prepare_engine(void* memory, std::uint32_t max, std::uint32_t threads,
                           bool populate_slabs, std::uint32_t& workers)
{
    auto* run = new (memory) engine_run;
    workers =
        prepare_sieve(run->sieve, max, static_cast<std::uint8_t*>(memory) + ENGINE_STATE_BYTES,
                      threads, populate_slabs);
    return run;
}

std::size_t engine_state_bytes(std::uint32_t threads)
{
    return ENGINE_STATE_BYTES + sieve_thread_bytes(threads);
}

engine_run* prepare_engine_at(void* memory, std::uint8_t* sieve, std::uint32_t max,
                              std::uint32_t threads, bool populate_slabs, std::uint32_t& workers)
{
    auto* run = new (memory) engine_run;
    // Only the threads' laps follow the state here, as the sieve has its own memory.
    auto* next_laps =
        reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(memory) + ENGINE_STATE_BYTES);
    workers = prepare_sieve_at(run->sieve, max, sieve, next_laps, threads, populate_slabs);
    return run;
}

std::uint32_t run_engine(engine_run& run, std::uint32_t workers, const engine_use& use)
{
    // Stored before the workers start, since start_engine and sieve_then_use read it from the run.
    run.use = use;
    return run_in_parallel(workers, &sieve_then_use, &run, &start_engine);
}

void finish_engine(engine_run& run)
{
    // Destroys the mutex and condition variable but frees nothing: the memory stays the caller's.
    run.~engine_run();
}

}  // namespace zerka::internal
