// The segmented sieve of Eratosthenes in the held form, and the table
// writer.
//
// The held sieve is sieved in place, one L2-sized segment at a time. Each
// L1-sized chunk of a segment is preset by the presieve patterns, then the
// small primes cross off in it while it is in L1; the medium primes cross
// off over the whole segment after. The finished sieve is held until the
// table file is open, then expanded into table words and written a part at
// a time.
#include "table/sieve.hpp"

#include "cli/process.hpp"
#include "table/bitmap.hpp"
#include "table/crossing.hpp"
#include "table/held.hpp"
#include "table/presieve.hpp"
#include "table/table_file.hpp"
#include "table/tuning.hpp"

#include <cmath>

namespace {

std::uint8_t* held = nullptr;
std::uint32_t held_capacity = 0;

}  // namespace

const std::uint8_t* sieve_table(std::uint32_t max, const char* path)
{
    const std::uint32_t top = max | 63u;  // the last number of the table
    const std::uint32_t bytes = held_bytes_for(top);
    // One reservation a run; tests that sieve again reuse it when it fits.
    if (bytes > held_capacity) {
        held = static_cast<std::uint8_t*>(reserve_memory(bytes, path));
        held_capacity = bytes;
    }
    // top leaves the remainder 63 by 64, so it is never a perfect square
    // and truncating its root is exact.
    const auto root = static_cast<std::uint32_t>(std::sqrt(static_cast<double>(top)));
    const std::uint32_t prime_count = find_sieving_primes(root);

    std::uint32_t small = 0;  // the primes crossed off chunk by chunk
    while (small < prime_count && sieving_prime[small] < SMALL_PRIME_LIMIT)
        ++small;

    // Primes whose square lies below the end of the segment or chunk: once
    // a prime crosses off it goes on to the end.
    std::uint32_t active = 0;
    std::uint32_t active_small = 0;
    for (std::uint32_t first = 0; first < bytes; first += SEGMENT_BYTES) {
        const std::uint32_t end = bytes - first < SEGMENT_BYTES ? bytes : first + SEGMENT_BYTES;
        while (active < prime_count && next_byte[active] < end)
            ++active;
        for (std::uint32_t chunk = first; chunk < end; chunk += CHUNK_BYTES) {
            const std::uint32_t chunk_end = end - chunk < CHUNK_BYTES ? end : chunk + CHUNK_BYTES;
            presieve(held, chunk, chunk_end - chunk);
            if (chunk == 0)
                restore_presieve_primes(held);
            while (active_small < small && next_byte[active_small] < chunk_end)
                ++active_small;
            for (std::uint32_t k = 0; k < active_small; ++k)
                cross_off(held, chunk_end, k);
        }
        for (std::uint32_t k = small; k < active; ++k)
            cross_off(held, end, k);
    }
    return held;
}

void generate_table(std::uint32_t max, const char* path)
{
    const std::uint32_t t0 = ms_count();
    const std::uint8_t* sieve = sieve_table(max, path);
    const std::uint32_t t1 = ms_count();
    print("%u msec\n", t1 - t0);

    const int fd = open_table_for_writing(path);
    const std::uint32_t words = static_cast<std::uint32_t>(word_of(max)) + 1;
    for (std::uint32_t first = 0; first < words; first += WRITE_WORDS) {
        const std::uint32_t count = words - first < WRITE_WORDS ? words - first : WRITE_WORDS;
        expand_words(sieve, first, count, bitmap);
        write_table(fd, path, bitmap, count);
    }
    close_written_table(fd, path);
}
