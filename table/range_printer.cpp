// The range printer: loads the part of a table file that covers the range,
// checks it, and lists the range between its header and closing lines.
#include "table/range_printer.hpp"

#include "cli/process.hpp"
#include "table/bitmap.hpp"
#include "table/listing.hpp"
#include "table/table_file.hpp"

void print_table_range(std::uint32_t min, std::uint32_t max, const char* path, std::int32_t cols)
{
    std::int32_t last = word_of(max);
    std::uint32_t upper = max;
    const std::int32_t request = 4 * last + 4;

    const int fd = open_table_for_reading(path);
    if (request > (1 << 24))
        advise_huge_pages();
    const std::int32_t count = load_table(fd, path, bitmap, request, word_of(min));
    if (count >= 4 && bitmap[0] != TABLE_SIGNATURE) {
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
    if (first <= last)
        list_words(bitmap, first, last, first_mask, last_mask);
    print("%send\n", cols != 0 ? "\n" : "");
}
