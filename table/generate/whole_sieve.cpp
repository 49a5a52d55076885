// SPDX-License-Identifier: BSD-2-Clause
// The table written once the whole sieve is done. The engine's threads
// sieve every slab; then the first reads the clock, prints the time and
// opens the file, while the writers among them expand their first parts;
// the mod-30 sieve is expanded into table words and written a part at a
// time by the writers in turn, each expanding its next part into its own
// buffer while the one before it writes, so the writes stay in the file's
// order and a failed one leaves a correct prefix.
#include "table/generate/whole_sieve.hpp"

#include "process/clock.hpp"
#include "process/output.hpp"
#include "process/signals.hpp"
#include "process/threads.hpp"
#include "table/generate/engine.hpp"
#include "table/generate/expand.hpp"
#include "table/table_read.hpp"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>

namespace zerka::internal {

namespace {

static_assert(TABLE_WRITERS <= MAX_WORKERS, "the writers are threads of the run");

// The run's state, shared by its threads, in the memory the run reserves.
struct whole_sieve_run {
    table_writer* writer = nullptr;
    const char* path = nullptr;
    const std::uint8_t* sieve = nullptr;
    std::uint32_t t0 = 0;
    std::uint32_t words = 0;  // the table's
    std::uint32_t writers = 0;
    std::uint32_t* write_buffers = nullptr;  // WRITE_WORDS a writer, in the run's memory
    // What thread 0 came to once it is past the open: the table opened for
    // writing, or why not.
    std::mutex open_lock;
    std::condition_variable opened;
    bool open_done = false;
    write_outcome outcome;
    turn_order order;  // the turn of the part to be written next
};

constexpr std::size_t RUN_BYTES = (sizeof(whole_sieve_run) + 63) / 64 * 64;

// Once, with the workers that run: the writers among them.
void count_writers(std::uint32_t workers, void* context)
{
    whole_sieve_run& run = *static_cast<whole_sieve_run*>(context);
    run.writers = workers < TABLE_WRITERS ? workers : TABLE_WRITERS;
    const std::uint32_t parts = part_count(run.words);
    if (run.writers > parts)
        run.writers = parts;
    reset_turns(run.order, run.writers);
}

// Thread 0, once the sieve is done: the time, then the table opened. A
// table that is also standard output would take the lines printed: busy.
// False where the run goes no further: the counter or the open failed.
bool open_table(whole_sieve_run& run)
{
    write_outcome& outcome = run.outcome;
    outcome.clock_code = read_ms_count(outcome.t1);
    if (outcome.clock_code != 0)
        return false;
    print("%u msec\n", outcome.t1 - run.t0);
    // Out before the open, which may wait (a fifo without a reader yet).
    (void)flush_output();
    int error = open_table_writer(*run.writer, run.path);
    if (error == 0)
        error = refuse_standard_output(run.writer->fd);
    if (error != 0) {
        outcome.open_error = error;
        return false;
    }
    // From here on an ending signal is only noted, and seen between the
    // writes, so that the space reserved below is freed before the run
    // ends by it.
    catch_ending_signals();
    reserve_table_space(*run.writer, 4 * std::uint64_t{run.words});
    return true;
}

// Writer `index`: the parts index, index + writers, ... once the table is
// open.
void write_parts(whole_sieve_run& run, std::uint32_t index)
{
    std::uint32_t* buffer = run.write_buffers + std::size_t{index} * WRITE_WORDS;
    for (std::uint32_t part = index; part * WRITE_WORDS < run.words; part += run.writers) {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        part_words(run.words, part, first, count);
        expand_words(run.sieve, first, count, buffer);
        if (part == index) {
            std::unique_lock<std::mutex> held(run.open_lock);
            run.opened.wait(held, [&run] { return run.open_done; });
            if (run.outcome.open_error != 0 || run.outcome.clock_code != 0)
                return;
        }
        if (!wait_for_turn(run.order, part))
            return;
        if (caught_ending_signal() != 0) {
            stop_turns(run.order);
            return;
        }
        if (const int error = write_table_words(*run.writer, buffer, count)) {
            run.outcome.write_error = error;  // seen by the caller once every writer is done
            stop_turns(run.order);
            return;
        }
        pass_turn(run.order);
    }
}

void open_and_write(std::uint32_t index, std::uint32_t, void* context)
{
    whole_sieve_run& run = *static_cast<whole_sieve_run*>(context);
    if (index >= run.writers)
        return;
    if (index == 0) {
        (void)open_table(run);
        const std::lock_guard<std::mutex> held(run.open_lock);
        run.open_done = true;
        run.opened.notify_all();
    }
    write_parts(run, index);
}

}  // namespace

std::size_t whole_sieve_memory_bytes(std::uint32_t max, std::uint32_t threads)
{
    return RUN_BYTES + (engine_memory_bytes(max, threads) + 63) / 64 * 64 +
           std::size_t{TABLE_WRITERS} * WRITE_WORDS * 4;
}

write_outcome write_whole_sieve(table_writer& writer, const char* path, std::uint32_t t0,
                                void* memory, std::uint32_t max, std::uint32_t threads)
{
    auto* const bytes = static_cast<std::uint8_t*>(memory);
    auto& run = *new (bytes) whole_sieve_run;
    std::uint8_t* const engine_memory = bytes + RUN_BYTES;
    run.writer = &writer;
    run.path = path;
    run.t0 = t0;
    run.words = words_of_table(max);
    run.write_buffers = reinterpret_cast<std::uint32_t*>(
        engine_memory + (engine_memory_bytes(max, threads) + 63) / 64 * 64);
    // One thread makes every page at once; several make each their slabs'
    // pages, in parallel and into their own caches.
    std::uint32_t workers = 0;
    engine_run* engine = prepare_engine(engine_memory, max, threads, threads > 1, workers);
    run.sieve = engine->sieve.sieve;
    (void)run_engine(*engine, workers, {&count_writers, &open_and_write, &run});
    finish_engine(*engine);
    const write_outcome outcome = run.outcome;
    run.~whole_sieve_run();
    return outcome;
}

}  // namespace zerka::internal
