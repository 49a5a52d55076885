// SPDX-License-Identifier: BSD-2-Clause
// Generation mode: the engine's sieve, timed, and the table writer, on one
// set of threads, in one of two orders.
//
// A new table file is written while it is sieved: it is made unnamed and
// locked before the sieve starts, the slabs are sieved in order, and each
// write part goes out as soon as the slabs under it are done, by whichever
// thread is free, the slabs taking turns in a ring of a few slots. Once the
// sieve is done the counter is read; the time is printed only after the
// last write, and only then does the file get its name: a run that fails
// before, or is ended by a signal, leaves no name behind, as a run that had
// not yet opened the file would.
//
// Any other table (an existing file, a device, a fifo, a folder where
// unnamed files cannot be made) is opened only once the sieve is done and
// its time printed. The first thread then reads the clock, prints the time
// and opens the file, while the writers among them expand their first
// parts; the mod-30 sieve is expanded into table words and written a part at
// a time by the writers in turn.
//
// In both, each writer expands its next part into its own buffer while the
// one before it writes, then writes it when its turn comes, so the writes
// stay in the file's order and a failed one leaves a correct prefix. This
// file alone ends the run for what failed.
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
#include "table/generate/tuning.hpp"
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
static_assert(TABLE_WRITERS <= MAX_WORKERS, "the writers are threads of the run");
// A streamed part straddles at most two slabs, and the ring holds two at
// least: the part whose slabs are all in the ring can always be made.
static_assert(WRITE_WORDS / GROUP_WORDS * MOD30_GROUP_BYTES <= STREAM_SLAB_BYTES &&
                  STREAM_SLAB_BYTES <= STREAM_LONE_SLAB_BYTES && STREAM_SPARE_SLABS >= 1,
              "a part's slabs fit the ring");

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

