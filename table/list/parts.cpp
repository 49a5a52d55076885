// SPDX-License-Identifier: BSD-2-Clause
// The listing in parts. Each part's words are read once: its numbers are
// counted from them, and, with columns, its starting column is taken in a
// turn of its own (the numbers before it are known as soon as the parts
// before it are counted, long before their text goes out); then its text is
// made from the same words into its worker's memory. Whichever worker
// finishes a text puts out every finished text that is next in order, its
// own or others': no text waits for its own worker to wake. A worker waits
// only for its memory, until its last text is out.
#include "table/list/parts.hpp"

#include "process/output.hpp"
#include "process/threads.hpp"
#include "process/tuning.hpp"
#include "table/layout.hpp"
#include "table/list/listing.hpp"
#include "table/list/tuning.hpp"
#include "table/table_read.hpp"

#include <cerrno>

namespace zerka::internal {

namespace {

constexpr std::uint32_t NO_PART = 0xFFFFFFFFu;
constexpr std::uint32_t MAX_PARTS =
    static_cast<std::uint32_t>(word_of(LIMIT)) / LIST_PART_WORDS + 2;
static_assert(LIST_PART_WORDS % BATCH_WORDS == 0, "a part is whole batches");
static_assert(LIST_TEXT_BYTES >= 2 * BATCH_TEXT_BYTES, "a part's text holds batches");
static_assert(MAX_LIST_WORKERS <= MAX_WORKERS && MAX_COLUMN_LIST_WORKERS <= MAX_LIST_WORKERS,
              "a listing's workers are threads");

// A worker's memory for the text of its part.
struct worker_memory {
    alignas(64) char text[LIST_TEXT_BYTES];
    std::uint32_t numbers[BATCH_NUMBERS];
};

// The workers' memory for a run. The words of the parts, read, are each
// worker's slice of one array, which one worker alone takes whole: its
// parts are then that much larger, and need that many fewer reads.
struct listing_memory {
    worker_memory workers[MAX_LIST_WORKERS];
    alignas(64) std::uint32_t part_words[MAX_LIST_WORKERS * LIST_PART_WORDS];
};

// The run's state, shared by its workers.
struct listing_run {
    table_source source{};
    std::int32_t first = 0;
    std::int32_t last_word = 0;
    std::uint32_t first_mask = 0;
    std::uint32_t last_mask = 0;
    std::int32_t cols = 0;
    bool lists_two = false;
    std::uint32_t part_words = 0;  // words in every part but the last
    std::uint32_t parts = 0;
    // The turn of the part whose text goes out next: a worker waits on it
    // for its memory, until its last part is out.
    turn_order output_order;
    // Set while a worker puts out finished texts; the turns of
    // output_order pass only then.
    std::atomic<bool> putting_out{false};
    // Per worker: the part whose text its memory holds whole (NO_PART: none
    // since the last went out), the text's bytes, the part's read error.
    std::atomic<std::uint32_t> finished_part[MAX_LIST_WORKERS];
    std::size_t text_bytes[MAX_LIST_WORKERS] = {};
    int part_error[MAX_LIST_WORKERS] = {};
    // With columns: the turn of the part whose starting column is taken
    // next, and the numbers before it, 2 among them; only the holder of
    // that turn reads or adds to numbers_before_turn.
    turn_order column_order;
    std::uint32_t numbers_before_turn = 0;
    std::atomic<int> read_error{0};
    listing_memory* memory = nullptr;
};

// A part's words, as the source gives them, and where they stand.
struct loaded_part {
    const std::uint32_t* words;
    std::int32_t first;  // the table word of words[0]
    std::int32_t count;
    std::uint32_t first_mask;
    std::uint32_t last_mask;
    int error;  // 0, the error number of a failed read, or EIO for words no longer there
};

// The words of `part`, read into `buffer` unless the source holds them.
loaded_part load_part(const listing_run& run, std::uint32_t part, std::uint32_t* buffer)
{
    const auto most = static_cast<std::int32_t>(run.part_words);
    loaded_part loaded{};
    loaded.first = run.first + static_cast<std::int32_t>(part) * most;
    const std::int32_t left = run.last_word - loaded.first + 1;
    loaded.count = left < most ? left : most;
    loaded.first_mask = part == 0 ? run.first_mask : 0xFFFFFFFFu;
    loaded.last_mask = part + 1 == run.parts ? run.last_mask : 0xFFFFFFFFu;
    if (run.source.words != nullptr) {
        loaded.words = run.source.words + loaded.first;
        return loaded;
    }
    const auto bytes = static_cast<std::uint32_t>(4 * loaded.count);
    std::uint32_t got = 0;
    loaded.error = read_table_part_or_error(
        run.source.fd, buffer, static_cast<std::uint32_t>(4 * loaded.first), bytes, got);
    loaded.words = buffer;
    // Cut while it is listed: what was promised cannot be read.
    if (loaded.error == 0 && got < bytes)
        loaded.error = EIO;
    return loaded;
}

// With columns, the column `part` starts in, from the numbers before it,
// which fill whole rows but the last; false once the turns are stopped.
bool take_starting_column(listing_run& run, std::uint32_t part, std::uint32_t numbers,
                          std::int32_t& column)
{
    column = 0;
    if (run.cols <= 0)
        return true;  // one number a line, or a break before every number
    if (!wait_for_turn(run.column_order, part))
        return false;
    const std::uint32_t before = run.numbers_before_turn;
    run.numbers_before_turn = before + numbers;
    pass_turn(run.column_order);
    const auto row = static_cast<std::uint32_t>(run.cols);
    column = before == 0 ? 0 : static_cast<std::int32_t>((before - 1) % row + 1);
    return true;
}

// Puts out the finished texts that are next in order, unless another
// worker does. The hand-off: a worker publishes its finished part
// (finished_part, then this call), and whoever holds putting_out writes
// every finished text whose turn has come, its own or others', passing the
// turn after each; on letting go it looks once more at the next part, so
// that a text finished while it wrote is never left waiting for its own
// worker, which may sleep. A part that could not be read ends the listing
// after the parts before it.
void put_out_finished(listing_run& run, std::uint32_t workers)
{
    for (;;) {
        if (run.putting_out.exchange(true, std::memory_order_seq_cst))
            return;
        std::uint32_t next = 0;
        for (;;) {
            if (turns_stopped(run.output_order))
                break;
            next = run.output_order.turn.load(std::memory_order_relaxed);
            const std::uint32_t worker = next % workers;
            if (run.finished_part[worker].load(std::memory_order_seq_cst) != next)
                break;
            if (const int error = run.part_error[worker]) {
                run.read_error.store(error);
                stop_turns(run.column_order);
                stop_turns(run.output_order);
                break;
            }
            write_straight_remembering_failure(run.memory->workers[worker].text,
                                               run.text_bytes[worker]);
            run.finished_part[worker].store(NO_PART, std::memory_order_relaxed);
            pass_turn(run.output_order);  // wakes the worker, whose memory is free
        }
        run.putting_out.store(false, std::memory_order_seq_cst);
        if (turns_stopped(run.output_order) ||
            run.finished_part[next % workers].load(std::memory_order_seq_cst) != next)
            return;
    }
}

// Marks the text of `part` (or its read error) finished in the worker's
// memory, and puts out what is next in order.
void finish_part(listing_run& run, std::uint32_t index, std::uint32_t workers, std::uint32_t part,
                 std::size_t bytes, int error)
{
    run.text_bytes[index] = bytes;
    run.part_error[index] = error;
    run.finished_part[index].store(part, std::memory_order_seq_cst);
    put_out_finished(run, workers);
}

// Puts out the start of a part's text that fills its worker's memory before
// the part ends: once every part before it is out, and whoever put them out
// has let go, which it does at once, since this part is not finished.
bool put_out_early(listing_run& run, std::uint32_t part, const char* text, std::size_t bytes)
{
    if (!wait_for_turn(run.output_order, part))
        return false;
    while (run.putting_out.exchange(true, std::memory_order_acquire))
        relax_cpu();
    write_straight_remembering_failure(text, bytes);
    run.putting_out.store(false, std::memory_order_release);
    return true;
}

// A worker: its parts read, counted and formatted, each into its memory
// once the text before is out.
void list_parts(std::uint32_t index, std::uint32_t workers, void* context)
{
    listing_run& run = *static_cast<listing_run*>(context);
    worker_memory& memory = run.memory->workers[index];
    std::uint32_t* const buffer = run.memory->part_words + std::size_t{index} * run.part_words;
    char* const text_end = memory.text + LIST_TEXT_BYTES;
    for (std::uint32_t part = index; part < run.parts; part += workers) {
        const loaded_part loaded = load_part(run, part, buffer);
        // The memory is free once this worker's part before is out.
        const auto memory_free = [&] {
            return part < workers || wait_for_turn(run.output_order, part - workers + 1);
        };
        if (loaded.error != 0) {
            if (memory_free())
                finish_part(run, index, workers, part, 0, loaded.error);
            return;
        }
        const std::uint32_t numbers =
            run.cols > 0
                ? count_numbers(loaded.words, loaded.count, loaded.first_mask, loaded.last_mask)
                : 0;
        std::int32_t column = 0;
        if (!take_starting_column(run, part, numbers, column) || !memory_free())
            return;
        listing_state state = start_listing(run.cols, column);
        char* out = memory.text;
        if (part == 0 && run.lists_two)
            out = put_two(state, out);
        const std::int32_t count = loaded.count;
        for (std::int32_t at = 0; at < count; at += static_cast<std::int32_t>(BATCH_WORDS)) {
            if (text_end - out < static_cast<std::ptrdiff_t>(BATCH_TEXT_BYTES)) {
                if (!put_out_early(run, part, memory.text,
                                   static_cast<std::size_t>(out - memory.text)))
                    return;
                out = memory.text;
            }
            const std::int32_t n = count - at < static_cast<std::int32_t>(BATCH_WORDS)
                                       ? count - at
                                       : static_cast<std::int32_t>(BATCH_WORDS);
            out = list_batch(state, out, loaded.words + at, loaded.first + at, n,
                             at == 0 ? loaded.first_mask : 0xFFFFFFFFu,
                             at + n == count ? loaded.last_mask : 0xFFFFFFFFu, memory.numbers);
        }
        finish_part(run, index, workers, part, static_cast<std::size_t>(out - memory.text), 0);
    }
}

// Once, with the workers that run: the turns dealt out in rounds to them, a
// slot a worker.
void start_turns(std::uint32_t workers, void* context)
{
    listing_run& run = *static_cast<listing_run*>(context);
    reset_turns(run.output_order, workers);
    reset_turns(run.column_order, workers);
}

// How many workers a listing of `words` words in `cols` runs, as many as
// pay: one a CPU that other work leaves free, up to MAX_LIST_WORKERS, while
// the output takes text as fast as it is made; where the output sets the
// pace (a pipe, a terminal), more workers than PACED_LIST_WORKERS would
// only wait, and take CPUs that the reader needs. In columns, a part's
// starting column passes from worker to worker, a turn a part, which waits
// on each worker's progress: fewer workers there.
std::uint32_t choose_worker_count(std::uint32_t words, std::int32_t cols)
{
    if (words <= LIST_PART_WORDS)
        return 1;
    if (!output_keeps_pace())
        return PACED_LIST_WORKERS;
    std::uint32_t workers = cpus_to_run_on();
    const std::uint32_t most = cols > 0 ? MAX_COLUMN_LIST_WORKERS : MAX_LIST_WORKERS;
    if (workers > most)
        workers = most;
    return cpus_left_free(workers);
}

}  // namespace

int list_range(const table_source& source, std::int32_t first, std::int32_t last_word,
               std::uint32_t first_mask, std::uint32_t last_mask, std::int32_t cols, bool lists_two)
{
    // Several MB, kept out of the stack; one listing a run. The state with
    // its turns is the caller's, so that nothing waits on it once the run
    // ends.
    static listing_memory memory;
    listing_run run;
    run.memory = &memory;
    (void)flush_output();
    run.source = source;
    run.first = first;
    run.last_word = last_word;
    run.first_mask = first_mask;
    run.last_mask = last_mask;
    run.cols = cols;
    run.lists_two = lists_two;
    const std::uint32_t words =
        first <= last_word ? static_cast<std::uint32_t>(last_word - first) + 1 : 0;
    std::uint32_t workers = choose_worker_count(words, cols);
    run.part_words = workers == 1 ? MAX_LIST_WORKERS * LIST_PART_WORDS : LIST_PART_WORDS;
    run.parts = (words + run.part_words - 1) / run.part_words;
    static_assert(MAX_PARTS < (1u << 31), "a part's turn is below the stop flag");
    if (workers > run.parts)
        workers = run.parts;
    // A range that lists 2 starts at word 0, so it has a part.
    if (run.parts == 0)
        return 0;
    run.read_error.store(0);
    run.putting_out.store(false);
    for (auto& finished : run.finished_part)
        finished.store(NO_PART, std::memory_order_relaxed);
    run.numbers_before_turn = lists_two ? 1 : 0;
    (void)run_in_parallel(workers, &list_parts, &run, &start_turns);
    return run.read_error.load();
}

}  // namespace zerka::internal
