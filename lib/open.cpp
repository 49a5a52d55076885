// Opening a table for the library: the file checked by the table layer's
// readers as the tool's listing checks it, then read whole into memory of
// the handle's own and indexed in the same pass, on the CPUs the process may
// run on. Copied, not mapped: a mapped file that another process cuts kills
// its reader with SIGBUS, and one that it rewrites changes the answers.
#include "lib/bits.hpp"
#include "lib/handle.hpp"
#include "process/threads.hpp"
#include "process/tuning.hpp"
#include "table/layout.hpp"
#include "table/table_file.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace zerka::internal {

namespace {

// At most one call at a time works on threads of its own: calls in many
// threads at once would each start a thread a CPU, and the thread helper
// may run one set of workers at a time. A call that finds the threads in
// use works on its caller's thread.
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
constexpr std::uint32_t CAPACITY_WORDS = static_cast<std::uint32_t>(word_of(LIMIT)) + 1;
constexpr std::uint32_t CAPACITY_BYTES = 4 * CAPACITY_WORDS;

// Where the parts of a handle stand in its one mapping: the words first,
// on the mapping's first page, then the index, then the handle itself.
struct handle_layout {
    std::size_t before_at;
    std::size_t samples_at;
    std::size_t handle_at;
    std::size_t bytes;
    std::uint32_t section_count;
};

constexpr std::size_t cache_line_above(std::size_t bytes)
{
    return (bytes + 63) & ~std::size_t{63};
}

handle_layout layout_for(std::uint32_t word_count)
{
    handle_layout layout{};
    layout.section_count = (word_count + INDEX_SECTION_WORDS - 1) / INDEX_SECTION_WORDS;
    // At most 32 set bits a word, so at most this many samples.
    const std::size_t samples = 32 * std::size_t{word_count} / INDEX_SAMPLE_PRIMES + 2;
    layout.before_at = cache_line_above(4 * std::size_t{word_count});
    layout.samples_at = layout.before_at + 4 * (std::size_t{layout.section_count} + 1);
    layout.handle_at = cache_line_above(layout.samples_at + 4 * samples);
    layout.bytes = layout.handle_at + sizeof(zerka_table);
    return layout;
}

// Anonymous memory, zero, or null and errno.
void* map_memory(std::size_t bytes)
{
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    // Huge pages save most of the page faults of the first touch; a hint.
    (void)madvise(memory, bytes, MADV_HUGEPAGE);
    return memory;
}

// One zerka_open's reading and counting, shared by its threads: each takes
// the next part, reads it (unless the words are in place already) and
// counts its sections.
struct open_run {
    int fd;  // -1: the words are in place
    std::uint32_t* words;
    std::uint32_t word_count;
    std::uint32_t* section_bits;  // per section: its set bits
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
        const std::uint32_t first = part * OPEN_PART_WORDS;
        const std::uint32_t left = run.word_count - first;
        const std::uint32_t count = left < OPEN_PART_WORDS ? left : OPEN_PART_WORDS;
        if (run.fd >= 0) {
            std::uint32_t got = 0;
            int error =
                read_table_part_or_error(run.fd, run.words + first, 4 * first, 4 * count, got);
            if (error == 0 && got < 4 * count)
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

// Reads (where `fd` >= 0) and counts the table's words over the CPUs.
// Returns 0 or the error of the first read that failed.
int read_and_count_all(open_run& run)
{
    run.parts = (run.word_count + OPEN_PART_WORDS - 1) / OPEN_PART_WORDS;
    run_on_cpus(run.parts, &read_and_count, &run);
    return run.error.load();
}

// The running counts before each section, and the samples of the sections that
// hold every INDEX_SAMPLE_PRIMES-th rank.
void finish_index(zerka_table& table, std::uint32_t* before, std::uint32_t* samples)
{
    before[0] = 0;
    for (std::uint32_t b = 1; b <= table.section_count; ++b)
        before[b] += before[b - 1];
    table.odd_primes = before[table.section_count];
    std::uint32_t section = 0;
    std::uint32_t j = 0;
    for (std::uint64_t rank = 1; rank <= table.odd_primes; rank += INDEX_SAMPLE_PRIMES, ++j) {
        while (before[section + 1] < rank)
            ++section;
        samples[j] = section;
    }
    samples[j] = table.section_count - 1;
    table.sample_count = j;
}

// The handle for `word_count` words, its words and index not yet made, or
// null and errno.
zerka_table* map_handle(std::uint32_t word_count, std::uint32_t*& words, std::uint32_t*& before,
                        std::uint32_t*& samples)
{
    const handle_layout layout = layout_for(word_count);
    auto* memory = static_cast<unsigned char*>(map_memory(layout.bytes));
    if (memory == nullptr)
        return nullptr;
    auto* table = new (memory + layout.handle_at) zerka_table{};
    words = reinterpret_cast<std::uint32_t*>(memory);
    before = reinterpret_cast<std::uint32_t*>(memory + layout.before_at);
    samples = reinterpret_cast<std::uint32_t*>(memory + layout.samples_at);
    table->word_count = word_count;
    table->section_count = layout.section_count;
    table->words = words;
    table->before = before;
    table->samples = samples;
    table->mapped_bytes = layout.bytes;
    (void)pthread_mutex_init(&table->tuplet_lock, nullptr);
    return table;
}

// Frees a handle of map_handle's and whatever its questions added.
void unmap_handle(zerka_table* table)
{
    free_tuplet_indexes(*table);
    (void)pthread_mutex_destroy(&table->tuplet_lock);
    // The mapping starts with the words.
    (void)munmap(const_cast<std::uint32_t*>(table->words), table->mapped_bytes);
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

// A regular file of `size` bytes: its head checked, then read whole.
int open_sized(int fd, std::int64_t size, zerka_table*& table)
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
    std::uint32_t* words = nullptr;
    std::uint32_t* before = nullptr;
    std::uint32_t* samples = nullptr;
    table = map_handle(extent / 4, words, before, samples);
    if (table == nullptr)
        return errno;
    open_run run{};
    run.fd = fd;
    run.words = words;
    run.word_count = table->word_count;
    run.section_bits = before + 1;
    error = read_and_count_all(run);
    if (error != 0) {
        unmap_handle(table);
        table = nullptr;
        return error;
    }
    finish_index(*table, before, samples);
    return 0;
}

// Anything else: read as the tool's listing reads it, one read, and where
// that fills the window, one read more; then copied into a handle of the
// size read.
int open_unsized(int fd, zerka_table*& table)
{
    auto* read_words = static_cast<std::uint32_t*>(map_memory(CAPACITY_BYTES));
    if (read_words == nullptr)
        return errno;
    constexpr auto window_bytes = static_cast<std::int32_t>(4 * WINDOW_WORDS);
    std::int32_t extent = 0;
    int error = read_table_once(fd, read_words, window_bytes, extent);
    // A first read that is no table's start needs no second (of /dev/zero,
    // say, a quarter of a gigabyte).
    if (error == 0 && extent >= 4 && read_words[0] != TABLE_SIGNATURE)
        error = ZERKA_NOT_A_TABLE;
    if (error == 0 && extent == window_bytes) {
        std::int32_t more = 0;
        error = read_table_once(fd, read_words + WINDOW_WORDS,
                                static_cast<std::int32_t>(CAPACITY_BYTES) - window_bytes, more);
        extent += more;
    }
    if (error == 0)
        error = error_of(check_table_head(extent, CAPACITY_BYTES, read_words[0]));
    std::uint32_t* words = nullptr;
    std::uint32_t* before = nullptr;
    std::uint32_t* samples = nullptr;
    if (error == 0) {
        table = map_handle(static_cast<std::uint32_t>(extent) / 4, words, before, samples);
        if (table == nullptr)
            error = errno;
    }
    if (error == 0) {
        std::memcpy(words, read_words, 4 * std::size_t{table->word_count});
        open_run run{};
        run.fd = -1;
        run.words = words;
        run.word_count = table->word_count;
        run.section_bits = before + 1;
        (void)read_and_count_all(run);
        finish_index(*table, before, samples);
    }
    (void)munmap(read_words, CAPACITY_BYTES);
    return error;
}

}  // namespace

}  // namespace zerka::internal

using namespace zerka::internal;

extern "C" int zerka_open(const char* path, zerka_table** table)
{
    if (path == nullptr || table == nullptr)
        return EINVAL;
    int fd = -1;
    int error = open_table_for_reading(path, fd);
    if (error != 0)
        return error;
    zerka_table* opened = nullptr;
    const std::int64_t size = trusted_size(fd);
    error = size < 0 ? open_unsized(fd, opened) : open_sized(fd, size, opened);
    (void)close(fd);  // read-only, all read: nothing a close could report
    if (error == 0)
        *table = opened;
    return error;
}

extern "C" void zerka_close(zerka_table* table)
{
    if (table != nullptr)
        unmap_handle(table);
}
