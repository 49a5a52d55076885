// The sieve of Eratosthenes over the odd numbers, and the table writer.
#include "table/sieve.hpp"

#include "cli/process.hpp"
#include "table/bitmap.hpp"
#include "table/table_file.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

// The fill repeats every three words (192 numbers) and clears the odd
// multiples of 3: since 64 = 1 (mod 3), bit k of word i is a multiple of 3
// exactly when i + 2k + 1 is.
constexpr std::uint32_t FILL_PATTERN[3] = {0x6DB6DB6Du, 0xDB6DB6DBu, 0xB6DB6DB6u};

}  // namespace

void sieve_table(std::uint32_t max)
{
    const std::int32_t last = word_of(max);
    // 64*W + 63 is never a perfect square, so truncating the root is exact.
    const auto root = static_cast<std::uint32_t>(
        std::sqrt(static_cast<double>(max | 63u)));
    // The word of root + 1: every prime up to the root is examined.
    const std::int32_t last_scan = word_of(root + 1);

    // Whole groups of three words; at most two words past `last`, which the
    // capacity's two spare words hold.
    for (std::int32_t g = 0; g <= last; g += 3) {
        bitmap[g] = FILL_PATTERN[0];
        bitmap[g + 1] = FILL_PATTERN[1];
        bitmap[g + 2] = FILL_PATTERN[2];
    }
    // The number 1 is not prime, 3 is.
    bitmap[0] ^= 3u;

    // Candidates from 5 on; 3 needs no crossing off, the fill did it.
    for (std::int32_t i = 0, j = 2; i <= last_scan;) {
        if ((bitmap[i] & bit_mask[j]) != 0) {
            // p*p has the position 2m(m + 1), m = 32i + j. Below word
            // 64,126,063 for every candidate, so 32 bits hold it.
            std::int32_t w = 2 * i * (32 * i + 2 * j + 1) + (2 * j * (j + 1)) / 32;
            std::int32_t b = (2 * j * (j + 1)) % 32;
            // Each step is p positions: 2i words and 2j + 1 bits, with carry.
            while (w <= last) {
                bitmap[w] &= clear_mask[b];
                const std::int32_t t = b + 2 * j + 1;
                w += 2 * i + (t >> 5);
                b = t & 31;
            }
        }
        if (j == 31) {
            ++i;
            j = 0;
        } else {
            ++j;
        }
    }
}

void generate_table(std::uint32_t max, const char* path)
{
    const std::uint32_t t0 = ms_count();
    sieve_table(max);
    const std::uint32_t t1 = ms_count();
    std::printf("%u msec\n", t1 - t0);

    const int fd = open_table_for_writing(path);
    const auto bytes = static_cast<std::size_t>(4 * (word_of(max) + 1));
    const ssize_t written = write(fd, bitmap, bytes);
    if (written < 0)
        fatal_io("write", path);
    if (static_cast<std::size_t>(written) != bytes) {
        // A short transfer sets no error number; it means the device is full.
        errno = ENOSPC;
        fatal_io("write", path);
    }
    close_written_table(fd, path);
}
