// SPDX-License-Identifier: BSD-2-Clause
// Opening a table for the library: the file checked by the table layer's
// readers as the tool's listing checks it, then read whole (or, for a
// ranged open, the words of its range) into memory of the handle's own and
// indexed in the same pass, on the CPUs the process may run on. Copied, not
// mapped: a mapped file that another process cuts kills its reader with
// SIGBUS, and one that it rewrites changes the answers.
#include "lib/bits.hpp"
#include "lib/handle.hpp"
#include "lib/tuning.hpp"
#include "process/memory.hpp"
#include "process/threads.hpp"
#include "table/layout.hpp"
#include "table/table_read.hpp"
#include "table/tuning.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace zerka::internal {

namespace {

// At most one call at a time works on threads of its own: calls in many
// threads at once would each start a thread a CPU, where an open's reads
// go at the disk's pace and an index's counts at the memory's. A call that
// finds the threads in use works on its caller's thread.
pthread_mutex_t threads_in_use = PTHREAD_MUTEX_INITIALIZER;

}  // namespace

void run_on_cpus(std::uint32_t parts, void (*work)(std::uint32_t, std::uint32_t, void*),
                 void* context)
{
    std::uint32_t workers = cpus_to_run_on();
    if (workers > MAX_OPEN_WORKERS)
        workers = MAX_OPEN_WORKERS;
    if (workers > parts)
        workers = parts;
    if (workers > 1 && pthread_mutex_trylock(&threads_in_use) == 0) {
        (void)run_in_parallel(workers, work, context);
        pthread_mutex_unlock(&threads_in_use);
    } else {
        work(0, 1, context);
    }
}