// A table written while it is sieved: the run's state of the sieve and the
// writes, shared by its threads under `lock`; `progress` wakes those that
// wait for a slab to be sieved or a part to be written. Slab s is sieved
// into slot s mod `slots` of the ring, once the parts that needed the slab
// before it there are made.
struct streamed_generation {
    generation_run* run;
    sieve_job* sieve;
    std::uint8_t* ring;
    std::uint32_t slots = 0;
    std::uint32_t slot_bytes = 0;
    std::mutex lock;
    std::condition_variable progress;
    std::uint32_t slabs_taken = 0;
    std::uint32_t slabs_sieved = 0;  // every slab before this one is sieved
    bool slab_sieved[MAX_SLABS] = {};
    std::uint32_t parts = 0;
    std::uint32_t parts_taken = 0;
    std::uint32_t parts_written = 0;
    std::uint32_t parts_in_hand = 0;  // taken, and still being made or written
    bool writing_stopped = false;     // a write failed: the sieve goes on alone
    std::uint32_t t1 = 0;             // the counter once the sieve is done,
    std::uint32_t t1_code = 0;        // and the platform's code for that reading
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

// Ends the write of the table, with signals caught since it was opened:
// after a failed write (`error`) or a caught signal, frees the space
// reserved past what was written and ends the run; else closes the table,
// a failed close being a failed write. The caught signals then get their
// dispositions back.
void end_table_write(generation_run& run, int error)
{
    if (error != 0 || caught_ending_signal() != 0) {
        abandon_table_write(run.writer);
        end_caught_signals();
        errno = error;
        fatal_io("write", run.path);
    }
    if (const int close_error = close_table_writer(run.writer)) {
        end_caught_signals();
        errno = close_error;
        fatal_io("write", run.path);
    }
    end_caught_signals();
}

// The words of write part `part`: from `first`, `count` of them.
void part_words(const generation_run& run, std::uint32_t part, std::uint32_t& first,
                std::uint32_t& count)
{
    first = part * WRITE_WORDS;
    count = run.words - first < WRITE_WORDS ? run.words - first : WRITE_WORDS;
}

// The sieve's bytes that the words from `first_word` on need: those of
// the groups from the one of `first_word` on.
std::uint32_t sieve_byte_of(std::uint32_t first_word)
{
    return first_word / GROUP_WORDS * MOD30_GROUP_BYTES;
}

// The ring's slot of slab `slab`.
std::uint8_t* slot_of(const streamed_generation& stream, std::uint32_t slab)
{
    return stream.ring + std::size_t{slab % stream.slots} * stream.slot_bytes;
}

void start_stream(std::uint32_t, void* context)
{
    auto& stream = *static_cast<streamed_generation*>(context);
    reset_turns(stream.run->order, TABLE_WRITERS);
}

// Whether the next part can be made now: its slabs are sieved and a buffer
// is free for it.
bool part_can_start(const streamed_generation& stream)
{
    if (stream.writing_stopped || stream.parts_taken == stream.parts ||
        stream.parts_taken >= stream.parts_written + TABLE_WRITERS)
        return false;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    part_words(*stream.run, stream.parts_taken, first, count);
    const std::uint32_t end = sieve_byte_of(first + count + GROUP_WORDS - 1);
    const sieve_job& job = *stream.sieve;
    return job.slab_start[stream.slabs_sieved] >= (end < job.bytes ? end : job.bytes);
}

// Whether the next slab can be sieved now: its slot is free, no part to
// come needing the slab that held it before. Where nothing is written any
// more, once no part is in hand and that slab is sieved.
bool slab_can_start(const streamed_generation& stream)
{
    const sieve_job& job = *stream.sieve;
    const std::uint32_t slab = stream.slabs_taken;
    if (slab == job.slab_count)
        return false;
    if (slab < stream.slots)
        return true;
    if (stream.writing_stopped)
        return stream.parts_in_hand == 0 && stream.slab_sieved[slab - stream.slots];
    return job.slab_start[slab - stream.slots + 1] <=
           sieve_byte_of(stream.parts_written * WRITE_WORDS);
}

// Under the lock: slab `slab` is sieved. Once every slab is, the counter is
// read: the sieve's time ends here, whatever is still to be written.
void note_sieved(streamed_generation& stream, std::uint32_t slab)
{
    const sieve_job& job = *stream.sieve;
    stream.slab_sieved[slab] = true;
    while (stream.slabs_sieved < job.slab_count && stream.slab_sieved[stream.slabs_sieved])
        ++stream.slabs_sieved;
    if (stream.slabs_sieved == job.slab_count)
        stream.t1_code = read_ms_count(stream.t1);
}

// Expands the words from `first`, `count` of them, from the slots of the
// slabs that hold them: a part may straddle two.
void expand_from_ring(const streamed_generation& stream, std::uint32_t first, std::uint32_t count,
                      std::uint32_t* out)
{
    const sieve_job& job = *stream.sieve;
    std::uint32_t slab = 0;
    while (job.slab_start[slab + 1] <= sieve_byte_of(first))
        ++slab;
    for (std::uint32_t done = 0; done < count; ++slab) {
        const std::uint32_t start = job.slab_start[slab];
        // Slabs are whole groups, so a slab's words end on a group.
        const std::uint32_t slab_end_word =
            job.slab_start[slab + 1] / MOD30_GROUP_BYTES * GROUP_WORDS;
        const std::uint32_t at = first + done;
        const std::uint32_t piece =
            slab_end_word - at < count - done ? slab_end_word - at : count - done;
        expand_words(slab_base(slot_of(stream, slab), start), at, piece, out + done);
        done += piece;
    }
}

// Makes write part `part` and writes it in its turn.
void write_streamed_part(streamed_generation& stream, std::uint32_t part)
{
    generation_run& run = *stream.run;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    part_words(run, part, first, count);
    std::uint32_t* buffer = run.write_buffers + std::size_t{part % TABLE_WRITERS} * WRITE_WORDS;
    expand_from_ring(stream, first, count, buffer);
    bool written = false;
    if (wait_for_turn(run.order, part)) {
        if (const int error = write_table_words(run.writer, buffer, count)) {
            run.write_error = error;
            stop_turns(run.order);
        } else {
            written = true;
            pass_turn(run.order);
        }
    }
    const std::lock_guard<std::mutex> held(stream.lock);
    --stream.parts_in_hand;
    // The turns pass in order, but their writers may come here in any.
    if (!written)
        stream.writing_stopped = true;
    else if (part + 1 > stream.parts_written)
        stream.parts_written = part + 1;
    stream.progress.notify_all();
}

// A worker of a streamed run: writes a part where one can be made, sieves
// the next slab where its slot is free, and waits otherwise.
void stream_work(std::uint32_t index, std::uint32_t, void* context)
{
    auto& stream = *static_cast<streamed_generation*>(context);
    sieve_job& job = *stream.sieve;
    std::unique_lock<std::mutex> held(stream.lock);
    for (;;) {
        if (part_can_start(stream)) {
            const std::uint32_t part = stream.parts_taken++;
            ++stream.parts_in_hand;
            held.unlock();
            write_streamed_part(stream, part);
            held.lock();
        } else if (slab_can_start(stream)) {
            const std::uint32_t slab = stream.slabs_taken++;
            held.unlock();
            sieve_slab_into(job, slab, index, slot_of(stream, slab));
            held.lock();
            note_sieved(stream, slab);
            stream.progress.notify_all();
        } else if (stream.slabs_taken == job.slab_count &&
                   (stream.parts_taken == stream.parts || stream.writing_stopped)) {
            return;
        } else {
            stream.progress.wait(held);
        }
    }
}

// The slabs of a streamed run on up to `threads` threads.
std::uint32_t stream_slab_bytes(std::uint32_t threads)
{
    return threads <= 1 ? STREAM_LONE_SLAB_BYTES : STREAM_SLAB_BYTES;
}

// The ring of a streamed run for `max` on up to `threads` threads: a slot
// for each thread's slab and STREAM_SPARE_SLABS more, or for every slab of
// a small table, each with the reach of the last slab's laps.
void ring_size(std::uint32_t max, std::uint32_t threads, std::uint32_t& slots,
               std::uint32_t& slot_bytes)
{
    const std::uint32_t bytes = mod30_bytes_for(max | 63u);
    const std::uint32_t slab_bytes = stream_slab_bytes(threads);
    const std::uint32_t slabs = (bytes + slab_bytes - 1) / slab_bytes;
    threads = threads < 1 ? 1 : threads > MAX_WORKERS ? MAX_WORKERS : threads;
    slots = threads + STREAM_SPARE_SLABS < slabs ? threads + STREAM_SPARE_SLABS : slabs;
    const std::uint32_t slab = bytes < slab_bytes ? bytes : slab_bytes;
    slot_bytes = static_cast<std::uint32_t>(
        (std::size_t{slab} + (sieve_reach_bytes(max) - bytes) + 63) / 64 * 64);
}

// The memory of a streamed run: its state, the engine's and the ring.
std::size_t stream_memory_bytes(std::uint32_t max, std::uint32_t threads)
{
    std::uint32_t slots = 0;
    std::uint32_t slot_bytes = 0;
    ring_size(max, threads, slots, slot_bytes);
    return (sizeof(streamed_generation) + 63) / 64 * 64 +
           (engine_state_bytes(threads) + 63) / 64 * 64 + std::size_t{slots} * slot_bytes;
}

// Writes the new table of `run` while it is sieved, into the unnamed file
// of run.writer, then names it; `memory` is stream_memory_bytes of it.
void stream_table(generation_run& run, std::uint8_t* memory, std::uint32_t max, std::uint32_t cpus)
{
    auto& stream = *new (memory) streamed_generation;
    memory += (sizeof(streamed_generation) + 63) / 64 * 64;
    std::uint8_t* const engine_state = memory;
    memory += (engine_state_bytes(cpus) + 63) / 64 * 64;
    ring_size(max, cpus, stream.slots, stream.slot_bytes);
    stream.ring = memory;
    std::uint32_t workers = 0;
    engine_run* engine = prepare_engine_at(engine_state, stream.ring, max, cpus, false, workers,
                                           stream_slab_bytes(cpus));
    stream.run = &run;
    stream.sieve = &engine->sieve;
    stream.parts = (run.words + WRITE_WORDS - 1) / WRITE_WORDS;
    reserve_table_space(run.writer, 4 * std::uint64_t{run.words});
    (void)run_in_parallel(workers, &stream_work, &stream, &start_stream);
    const std::uint32_t t1 = stream.t1;
    const std::uint32_t t1_code = stream.t1_code;
    stream.~streamed_generation();
    finish_engine(*engine);
    if (t1_code != 0)
        end_by_counter_failure(t1_code);
    print("%u msec\n", t1 - run.t0);
    (void)flush_output();
    // From here on an ending signal is only noted: one that comes before the
    // name leaves none, one that comes while the file is named waits until
    // the space reserved past a failed write is freed.
    catch_ending_signals();
    bool open_failed = false;
    int name_error = 0;
    if (caught_ending_signal() == 0)
        name_error = name_unnamed_table(run.writer, open_failed);
    if (open_failed) {
        end_caught_signals();
        errno = name_error;
        fatal_io("open (for writing)", run.path);
    }
    end_table_write(run, run.write_error != 0 ? run.write_error : name_error);
}

}  // namespace

