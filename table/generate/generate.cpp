// Generation mode: the sieve, timed, then the table writer. The file is
// opened only once the sieve is done and its time printed; the mod-30 sieve
// is then expanded into table words and written a part at a time.
#include "table/generate/generate.hpp"

#include "process/clock.hpp"
#include "process/output.hpp"
#include "process/tuning.hpp"
#include "table/generate/expand.hpp"
#include "table/generate/sieve.hpp"
#include "table/layout.hpp"
#include "table/table_file.hpp"

namespace {

// Table words made and written per request: whole groups of the expansion.
constexpr std::uint32_t WRITE_WORDS = WRITE_BYTES / (4 * GROUP_WORDS) * GROUP_WORDS;
static_assert(WRITE_WORDS % GROUP_WORDS == 0, "a write part starts on a whole group");

// The part of the table that is written next, in the file's byte order.
alignas(64) std::uint32_t write_buffer[WRITE_WORDS];

}  // namespace

void generate_table(std::uint32_t max, const char* path)
{
    const std::uint32_t t0 = ms_count();
    const std::uint8_t* sieve = sieve_table(max, path);
    const std::uint32_t t1 = ms_count();
    print("%u msec\n", t1 - t0);
    // Out before the open, which may wait (a fifo without a reader yet).
    (void)flush_output();

    const int fd = open_table_for_writing(path);
    const std::uint32_t words = static_cast<std::uint32_t>(word_of(max)) + 1;
    for (std::uint32_t first = 0; first < words; first += WRITE_WORDS) {
        const std::uint32_t count = words - first < WRITE_WORDS ? words - first : WRITE_WORDS;
        expand_words(sieve, first, count, write_buffer);
        write_table(fd, path, write_buffer, count);
    }
    close_written_table(fd, path);
}
