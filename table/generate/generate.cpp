// Generation mode: the sieve, timed, then the table writer, on one set of
// threads. Every thread sieves slabs; once all are done, the first reads
// the clock, prints the time and opens the file (only once the sieve is
// done and its time printed), while the writers among them expand their
// first parts. The mod-30 sieve is then expanded into table words and
// written a part at a time by the writers in turn: each expands its next
// part into its own buffer while the one before it writes, then writes it
// when its turn comes, so the writes stay in the file's order and a failed
// one leaves a correct prefix.
#include "table/generate/generate.hpp"

#include "process/clock.hpp"
#include "process/memory.hpp"
#include "process/output.hpp"
#include "process/threads.hpp"
#include "process/tuning.hpp"
#include "table/generate/expand.hpp"
#include "table/generate/sieve.hpp"
#include "table/layout.hpp"
#include "table/table_file.hpp"

#include <condition_variable>
#include <mutex>

namespace zerka::internal {

namespace {

// Table words made and written per request: whole groups of the expansion.
constexpr std::uint32_t WRITE_WORDS = WRITE_BYTES / (4 * GROUP_WORDS) * GROUP_WORDS;
static_assert(WRITE_WORDS % GROUP_WORDS == 0, "a write part starts on a whole group");
static_assert(TABLE_WRITERS <= MAX_THREADS, "the writers are threads of the run");

// The run's state, shared by its threads.
struct generation_run {
    const char* path = nullptr;
    std::uint32_t t0 = 0;
    std::uint32_t words = 0;  // the table's
    std::uint32_t writers = 0;
    sieve_job sieve;
    std::uint32_t* write_buffers = nullptr;  // WRITE_WORDS a writer, in the run's memory
    // The phases: threads still sieving; the table open for writing.
    std::mutex phase_lock;
    std::condition_variable phase_changed;
    std::uint32_t sieving = 0;
    bool table_open = false;
    int fd = -1;
    turn_order order;  // the turn of the part to be written next
    int error = 0;     // the error number of the write that failed
};

// Thread 0, once the sieve is done: the time, then the table opened.
void open_table(generation_run& run)
{
    const std::uint32_t t1 = ms_count();
    print("%u msec\n", t1 - run.t0);
    // Out before the open, which may wait (a fifo without a reader yet).
    (void)flush_output();
    const int fd = open_table_for_writing(run.path);
    reserve_table_space(fd, 4 * std::uint64_t{run.words});
    const std::lock_guard<std::mutex> held(run.phase_lock);
    run.fd = fd;
    run.table_open = true;
    run.phase_changed.notify_all();
}

// Writer `index`: the parts index, index + writers, ... once the table is
// open.
void write_parts(generation_run& run, std::uint32_t index)
{
    std::uint32_t* buffer = run.write_buffers + std::size_t{index} * WRITE_WORDS;
    for (std::uint32_t part = index; part * WRITE_WORDS < run.words; part += run.writers) {
        const std::uint32_t first = part * WRITE_WORDS;
        const std::uint32_t count =
            run.words - first < WRITE_WORDS ? run.words - first : WRITE_WORDS;
        expand_words(run.sieve.sieve, first, count, buffer);
        if (part == index && index != 0) {
            std::unique_lock<std::mutex> held(run.phase_lock);
            run.phase_changed.wait(held, [&run] { return run.table_open; });
        }
        if (!wait_for_turn(run.order, part))
            return;
        if (const int error = write_table_words(run.fd, buffer, count)) {
            run.error = error;  // seen by the caller once every writer is done
            stop_turns(run.order);
            return;
        }
        pass_turn(run.order);
    }
}

void sieve_and_write(std::uint32_t index, std::uint32_t workers, void* context)
{
    generation_run& run = *static_cast<generation_run*>(context);
    sieve_slabs(run.sieve);
    {
        std::unique_lock<std::mutex> held(run.phase_lock);
        if (run.sieving == 0) {
            // The first here sets the count of those that run.
            run.sieving = workers;
            run.writers = workers < TABLE_WRITERS ? workers : TABLE_WRITERS;
            const std::uint32_t parts = (run.words + WRITE_WORDS - 1) / WRITE_WORDS;
            if (run.writers > parts)
                run.writers = parts;
            reset_turns(run.order, run.writers);
        }
        if (--run.sieving == 0)
            run.phase_changed.notify_all();
        if (index >= run.writers)
            return;
        run.phase_changed.wait(held, [&run] { return run.sieving == 0; });
    }
    if (index == 0)
        open_table(run);
    write_parts(run, index);
}

}  // namespace

void generate_table(std::uint32_t max, const char* path)
{
    const std::uint32_t cpus = cpus_to_run_on();
    generation_run run;
    run.path = path;
    run.t0 = ms_count();
    run.words = static_cast<std::uint32_t>(word_of(max)) + 1;
    // One reservation for the run: the sieve, then the writers' buffers.
    const std::size_t sieve_bytes = (sieve_memory_bytes(max) + 63) / 64 * 64;
    const std::size_t buffer_bytes = std::size_t{TABLE_WRITERS} * WRITE_WORDS * 4;
    auto* memory =
        static_cast<std::uint8_t*>(reserve_memory(sieve_bytes + buffer_bytes, path, cpus == 1));
    run.write_buffers = reinterpret_cast<std::uint32_t*>(memory + sieve_bytes);
    // One thread makes every page at once; several make each their slabs'
    // pages, in parallel and into their own caches.
    const std::uint32_t workers = prepare_sieve(run.sieve, max, memory, cpus, cpus > 1);
    (void)run_in_parallel(workers, &sieve_and_write, &run);
    if (run.error != 0)
        fail_table_write(run.fd, path, run.error);
    close_written_table(run.fd, path);
}

}  // namespace zerka::internal
