// SPDX-License-Identifier: BSD-2-Clause
// A long answer in parts of PART_WORDS table words: each worker takes the
// next part, walks it from the one handle (which many threads may ask at
// once) and formats its lines into one of its two texts, and puts the text
// out when done: whichever worker finishes the part that goes out next
// writes it and every finished part after it, in order, so that no worker
// waits for a turn, only (rarely) for one of its texts to be written. A
// part whose text outgrows a text's memory (a table of other bits than the
// primes') waits until it goes out next and writes as it goes. Past the
// table (or with none), the library's 64-bit walks, each over the CPUs,
// fill a large buffer at a time, which the output formats.
#include "query/listing.hpp"

#include "process/output.hpp"
#include "process/threads.hpp"
#include "query/command_line.hpp"
#include "query/output.hpp"
#include "query/tuning.hpp"

#include <pthread.h>
#include <sys/mman.h>

#include <cstddef>

namespace zerka::internal::query {

namespace {

// A worker's memory: its two texts and its walk's numbers.
constexpr std::size_t WORKER_BYTES = 2 * TEXT_BYTES + WALK_NUMBERS * sizeof(std::uint32_t);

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

// Lists [min, max] of the table's cover, as list_numbers does.
void list_in_table(const zerka_table* table, int k, std::uint32_t min, std::uint32_t max)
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

// Lists the k-tuplets' first members from `from` on, all members up to
// max, by the library's 64-bit walks: those that the table's part listed
// (all members up to `listed_up_to`, where `skip`) left out.
void list_beyond(const zerka_table* table, int k, std::uint64_t from, std::uint64_t max, bool skip,
                 std::uint64_t listed_up_to)
{
    ready_output_for_bulk();
    static std::uint64_t few[WALK_NUMBERS];
    std::uint64_t* numbers = few;
    std::size_t capacity = WALK_NUMBERS;
    void* memory = mmap(nullptr, BEYOND_TABLE_NUMBERS * sizeof(std::uint64_t),
                        PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory != MAP_FAILED) {
        numbers = static_cast<std::uint64_t*>(memory);
        capacity = BEYOND_TABLE_NUMBERS;
    }
    const std::uint64_t span = TUPLET_SPANS[k];
    for (;;) {
        std::size_t got = 0;
        const int error = zerka_tuplets64(table, k, &from, max, numbers, capacity, &got);
        if (error != 0)
            fail(STATUS_UNANSWERED, "cannot answer: %s", zerka_strerror(error));
        std::size_t first = 0;
        while (skip && first < got && numbers[first] + span <= listed_up_to)
            ++first;
        put_ascending_lines(numbers + first, got - first);
        // Done where the walk gave less than it could, or moved past max
        // (past the last prime below 2^64, for max = 2^64 - 1).
        if (got < capacity || from > max || (max == UINT64_MAX && from == LAST_PRIME + 1))
            break;
    }
    if (memory != MAP_FAILED)
        (void)munmap(memory, BEYOND_TABLE_NUMBERS * sizeof(std::uint64_t));
}

}  // namespace

void list_numbers(const zerka_table* table, int k, std::uint64_t min, std::uint64_t max)
{
    const std::uint64_t covers = table != nullptr ? zerka_covers(table) : 0;
    const bool in_table = table != nullptr && min <= covers;
    std::uint64_t listed_up_to = 0;
    if (in_table) {
        listed_up_to = max < covers ? max : covers;
        list_in_table(table, k, static_cast<std::uint32_t>(min),
                      static_cast<std::uint32_t>(listed_up_to));
        if (max <= covers)
            return;
    }
    // The tuplets that begin in the table and end past it too.
    const std::uint64_t span = TUPLET_SPANS[k];
    std::uint64_t from = min;
    if (in_table && listed_up_to + 1 - min > span)
        from = listed_up_to + 1 - span;
    list_beyond(table, k, from, max, in_table, listed_up_to);
}

}  // namespace zerka::internal::query
