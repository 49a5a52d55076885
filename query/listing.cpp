// SPDX-License-Identifier: BSD-2-Clause
// A long answer in parts of PART_WORDS table words: each worker takes the
// next part, walks it from the one handle (which many threads may ask at
// once) and formats its lines into one of its two texts, and puts the text
// out when done: whichever worker finishes the part that goes out next
// writes it and every finished part after it, in order, so that no worker
// waits for a turn, only (rarely) for one of its texts to be written. A
// part whose text outgrows a text's memory (a table of other bits than the
// primes') waits until it goes out next and writes as it goes.
#include "query/listing.hpp"

#include "process/output.hpp"
#include "process/threads.hpp"
#include "query/output.hpp"

#include <pthread.h>
#include <sys/mman.h>

#include <cstddef>

namespace zerka::internal::query {

namespace {

// Table words of a part: 16 Ki (1 Mi numbers, about 50,000 primes near
// 4 * 10^9 and 550 KB of their text). `primes 2 4100000000 >/dev/null` on
// 15 CPUs of a busy machine, the table cached, medians of 7 to 9 runs:
// while each part waited for its turn to write, a sleeping worker's
// wake-up in every part's way, 16 Ki 0.84 s, 64 Ki 0.17 s, 128 Ki 0.13 s;
// since the finished parts go out by whoever finishes, 4 Ki 0.25 s, 8 Ki
// 0.11 s, 16 Ki 0.07 to 0.10 s, 64 Ki 0.09 s (zerka -p 2 4100000000 0.06
// to 0.13 s in the same runs).
constexpr std::uint32_t PART_WORDS = 1u << 14;

// Bytes of each of a worker's two texts: a part's of the true primes, with
// room.
constexpr std::size_t TEXT_BYTES = std::size_t{1} << 20;

// The numbers a worker walks at a time: 16 KiB, which stay in the L1 while
// they are formatted. They lie in the worker's memory, not on its stack:
// a run under `ulimit -s` of 40 KiB has no room there for them.
constexpr std::size_t WALK_NUMBERS = 4096;

// A worker's memory: its two texts and its walk's numbers.
constexpr std::size_t WORKER_BYTES = 2 * TEXT_BYTES + WALK_NUMBERS * sizeof(std::uint32_t);

// The most workers of a long answer: the walks and the formatting pay on
// every CPU, the writes go one at a time.
constexpr unsigned MAX_ANSWER_WORKERS = 16;

// The parts that may be formatted and not yet written: a worker's two
// texts.
constexpr unsigned PARTS_IN_FLIGHT = 2 * MAX_ANSWER_WORKERS;

// The spans of the k-tuplets, the offset of the last member from the
// first, as zerka.h lists their patterns: a part's walk reaches that far
// past it, for the tuplets that begin in it.
constexpr std::uint32_t TUPLET_SPANS[] = {0, 0, 2, 6, 8, 12, 16};

constexpr std::uint32_t NO_PART = 0xFFFFFFFFu;

// A part's text, formatted and waiting to go out.
struct finished_part {
    std::uint32_t part = NO_PART;
    const char* data = nullptr;
    std::size_t size = 0;
};

// The listing's state, all of it under `lock` but what the workers read
// once: the parts go out in order, `written` of them so far.
struct listing {
    const zerka_table* table;
    int k;
    std::uint32_t min;
    std::uint32_t max;
    std::uint32_t parts;
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed = PTHREAD_COND_INITIALIZER;  // `written` or `writing` changed
    std::uint32_t next_part = 0;
    std::uint32_t written = 0;
    bool writing = false;  // a worker writes the parts in order
    int write_error = 0;   // of the first write that failed
    finished_part waiting[PARTS_IN_FLIGHT];
};

// Writes, under the run's lock held by the caller and as the one writer,
// the finished parts that go out next; returns with the lock held. False
// once a write failed.
bool write_finished(listing& run)
{
    for (;;) {
        finished_part& next = run.waiting[run.written % PARTS_IN_FLIGHT];
        if (run.write_error != 0 || next.part != run.written)
            return run.write_error == 0;
        const finished_part taken = next;
        pthread_mutex_unlock(&run.lock);
        const int error = write_output(taken.data, taken.size);
        pthread_mutex_lock(&run.lock);
        next.part = NO_PART;
        if (error != 0)
            run.write_error = error;
        else
            ++run.written;
        pthread_cond_broadcast(&run.changed);
    }
}

// Puts out a part's finished text: written now where it goes next and no
// other worker writes, else by the worker that writes the part before it.
void put_out(listing& run, std::uint32_t part, const char* data, std::size_t size,
             bool holding_the_writer)
{
    pthread_mutex_lock(&run.lock);
    run.waiting[part % PARTS_IN_FLIGHT] = {part, data, size};
    if (holding_the_writer || (!run.writing && run.written == part)) {
        run.writing = true;
        (void)write_finished(run);
        run.writing = false;
        pthread_cond_broadcast(&run.changed);
    }
    pthread_mutex_unlock(&run.lock);
}

// Makes the worker the one writer once `part` goes out next, for a part
// whose text outgrew its memory. False once a write failed.
bool become_the_writer(listing& run, std::uint32_t part)
{
    pthread_mutex_lock(&run.lock);
    while (run.write_error == 0 && (run.writing || run.written != part))
        pthread_cond_wait(&run.changed, &run.lock);
    const bool writer = run.write_error == 0;
    run.writing = writer;
    pthread_mutex_unlock(&run.lock);
    return writer;
}

// The next part, once one of the worker's texts is free (its part
// written), into `text`; false when none is left or a write failed.
bool take_part(listing& run, const std::uint32_t (&held)[2], int& text, std::uint32_t& part)
{
    pthread_mutex_lock(&run.lock);
    for (;;) {
        text = held[0] == NO_PART || held[0] < run.written   ? 0
               : held[1] == NO_PART || held[1] < run.written ? 1
                                                             : -1;
        if (run.write_error != 0 || run.next_part >= run.parts || text >= 0)
            break;
        pthread_cond_wait(&run.changed, &run.lock);
    }
    const bool taken = run.write_error == 0 && run.next_part < run.parts;
    if (taken)
        part = run.next_part++;
    pthread_mutex_unlock(&run.lock);
    return taken;
}

// Formats one part, the numbers whose lines begin in its words, into
// `text` and puts it out. False once a write failed.
bool list_part(listing& run, std::uint32_t part, lines& text, std::uint32_t* numbers)
{
    const std::uint64_t start =
        (std::uint64_t{run.min} / 64 + std::uint64_t{part} * PART_WORDS) * 64;
    const std::uint32_t first = part == 0 ? run.min : static_cast<std::uint32_t>(start);
    const std::uint64_t end = start + 64 * std::uint64_t{PART_WORDS} - 1 + TUPLET_SPANS[run.k];
    const std::uint32_t last = end > run.max ? run.max : static_cast<std::uint32_t>(end);
    std::uint32_t from = first;
    std::size_t got = 0;
    bool writer = false;
    text.size = 0;
    // Within the handle's range, checked before the listing: no error.
    while (zerka_tuplets(run.table, run.k, &from, last, numbers, WALK_NUMBERS, &got) == 0 &&
           got > 0) {
        if (text.size + got * LINE_BYTES + LINE_SLACK_BYTES > text.capacity) {
            if (!writer && !become_the_writer(run, part))
                return false;
            writer = true;
            const int error = write_output(text.data, text.size);
            text.size = 0;
            if (error != 0) {
                pthread_mutex_lock(&run.lock);
                run.write_error = error;
                run.writing = false;
                pthread_cond_broadcast(&run.changed);
                pthread_mutex_unlock(&run.lock);
                return false;
            }
        }
        append_ascending(text, numbers, got);
    }
    put_out(run, part, text.data, text.size, writer);
    return true;
}

// A worker and its memory: two texts, then the numbers of its walk.
struct worker {
    listing* run;
    char* texts;
};

void* work(void* context)
{
    const auto& self = *static_cast<worker*>(context);
    listing& run = *self.run;
    lines texts[2] = {{self.texts, 0, TEXT_BYTES, 0, 0, 0, 0},
                      {self.texts + TEXT_BYTES, 0, TEXT_BYTES, 0, 0, 0, 0}};
    std::uint32_t held[2] = {NO_PART, NO_PART};
    int last = -1;  // the text formatted last
    int text = 0;
    std::uint32_t part = 0;
    while (take_part(run, held, text, part)) {
        // The high part's digits of the last number formatted go on from
        // text to text: a worker's parts ascend.
        lines& into = texts[text];
        if (last >= 0 && last != text) {
            into.high_base = texts[last].high_base;
            into.high_end = texts[last].high_end;
            into.high_text = texts[last].high_text;
            into.high_length = texts[last].high_length;
        }
        held[text] = part;
        last = text;
        auto* numbers = reinterpret_cast<std::uint32_t*>(self.texts + 2 * TEXT_BYTES);
        if (!list_part(run, part, into, numbers))
            break;
    }
    return nullptr;
}

// The workers of a listing of `parts`: one for each CPU that other work
// leaves free now, of those the process may run on, where the output
// takes text as fast as it is made (a file, /dev/null); the parts go out in
// order, so a worker that waits for a CPU holds up all the others. One
// where a pipe's or a terminal's reader sets the pace.
unsigned listing_workers(std::uint32_t parts)
{
    if (!output_keeps_pace())
        return 1;
    unsigned workers = cpus_left_free(cpus_to_run_on());
    if (workers > MAX_ANSWER_WORKERS)
        workers = MAX_ANSWER_WORKERS;
    return workers < parts ? workers : parts;
}

}  // namespace

void list_numbers(const zerka_table* table, int k, std::uint32_t min, std::uint32_t max)
{
    listing run;
    run.table = table;
    run.k = k;
    run.min = min;
    run.max = max;
    run.parts = static_cast<std::uint32_t>((std::uint64_t{max} / 64 - min / 64) / PART_WORDS + 1);
    ready_output_for_bulk();
    // The calling thread is the first worker; a worker whose text memory
    // or thread cannot be had is one fewer, and where the first's cannot,
    // the output's own memory takes the lines.
    const unsigned wanted = listing_workers(run.parts);
    worker workers[MAX_ANSWER_WORKERS];
    unsigned count = 0;
    for (; count < wanted; ++count) {
        void* memory =
            mmap(nullptr, WORKER_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            break;
        workers[count] = {&run, static_cast<char*>(memory)};
    }
    if (count == 0) {
        static std::uint32_t numbers[WALK_NUMBERS];
        std::uint32_t from = min;
        std::size_t got = 0;
        while (zerka_tuplets(table, k, &from, max, numbers, WALK_NUMBERS, &got) == 0 && got > 0)
            put_ascending_lines(numbers, got);
        return;
    }
    pthread_t threads[MAX_ANSWER_WORKERS];
    unsigned started = 0;
    for (unsigned w = 1; w < count; ++w)
        if (pthread_create(&threads[started], nullptr, &work, &workers[w]) == 0)
            ++started;
    (void)work(&workers[0]);
    for (unsigned w = 0; w < started; ++w)
        (void)pthread_join(threads[w], nullptr);
    // Every part is written once the workers are done, or a write failed.
    for (unsigned w = 0; w < count; ++w)
        (void)munmap(workers[w].texts, WORKER_BYTES);
    if (run.write_error != 0)
        output_failed(run.write_error);
}

}  // namespace zerka::internal::query
