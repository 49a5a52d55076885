// The segmented sieve of Eratosthenes in the held form, and the table
// writer.
//
// The held sieve is sieved in place, one L2-sized segment at a time. The
// small primes cross off an L1-sized chunk at a time, the medium primes over
// the whole segment after. The presieve patterns preset the bytes just
// ahead of the crossings, which run in whole turns of the wheel and so reach
// a little past the chunk or segment they cross. The finished sieve is held
// until the table file is open, then expanded into table words and written
// a part at a time.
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

// A prime's last turn reaches less than p <= MAX_ROOT bytes past a run's
// end.
constexpr std::uint32_t MAX_REACH = MAX_ROOT;

// The held bytes below this are preset by the presieve.
std::uint32_t preset_end = 0;

// Presets the held bytes up to `target` (at most `bytes`), ahead of the
// crossings that reach there: the presieve stores its patterns, so it must
// come before any crossing in its bytes.
void preset_to(std::uint32_t target, std::uint32_t bytes)
{
    if (target > bytes)
        target = bytes;
    if (preset_end >= target)
        return;
    presieve(held, preset_end, target - preset_end);
    if (preset_end == 0)
        restore_presieve_primes(held);
    preset_end = target;
}

}  // namespace

const std::uint8_t* sieve_table(std::uint32_t max, const char* path)
{
    const std::uint32_t top = max | 63u;  // the last number of the table
    const std::uint32_t bytes = held_bytes_for(top);
    // One reservation a run, with room for the last turns past the end;
    // tests that sieve again reuse it when it fits.
    if (bytes > held_capacity) {
        held = static_cast<std::uint8_t*>(reserve_memory(bytes + MAX_REACH, path, true));
        held_capacity = bytes;
    }
    preset_end = 0;
    // top leaves the remainder 63 by 64, so it is never a perfect square
    // and truncating its root is exact.
    const auto root = static_cast<std::uint32_t>(std::sqrt(static_cast<double>(top)));
    find_sieving_primes(root);

    // In each class: the entries of the primes crossed off chunk by chunk
    // (below small[c]), and those whose square lies below the end of the
    // current segment or chunk (below active[c] and active_small[c]): once a
    // prime crosses off it goes on to the end.
    std::uint32_t small[PRIME_CLASSES];
    std::uint32_t active[PRIME_CLASSES];
    std::uint32_t active_small[PRIME_CLASSES];
    for (std::uint32_t c = 0; c < PRIME_CLASSES; ++c) {
        small[c] = class_first[c];
        while (small[c] < class_first[c + 1] && sieving_prime[small[c]] < SMALL_PRIME_LIMIT)
            ++small[c];
        active[c] = class_first[c];
        active_small[c] = class_first[c];
    }

    for (std::uint32_t first = 0; first < bytes; first += SEGMENT_BYTES) {
        const std::uint32_t end = bytes - first < SEGMENT_BYTES ? bytes : first + SEGMENT_BYTES;
        for (std::uint32_t c = 0; c < PRIME_CLASSES; ++c)
            while (active[c] < class_first[c + 1] && next_byte[active[c]] < end)
                ++active[c];
        for (std::uint32_t chunk = first; chunk < end; chunk += CHUNK_BYTES) {
            const std::uint32_t chunk_end = end - chunk < CHUNK_BYTES ? end : chunk + CHUNK_BYTES;
            preset_to(chunk_end + SMALL_PRIME_LIMIT, bytes);
            for (std::uint32_t c = 0; c < PRIME_CLASSES; ++c) {
                while (active_small[c] < small[c] && next_byte[active_small[c]] < chunk_end)
                    ++active_small[c];
                cross_off(held, chunk_end, c, class_first[c], active_small[c]);
            }
        }
        preset_to(end + MAX_REACH, bytes);
        for (std::uint32_t c = 0; c < PRIME_CLASSES; ++c)
            cross_off(held, end, c, small[c], active[c]);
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