void generate_table(std::uint32_t max, const char* path)
{
    const std::uint32_t cpus = cpus_to_run_on();
    const std::uint32_t t0 = ms_count();
    // A new file is made unnamed now and written while it is sieved; any
    // other is opened once the sieve is done.
    table_writer unnamed;
    const bool streamed = open_unnamed_table_writer(unnamed, path) == 0;
    // One reservation for the run: its state, the engine's (or a streamed
    // run's, with the ring of slabs it holds in place of the whole sieve),
    // the writers' buffers.
    constexpr std::size_t run_bytes = (sizeof(generation_run) + 63) / 64 * 64;
    const std::size_t engine_bytes =
        ((streamed ? stream_memory_bytes(max, cpus) : engine_memory_bytes(max, cpus)) + 63) / 64 *
        64;
    const std::size_t buffer_bytes = std::size_t{TABLE_WRITERS} * WRITE_WORDS * 4;
    auto* memory = static_cast<std::uint8_t*>(
        reserve_memory(run_bytes + engine_bytes + buffer_bytes, cpus == 1 || streamed));
    if (memory == nullptr)
        fatal_io("reserve memory for", path);
    auto* run = new (memory) generation_run;
    run->path = path;
    run->t0 = t0;
    run->words = static_cast<std::uint32_t>(word_of(max)) + 1;
    run->write_buffers = reinterpret_cast<std::uint32_t*>(memory + run_bytes + engine_bytes);
    std::uint8_t* const engine_memory = memory + run_bytes;
    // A table on a pipe whose reader left: the write fails with EPIPE and is
    // reported, instead of the signal ending the run unreported.
    ignore_sigpipe();
    if (streamed) {
        run->writer = unnamed;
        stream_table(*run, engine_memory, max, cpus);
        restore_sigpipe();
        return;
    }
    // One thread makes every page at once; several make each their slabs'
    // pages, in parallel and into their own caches.
    std::uint32_t workers = 0;
    engine_run* engine = prepare_engine(engine_memory, max, cpus, cpus > 1, workers);
    sieved_generation use{run, engine->sieve.sieve};
    (void)run_engine(*engine, workers, {&count_writers, &open_and_write, &use});
    if (run->open_error != 0) {
        errno = run->open_error;
        fatal_io("open (for writing)", path);
    }
    end_table_write(*run, run->write_error);
    restore_sigpipe();
}

}  // namespace zerka::internal
