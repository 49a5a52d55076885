// The range printer: checks the table file, then lists the range between
// its header and closing lines.
//
// A regular file's extent is its size, so only word 0 and the words of the
// range are read, a window at a time: a listing holds no more of its table
// than one window, whatever the range. Anything else (a pipe, a device, a
// file that says it is empty) gets the one read of the whole prefix, into
// memory reserved for it. Either way the outcome is that of that one read.
#include "table/range_printer.hpp"

#include "cli/process.hpp"
#include "table/bitmap.hpp"
#include "table/listing.hpp"
#include "table/table_file.hpp"
#include "table/tuning.hpp"

#include <cerrno>

void print_table_range(std::uint32_t min, std::uint32_t max, const char* path, std::int32_t cols)
{
    std::int32_t last = word_of(max);
    std::uint32_t upper = max;
    const std::int32_t request = 4 * last + 4;

    const int fd = open_table_for_reading(path);
    const std::int64_t size = trusted_size(fd);
    const std::uint32_t* whole = nullptr;  // the one read's words
    std::int32_t count = 0;
    if (size < 0) {
        auto* words =
            static_cast<std::uint32_t*>(reserve_memory(static_cast<std::size_t>(request), path));
        count = read_table_once(fd, path, words, request);
        whole = words;
    } else {
        count = size < request ? static_cast<std::int32_t>(size) : request;
        const std::uint32_t head = count < 4 ? static_cast<std::uint32_t>(count) : 4u;
        const std::uint32_t got = read_table_part(fd, path, bitmap, 0, head);
        if (got < head)  // cut since its size was taken
            count = static_cast<std::int32_t>(got);
    }
    const std::uint32_t word0 = whole != nullptr ? whole[0] : bitmap[0];
    if (count >= 4 && word0 != TABLE_SIGNATURE) {
        print("FATAL: '%s' is not a prime table.\n", path);
        end_process(STATUS_NOT_TABLE);
    }
    if (count < request) {
        const std::int32_t words = count / 4;
        if (words == 0) {
            print("FATAL: '%s' is too short.\n", path);
            end_process(STATUS_TOO_SHORT);
        }
        last = words - 1;
        upper = number_at(last, 31) + 1;
        print("'%s' contains only the primes until %u\n", path, upper);
        if (min > upper)
            return;
    }

    print("prime numbers from %u to %u\n", min, upper);
    begin_listing(cols, min <= 2);
    const std::int32_t first = word_of(min);
    const std::uint32_t first_start = number_at(first, 0) - 1;  // 64 * first
    const std::uint32_t last_start = number_at(last, 0) - 1;
    // Bits below min (2k + 1 < min - 64i) and above upper are left out.
    const std::uint32_t first_mask = 0xFFFFFFFFu << ((min - first_start) >> 1);
    const std::uint32_t last_mask =
        upper - last_start >= 63 ? 0xFFFFFFFFu : (1u << ((upper - last_start + 1) >> 1)) - 1u;
    if (whole != nullptr) {
        if (first <= last)
            list_words(whole + first, first, last - first + 1, first_mask, last_mask);
    } else {
        constexpr auto window = static_cast<std::int32_t>(WINDOW_WORDS);
        for (std::int32_t at = first; at <= last; at += window) {
            const std::int32_t n = last - at + 1 < window ? last - at + 1 : window;
            const auto bytes = static_cast<std::uint32_t>(4 * n);
            if (read_table_part(fd, path, bitmap, static_cast<std::uint32_t>(4 * at), bytes) <
                bytes) {
                // Cut while it is listed: what was promised cannot be read.
                errno = EIO;
                fatal_io("read", path);
            }
            list_words(bitmap, at, n, at == first ? first_mask : 0xFFFFFFFFu,
                       at + n - 1 == last ? last_mask : 0xFFFFFFFFu);
        }
    }
    print("%send\n", cols != 0 ? "\n" : "");
}
