// Generation mode: the sieve, timed, then the table writer. The file is
// opened only once the sieve is done and its time printed; the mod-30 sieve
// is then expanded into table words and written a part at a time, by a few
// writers in turn: each expands its next part into its own buffer while the
// one before it writes, then writes it when its turn comes, so the writes
// stay in the file's order and a failed one leaves a correct prefix.
#include "table/generate/generate.hpp"

#include "process/clock.hpp"
#include "process/ending.hpp"
#include "process/output.hpp"
#include "process/threads.hpp"
#include "process/tuning.hpp"
#include "table/generate/expand.hpp"
#include "table/generate/sieve.hpp"
#include "table/layout.hpp"
#include "table/table_file.hpp"

#include <cerrno>

namespace {

// Table words made and written per request: whole groups of the expansion.
constexpr std::uint32_t WRITE_WORDS = WRITE_BYTES / (4 * GROUP_WORDS) * GROUP_WORDS;
static_assert(WRITE_WORDS % GROUP_WORDS == 0, "a write part starts on a whole group");

// Each writer's part, in the file's byte order once written.
alignas(64) std::uint32_t write_buffer[TABLE_WRITERS][WRITE_WORDS];

// The writers' shared state: whose turn it is, and the first failure.
struct table_writing {
    const std::uint8_t* sieve = nullptr;
    int fd = -1;
    std::uint32_t words = 0;
    turn_order order;  // the turn of the part to be written next
    int error = 0;     // the error number of the write that failed
};
table_writing writing;

// Writer `index` of `writers`: the parts index, index + writers, ...
void write_parts(std::uint32_t index, std::uint32_t writers, void*)
{
    std::uint32_t* buffer = write_buffer[index];
    for (std::uint32_t part = index; part * WRITE_WORDS < writing.words; part += writers) {
        const std::uint32_t first = part * WRITE_WORDS;
        const std::uint32_t count =
            writing.words - first < WRITE_WORDS ? writing.words - first : WRITE_WORDS;
        expand_words(writing.sieve, first, count, buffer);
        if (!wait_for_turn(writing.order, part))
            return;
        if (const int error = write_table_words(writing.fd, buffer, count)) {
            writing.error = error;  // seen by the caller once every writer is done
            stop_turns(writing.order);
            return;
        }
        pass_turn(writing.order);
    }
}

}  // namespace

void generate_table(std::uint32_t max, const char* path)
{
    const std::uint32_t cpus = cpus_to_run_on();
    const std::uint32_t t0 = ms_count();
    const std::uint8_t* sieve = sieve_table(max, path, cpus);
    const std::uint32_t t1 = ms_count();
    print("%u msec\n", t1 - t0);
    // Out before the open, which may wait (a fifo without a reader yet).
    (void)flush_output();

    const int fd = open_table_for_writing(path);
    const std::uint32_t words = static_cast<std::uint32_t>(word_of(max)) + 1;
    reserve_table_space(fd, 4 * std::uint64_t{words});
    writing.sieve = sieve;
    writing.fd = fd;
    writing.words = words;
    reset_turns(writing.order, TABLE_WRITERS);
    const std::uint32_t parts = (words + WRITE_WORDS - 1) / WRITE_WORDS;
    std::uint32_t writers = cpus < TABLE_WRITERS ? cpus : TABLE_WRITERS;
    if (writers > parts)
        writers = parts;
    (void)run_in_parallel(writers, &write_parts, nullptr);
    if (writing.error != 0) {
        errno = writing.error;
        fatal_io("write", path);
    }
    close_written_table(fd, path);
}
