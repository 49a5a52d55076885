// The table reader and range printer.
#include "table/range_printer.hpp"

#include "cli/process.hpp"
#include "table/bitmap.hpp"
#include "table/table_file.hpp"

#include <cstdio>
#include <unistd.h>

void print_table_range(std::uint32_t min, std::uint32_t max, const char* path,
                       std::int32_t cols)
{
    std::int32_t last = word_of(max);
    std::uint32_t upper = max;
    const std::int32_t request = 4 * last + 4;

    const int fd = open_table_for_reading(path);
    const auto count = static_cast<std::int32_t>(
        read(fd, bitmap, static_cast<std::size_t>(request)));
    if (count < 0)
        fatal_io("read", path);
    if (count >= 4 && bitmap[0] != TABLE_SIGNATURE) {
        std::printf("FATAL: '%s' is not a prime table.\n", path);
        end_process(STATUS_NOT_TABLE);
    }
    if (count < request) {
        const std::int32_t words = count / 4;
        if (words == 0) {
            std::printf("FATAL: '%s' is too short.\n", path);
            end_process(STATUS_TOO_SHORT);
        }
        last = words - 1;
        upper = number_at(last, 31) + 1;
        std::printf("'%s' contains only the primes until %u\n", path, upper);
        if (min > upper)
            return;
    }

    std::printf("prime numbers from %u to %u\n", min, upper);
    const char* format = cols != 0 ? " %10u" : "%u\n";
    std::int32_t column = 0;
    if (min <= 2) {
        std::printf(format, 2u);
        column = 1;
    }
    for (std::int32_t i = 0; i <= last; ++i) {
        for (std::int32_t k = 0; k < 32; ++k) {
            if ((bitmap[i] & bit_mask[k]) == 0)
                continue;
            const std::uint32_t n = number_at(i, k);
            if (n < min || n > upper)
                continue;
            if (cols != 0 && column >= cols) {
                std::printf("\n");
                column = 0;
            }
            std::printf(format, n);
            ++column;
        }
    }
    std::printf("%send\n", cols != 0 ? "\n" : "");
}
