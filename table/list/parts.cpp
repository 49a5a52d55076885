// The listing in parts. With columns, each part's text depends on how many
// numbers come before it, so a first pass counts each part's numbers, from
// which each part's starting column follows.
#include "table/list/parts.hpp"

#include "process/ending.hpp"
#include "process/output.hpp"
#include "process/threads.hpp"
#include "process/tuning.hpp"
#include "table/layout.hpp"
#include "table/list/listing.hpp"
#include "table/table_file.hpp"

#include <cerrno>

namespace {

constexpr std::uint32_t MAX_LIST_WORKERS = 16;
constexpr std::uint32_t MAX_PARTS =
    static_cast<std::uint32_t>(word_of(LIMIT)) / LIST_PART_WORDS + 2;
static_assert(LIST_PART_WORDS % BATCH_WORDS == 0, "a part is whole batches");
static_assert(LIST_TEXT_BYTES >= 2 * BATCH_TEXT_BYTES, "a part's text holds batches");

// Each worker's memory for the text of its part. The words of the parts,
// read, are each worker's slice of one array, which one worker alone takes
// whole: its parts are then that much larger, and need that many fewer
// reads.
struct worker_memory {
    alignas(64) char text[LIST_TEXT_BYTES];
    std::uint32_t numbers[BATCH_NUMBERS];
};
worker_memory workers_memory[MAX_LIST_WORKERS];
alignas(64) std::uint32_t part_words[MAX_LIST_WORKERS * LIST_PART_WORDS];

struct listing_run {
    table_source source{};
    std::int32_t first = 0;
    std::int32_t last_word = 0;
    std::uint32_t first_mask = 0;
    std::uint32_t last_mask = 0;
    std::int32_t cols = 0;
    bool two = false;
    std::uint32_t part_words = 0;  // words in every part but the last
    std::uint32_t parts = 0;
    // Per part: its numbers, then the column its text starts in.
    std::uint32_t numbers_before[MAX_PARTS] = {};
    turn_order order;
    std::atomic<int> read_error{0};
};
listing_run run;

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
loaded_part load_part(std::uint32_t part, std::uint32_t* buffer)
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

// Ends the listing at `part`, which could not be read: once the parts
// before it are out, the turns stop.
void fail_part(std::uint32_t part, int error)
{
    if (wait_for_turn(run.order, part)) {
        run.read_error.store(error);
        stop_turns(run.order);
    }
}

// First pass: each part's numbers.
void count_parts(std::uint32_t index, std::uint32_t workers, void*)
{
    std::uint32_t* const buffer = part_words + std::size_t{index} * run.part_words;
    for (std::uint32_t part = index; part < run.parts; part += workers) {
        // A part that cannot be read now is left to the second pass, which
        // reports it in its place.
        const loaded_part loaded = load_part(part, buffer);
        if (loaded.error == 0)
            run.numbers_before[part] =
                count_numbers(loaded.words, loaded.count, loaded.first_mask, loaded.last_mask);
    }
}

// Second pass: each part formatted, then put out in its turn; a text that
// fills its memory before the part ends is put out at once, in the part's
// turn.
void list_parts(std::uint32_t index, std::uint32_t workers, void*)
{
    worker_memory& memory = workers_memory[index];
    std::uint32_t* const buffer = part_words + std::size_t{index} * run.part_words;
    char* const text_end = memory.text + LIST_TEXT_BYTES;
    for (std::uint32_t part = index; part < run.parts; part += workers) {
        const loaded_part loaded = load_part(part, buffer);
        if (loaded.error != 0) {
            fail_part(part, loaded.error);
            return;
        }
        listing_state state =
            start_listing(run.cols, static_cast<std::int32_t>(run.numbers_before[part]));
        char* out = memory.text;
        if (part == 0 && run.two)
            out = put_two(state, out);
        bool my_turn = false;
        const std::int32_t count = loaded.count;
        for (std::int32_t at = 0; at < count; at += static_cast<std::int32_t>(BATCH_WORDS)) {
            if (text_end - out < static_cast<std::ptrdiff_t>(BATCH_TEXT_BYTES)) {
                if (!my_turn && !wait_for_turn(run.order, part))
                    return;
                my_turn = true;
                write_output(memory.text, static_cast<std::size_t>(out - memory.text));
                out = memory.text;
            }
            const std::int32_t n = count - at < static_cast<std::int32_t>(BATCH_WORDS)
                                       ? count - at
                                       : static_cast<std::int32_t>(BATCH_WORDS);
            out = list_batch(state, out, loaded.words + at, loaded.first + at, n,
                             at == 0 ? loaded.first_mask : 0xFFFFFFFFu,
                             at + n == count ? loaded.last_mask : 0xFFFFFFFFu, memory.numbers);
        }
        if (!my_turn && !wait_for_turn(run.order, part))
            return;
        write_output(memory.text, static_cast<std::size_t>(out - memory.text));
        pass_turn(run.order, part + 1);
    }
}

}  // namespace

void list_range(const table_source& source, std::int32_t first, std::int32_t last_word,
                std::uint32_t first_mask, std::uint32_t last_mask, std::int32_t cols, bool two)
{
    (void)flush_output();
    run.source = source;
    run.first = first;
    run.last_word = last_word;
    run.first_mask = first_mask;
    run.last_mask = last_mask;
    run.cols = cols;
    run.two = two;
    const std::uint32_t words =
        first <= last_word ? static_cast<std::uint32_t>(last_word - first) + 1 : 0;
    std::uint32_t workers = cpus_to_run_on();
    if (workers > MAX_LIST_WORKERS)
        workers = MAX_LIST_WORKERS;
    if (words <= LIST_PART_WORDS)
        workers = 1;
    run.part_words = workers == 1 ? MAX_LIST_WORKERS * LIST_PART_WORDS : LIST_PART_WORDS;
    run.parts = (words + run.part_words - 1) / run.part_words;
    if (workers > run.parts)
        workers = run.parts;
    reset_turns(run.order);
    run.read_error.store(0);
    for (std::uint32_t part = 0; part < run.parts; ++part)
        run.numbers_before[part] = 0;
    if (cols > 0 && run.parts > 0) {
        (void)run_in_parallel(workers, &count_parts, nullptr);
        // The column each part starts in: the numbers before it, 2 among
        // them, fill whole rows but the last.
        std::uint32_t before = two ? 1 : 0;
        const auto row = static_cast<std::uint32_t>(cols);
        for (std::uint32_t part = 0; part < run.parts; ++part) {
            const std::uint32_t numbers = run.numbers_before[part];
            run.numbers_before[part] = before == 0 ? 0 : (before - 1) % row + 1;
            before += numbers;
        }
    }
    // A range that lists 2 starts at word 0, so it has a part.
    if (run.parts > 0)
        (void)run_in_parallel(workers, &list_parts, nullptr);
    if (const int error = run.read_error.load()) {
        errno = error;
        fatal_io("read", source.path);
    }
}
