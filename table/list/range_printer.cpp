// The range printer: checks the table file, then lists the range between
// its header and closing lines.
//
// A regular file's extent is its size, so only word 0 and the words of the
// range are read, a part at a time: a listing holds no more of its table
// than its workers' parts, whatever the range. Anything else (a pipe, a device, a
// file that says it is empty) gets one read into the window, and when that
// fills the window and the range needs more, memory for the whole prefix
// and one read more; what those reads return is the table's extent.
#include "table/list/range_printer.hpp"

#include "process/ending.hpp"
#include "process/memory.hpp"
#include "process/output.hpp"
#include "process/tuning.hpp"
#include "table/layout.hpp"
#include "table/list/parts.hpp"
#include "table/table_file.hpp"

#include <cerrno>
#include <cstring>

namespace {

// Word 0 of a regular file, or the first read of any other.
alignas(64) std::uint32_t window[WINDOW_WORDS];

}  // namespace

void print_table_range(std::uint32_t min, std::uint32_t max, const char* path, std::int32_t cols)
{
    std::int32_t last_word = word_of(max);
    std::uint32_t upper = max;
    const std::int32_t request = 4 * last_word + 4;

    const int fd = open_table_for_reading(path);
    const std::int64_t size = trusted_size(fd);
    const std::uint32_t* one_read_words = nullptr;  // all words, when read at once
    std::int32_t extent_bytes = 0;                  // what the table holds of the request
    if (size < 0) {
        // One read into the window; only a read that fills it while more
        // is needed earns the memory for the rest, and one read more.
        constexpr auto window_bytes = static_cast<std::int32_t>(sizeof window);
        extent_bytes =
            read_table_once(fd, path, window, request < window_bytes ? request : window_bytes);
        one_read_words = window;
        if (extent_bytes == window_bytes && request > window_bytes) {
            auto* words = static_cast<std::uint32_t*>(
                reserve_memory(static_cast<std::size_t>(request), path));
            std::memcpy(words, window, sizeof window);
            extent_bytes += read_table_once(fd, path, words + WINDOW_WORDS, request - window_bytes);
            one_read_words = words;
        }
    } else {
        extent_bytes = size < request ? static_cast<std::int32_t>(size) : request;
        const std::uint32_t head = extent_bytes < 4 ? static_cast<std::uint32_t>(extent_bytes) : 4u;
        const std::uint32_t got = read_table_part(fd, path, window, 0, head);
        if (got < head)  // cut since its size was taken
            extent_bytes = static_cast<std::int32_t>(got);
    }
    const std::uint32_t word0 = one_read_words != nullptr ? one_read_words[0] : window[0];
    if (extent_bytes >= 4 && word0 != TABLE_SIGNATURE) {
        print("FATAL: '%s' is not a prime table.\n", path);
        end_process(STATUS_NOT_TABLE);
    }
    if (extent_bytes < request) {
        const std::int32_t words = extent_bytes / 4;
        if (words == 0) {
            print("FATAL: '%s' is too short.\n", path);
            end_process(STATUS_TOO_SHORT);
        }
        last_word = words - 1;
        upper = number_at(last_word, 31) + 1;
        print("'%s' contains only the primes until %u\n", path, upper);
        if (min > upper)
            return;
    }

    prepare_output_for_bulk();
    print("prime numbers from %u to %u\n", min, upper);
    const std::int32_t first = word_of(min);
    const std::uint32_t first_start = number_at(first, 0) - 1;  // 64 * first
    const std::uint32_t last_start = number_at(last_word, 0) - 1;
    // Bits below min (2k + 1 < min - 64i) and above upper are left out.
    const std::uint32_t first_mask = 0xFFFFFFFFu << ((min - first_start) >> 1);
    const std::uint32_t last_mask =
        upper - last_start >= 63 ? 0xFFFFFFFFu : bit_mask[(upper - last_start + 1) >> 1] - 1u;
    list_range(table_source{fd, path, one_read_words}, first, last_word, first_mask, last_mask,
               cols, min <= 2);
    print("%send\n", cols != 0 ? "\n" : "");
}
