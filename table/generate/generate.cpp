// SPDX-License-Identifier: BSD-2-Clause
// Generation mode: the engine's sieve, timed, then the table writer, on one
// set of threads. Once every slab is sieved, the first thread reads the
// clock, prints the time and opens the file (only once the sieve is done
// and its time printed), while the writers among them expand their first
// parts. The mod-30 sieve is then expanded into table words and written a
// part at a time by the writers in turn: each expands its next part into
// its own buffer while the one before it writes, then writes it when its
// turn comes, so the writes stay in the file's order and a failed one
// leaves a correct prefix. This file alone ends the run for what failed.
#include "table/generate/generate.hpp"

#include "process/clock.hpp"
#include "process/ending.hpp"
#include "process/memory.hpp"
#include "process/output.hpp"
#include "process/signals.hpp"
#include "process/threads.hpp"
#include "process/tuning.hpp"
#include "table/generate/engine.hpp"
#include "table/generate/expand.hpp"
#include "table/layout.hpp"
#include "table/table_read.hpp"
#include "table/table_write.hpp"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>

namespace zerka::internal {

namespace {

// Table words made and written per request: whole groups of the expansion,
// about WRITE_BYTES, so that an ending signal waits for at most one write.
constexpr std::uint32_t WRITE_WORDS = WRITE_BYTES / (4 * GROUP_WORDS) * GROUP_WORDS;
static_assert(WRITE_WORDS % GROUP_WORDS == 0, "a write part starts on a whole group");
static_assert(TABLE_WRITERS <= MAX_THREADS, "the writers are threads of the run");

// The run's state, shared by its threads, in the memory the run reserves.
struct generation_run {
    const char* path = nullptr;
    std::uint32_t t0 = 0;
    std::uint32_t words = 0;  // the table's
    std::uint32_t writers = 0;
    std::uint32_t* write_buffers = nullptr;  // WRITE_WORDS a writer, in the run's memory
    // The table opened for writing, or the open's failure, once thread 0 is
    // past it.
    std::mutex open_lock;
    std::condition_variable opened;
    bool open_done = false;
    int open_error = 0;
    table_writer writer;
    turn_order order;     // the turn of the part to be written next
    int write_error = 0;  // the error number of the write that failed
};

// What the engine's threads are given once the sieve is done.
struct sieved_generation {
    generation_run* run;
    const std::uint8_t* sieve;
};

// Once, with the workers that run: the writers among them.
void count_writers(std::uint32_t workers, void* context)
{
    generation_run& run = *static_cast<const sieved_generation*>(context)->run;
    run.writers = workers < TABLE_WRITERS ? workers : TABLE_WRITERS;
    const std::uint32_t parts = (run.words + WRITE_WORDS - 1) / WRITE_WORDS;
    if (run.writers > parts)
        run.writers = parts;
    reset_turns(run.order, run.writers);
}

// Thread 0, once the sieve is done: the time, then the table opened. A
// table that is also standard output would take the lines printed: busy.
int open_table(generation_run& run)
{
    const std::uint32_t t1 = ms_count();
    print("%u msec\n", t1 - run.t0);
    // Out before the open, which may wait (a fifo without a reader yet).
    (void)flush_output();
    int error = open_table_writer(run.writer, run.path);
    if (error == 0 && is_standard_output(run.writer.fd)) {
        error = EBUSY;
        close_keeping_errno(run.writer.fd);
    }
    if (error != 0)
        return error;
    // From here on an ending signal is only noted, and seen between the
    // writes, so that the space reserved below is freed before the run
    // ends by it.
    catch_ending_signals();
    reserve_table_space(run.writer, 4 * std::uint64_t{run.words});
    return 0;
}

// Writer `index`: the parts index, index + writers, ... once the table is
// open.
void write_parts(generation_run& run, const std::uint8_t* sieve, std::uint32_t index)
{
    std::uint32_t* buffer = run.write_buffers + std::size_t{index} * WRITE_WORDS;
    for (std::uint32_t part = index; part * WRITE_WORDS < run.words; part += run.writers) {
        const std::uint32_t first = part * WRITE_WORDS;
        const std::uint32_t count =
            run.words - first < WRITE_WORDS ? run.words - first : WRITE_WORDS;
        expand_words(sieve, first, count, buffer);
        if (part == index) {
            std::unique_lock<std::mutex> held(run.open_lock);
            run.opened.wait(held, [&run] { return run.open_done; });
            if (run.open_error != 0)
                return;
        }
        if (!wait_for_turn(run.order, part))
            return;
        if (caught_ending_signal() != 0) {
            stop_turns(run.order);
            return;
        }
        if (const int error = write_table_words(run.writer, buffer, count)) {
            run.write_error = error;  // seen by the caller once every writer is done
            stop_turns(run.order);
            return;
        }
        pass_turn(run.order);
    }
}

void open_and_write(std::uint32_t index, std::uint32_t, void* context)
{
    const auto& use = *static_cast<const sieved_generation*>(context);
    generation_run& run = *use.run;
    if (index >= run.writers)
        return;
    if (index == 0) {
        const int error = open_table(run);
        const std::lock_guard<std::mutex> held(run.open_lock);
        run.open_error = error;
        run.open_done = true;
        run.opened.notify_all();
    }
    write_parts(run, use.sieve, index);
}

}  // namespace

void generate_table(std::uint32_t max, const char* path)
{
    const std::uint32_t cpus = cpus_to_run_on();
    const std::uint32_t t0 = ms_count();
    // One reservation for the run: its state, the engine's, the writers'
    // buffers.
    constexpr std::size_t run_bytes = (sizeof(generation_run) + 63) / 64 * 64;
    const std::size_t engine_bytes = (engine_memory_bytes(max, cpus) + 63) / 64 * 64;
    const std::size_t buffer_bytes = std::size_t{TABLE_WRITERS} * WRITE_WORDS * 4;
    auto* memory = static_cast<std::uint8_t*>(
        reserve_memory(run_bytes + engine_bytes + buffer_bytes, cpus == 1));
    if (memory == nullptr)
        fatal_io("reserve memory for", path);
    auto* run = new (memory) generation_run;
    run->path = path;
    run->t0 = t0;
    run->words = static_cast<std::uint32_t>(word_of(max)) + 1;
    run->write_buffers = reinterpret_cast<std::uint32_t*>(memory + run_bytes + engine_bytes);
    // One thread makes every page at once; several make each their slabs'
    // pages, in parallel and into their own caches.
    std::uint32_t workers = 0;
    engine_run* engine = prepare_engine(memory + run_bytes, max, cpus, cpus > 1, workers);
    sieved_generation use{run, engine->sieve.sieve};
    // A table on a pipe whose reader left: the write fails with EPIPE and is
    // reported, instead of the signal ending the run unreported.
    ignore_sigpipe();
    (void)run_engine(*engine, workers, {&count_writers, &open_and_write, &use});
    if (run->open_error != 0) {
        errno = run->open_error;
        fatal_io("open (for writing)", path);
    }
    if (run->write_error != 0 || caught_ending_signal() != 0) {
        abandon_table_write(run->writer);
        end_caught_signals();
        errno = run->write_error;
        fatal_io("write", path);
    }
    if (const int error = close_table_writer(run->writer)) {
        end_caught_signals();
        errno = error;
        fatal_io("write", path);
    }
    end_caught_signals();
    restore_sigpipe();
}

}  // namespace zerka::internal