namespace {

// The bytes of the largest table: a longer file counts as that table.
constexpr std::uint32_t CAPACITY_WORDS = words_of_table(LIMIT);
constexpr std::uint32_t CAPACITY_BYTES = 4 * CAPACITY_WORDS;

// One open's reading and counting, shared by its threads: each takes the
// next part, reads its words from first_word on (unless the words are in
// place already) and counts its sections. The parts start at first_word's
// section, whose words below first_word are the map's zeros.
struct open_run {
    int fd;  // -1: the words are in place
    std::uint32_t* words;
    std::uint32_t first_word;
    std::uint32_t word_count;
    std::uint32_t* section_bits;  // per section: its set bits
    std::uint32_t start;          // the first part's first word, a section's
    std::uint32_t parts;
    std::atomic<std::uint32_t> next_part{0};
    std::atomic<int> error{0};
};

void read_and_count(std::uint32_t, std::uint32_t, void* context)
{
    auto& run = *static_cast<open_run*>(context);
    for (;;) {
        if (run.error.load(std::memory_order_relaxed) != 0)
            return;
        const std::uint32_t part = run.next_part.fetch_add(1, std::memory_order_relaxed);
        if (part >= run.parts)
            return;
        const std::uint32_t first = run.start + part * OPEN_PART_WORDS;
        const std::uint32_t left = run.word_count - first;
        const std::uint32_t count = left < OPEN_PART_WORDS ? left : OPEN_PART_WORDS;
        if (run.fd >= 0) {
            const std::uint32_t from = first < run.first_word ? run.first_word : first;
            const std::uint32_t bytes = 4 * (first + count - from);
            std::uint32_t got = 0;
            int error = read_table_part_or_error(run.fd, run.words + from, 4 * from, bytes, got);
            if (error == 0 && got < bytes)
                error = EIO;  // cut since its size was taken
            if (error != 0) {
                int none = 0;
                (void)run.error.compare_exchange_strong(none, error);
                return;
            }
        }
        count_sections(run.words + first, count, INDEX_SECTION_WORDS,
                       run.section_bits + first / INDEX_SECTION_WORDS);
    }
}

// Reads (where `fd` >= 0) and counts the handle's words from its first word
// on, over the CPUs. Returns 0 or the error of the first read that failed.
int read_and_count_all(int fd, new_handle& made)
{
    open_run run{};
    run.fd = fd;
    run.words = made.words;
    run.first_word = made.table->first_word;
    run.word_count = made.table->word_count;
    run.section_bits = made.section_bits;
    run.start = first_section(*made.table) * INDEX_SECTION_WORDS;
    // None when the range starts past the file's end.
    run.parts = run.first_word < run.word_count
                    ? (run.word_count - run.start + OPEN_PART_WORDS - 1) / OPEN_PART_WORDS
                    : 0;
    run_on_cpus(run.parts, &read_and_count, &run);
    return run.error.load();
}

int error_of(table_head head)
{
    switch (head) {
    case table_head::too_short:
        return ZERKA_TOO_SHORT;
    case table_head::not_a_table:
        return ZERKA_NOT_A_TABLE;
    case table_head::complete:
    case table_head::cut_back:
        break;
    }
    return 0;
}

// The words an open reads, first ... last, last < CAPACITY_WORDS; the
// file's extent may end them sooner.
struct word_range {
    std::uint32_t first;
    std::uint32_t last;
};

// A handle for the words of `range` that a table of `extent_words` words
// holds (at least one): words 0 ... the range's last or the table's, and
// none read below the range's first; or null and errno.
bool map_range(std::uint32_t extent_words, word_range range, new_handle& made)
{
    const std::uint32_t word_count = range.last < extent_words ? range.last + 1 : extent_words;
    const std::uint32_t first = range.first < word_count ? range.first : word_count;
    if (!map_handle(word_count, made, 0, word_count - first >= RANGE_HUGE_PAGE_WORDS))
        return false;
    made.table->first_word = first;
    return true;
}

// A regular file of `size` bytes: its head checked, then the range's words
// read.
int open_sized(int fd, std::int64_t size, word_range range, zerka_table*& table)
{
    const std::uint32_t extent =
        size < CAPACITY_BYTES ? static_cast<std::uint32_t>(size) : CAPACITY_BYTES;
    std::uint32_t word0 = 0;
    std::uint32_t got = 0;
    int error = read_table_part_or_error(fd, &word0, 0, extent < 4 ? extent : 4, got);
    if (error != 0)
        return error;
    error = error_of(check_table_head(got < 4 ? got : extent, CAPACITY_BYTES, word0));
    if (error != 0)
        return error;
    new_handle made{};
    if (!map_range(extent / 4, range, made))
        return errno;
    error = read_and_count_all(fd, made);
    if (error != 0) {
        unmap_handle(made.table);
        return error;
    }
    finish_index(made);
    table = made.table;
    return 0;
}

// The memory for the whole of a stream, once its first read filled the
// window: a map of the library's, which the open gives back once the words
// are in their handle.
std::uint32_t* map_stream(std::size_t bytes, void*)
{
    return static_cast<std::uint32_t*>(reserve_memory(bytes));
}

// Anything else: read as every stream is read, from its start up to the
// range's last word, word 0 looked at first (the largest read of /dev/zero
// is no table, and needs no quarter of a gigabyte), into a window of the
// open's own; then the range's words copied into a handle of the size read.
int open_unsized(int fd, word_range range, zerka_table*& table)
{
    constexpr auto window_bytes = static_cast<std::int32_t>(4 * WINDOW_WORDS);
    auto* window = static_cast<std::uint32_t*>(reserve_memory(window_bytes));
    if (window == nullptr)
        return errno;
    const auto request = static_cast<std::int32_t>(4 * (range.last + 1));
    streamed_table streamed{};
    int error =
        read_table_stream(fd, window, window_bytes, request, true, &map_stream, nullptr, streamed);
    if (error == 0)
        error =
            error_of(check_table_head(streamed.extent_bytes, CAPACITY_BYTES, streamed.words[0]));
    new_handle made{};
    if (error == 0 &&
        !map_range(static_cast<std::uint32_t>(streamed.extent_bytes) / 4, range, made))
        error = errno;
    if (error == 0) {
        const std::uint32_t first = made.table->first_word;
        std::memcpy(made.words + first, streamed.words + first,
                    4 * std::size_t{made.table->word_count - first});
        (void)read_and_count_all(-1, made);
        finish_index(made);
        table = made.table;
    }
    if (streamed.reserved)
        (void)munmap(const_cast<std::uint32_t*>(streamed.words), static_cast<std::size_t>(request));
    (void)munmap(window, window_bytes);
    return error;
}

// Opens `path` and reads the words of `range` from it into a new handle.
int open_words(const char* path, word_range range, zerka_table** table)
{
    int fd = -1;
    int error = open_table_for_reading(path, fd);
    if (error != 0)
        return error;
    zerka_table* opened = nullptr;
    const std::int64_t size = trusted_size(fd);
    error = size < 0 ? open_unsized(fd, range, opened) : open_sized(fd, size, range, opened);
    (void)close(fd);  // read-only, all read: nothing a close could report
    if (error == 0)
        *table = opened;
    return error;
}

}  // namespace

}  // namespace zerka::internal

using namespace zerka::internal;

extern "C" int zerka_open(const char* path, zerka_table** table)
{
    if (path == nullptr || table == nullptr)
        return EINVAL;
    return open_words(path, {0, CAPACITY_WORDS - 1}, table);
}

extern "C" int zerka_open_range(const char* path, std::uint32_t min, std::uint32_t max,
                                zerka_table** table)
{
    if (path == nullptr || table == nullptr || min > max)
        return EINVAL;
    const std::uint32_t last = max >> 6;
    return open_words(path, {min >> 6, last < CAPACITY_WORDS ? last : CAPACITY_WORDS - 1}, table);
}

extern "C" void zerka_close(zerka_table* table)
{
    if (table != nullptr)
        unmap_handle(table);
}
