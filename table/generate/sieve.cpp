// The segmented sieve of Eratosthenes in the mod-30 form.
//
// The sieve is sieved in place, one L2-sized segment at a time. The small
// primes cross off an L1-sized chunk at a time, the medium primes over the
// whole segment after. The presieve patterns preset the bytes just ahead of
// the crossings, which run in whole turns of the wheel and so reach a
// little past the chunk or segment they cross.
#include "table/generate/sieve.hpp"

#include "process/memory.hpp"
#include "process/tuning.hpp"
#include "table/generate/crossing.hpp"
#include "table/generate/mod30.hpp"
#include "table/generate/presieve.hpp"

#include <cmath>

namespace {

std::uint8_t* sieve = nullptr;
std::uint32_t sieve_capacity = 0;

// A prime's last turn reaches less than p <= MAX_ROOT bytes past a run's
// end.
constexpr std::uint32_t MAX_REACH = MAX_ROOT;

// The bytes below this are preset by the presieve.
std::uint32_t preset_end = 0;

// Presets the bytes up to `target` (at most `bytes`), ahead of the
// crossings that reach there: the presieve stores its patterns, so it must
// come before any crossing in its bytes.
void preset_to(std::uint32_t target, std::uint32_t bytes)
{
    if (target > bytes)
        target = bytes;
    if (preset_end >= target)
        return;
    presieve(sieve, preset_end, target - preset_end);
    if (preset_end == 0)
        restore_presieve_primes(sieve);
    preset_end = target;
}

}  // namespace

const std::uint8_t* sieve_table(std::uint32_t max, const char* path)
{
    const std::uint32_t top = max | 63u;  // the last number of the table
    const std::uint32_t bytes = mod30_bytes_for(top);
    // One reservation a run, with room for the last turns past the end;
    // tests that sieve again reuse it when it fits.
    if (bytes > sieve_capacity) {
        sieve = static_cast<std::uint8_t*>(reserve_memory(bytes + MAX_REACH, path, true));
        sieve_capacity = bytes;
    }
    preset_end = 0;
    // top leaves the remainder 63 by 64, so it is never a perfect square
    // and truncating its root is exact.
    const auto root = static_cast<std::uint32_t>(std::sqrt(static_cast<double>(top)));
    find_sieving_primes(root);

    // The entries of each class run from class_first[c]: first the small
    // primes, crossed off chunk by chunk, up to small_end[c], then the
    // medium primes, crossed off segment by segment. Of each kind, those
    // whose first turn starts below the end of the current chunk or segment
    // cross off, up to small_crossing_end[c] and medium_crossing_end[c]:
    // once a prime crosses off it goes on to the end.
    std::uint32_t small_end[PRIME_CLASSES];
    std::uint32_t small_crossing_end[PRIME_CLASSES];
    std::uint32_t medium_crossing_end[PRIME_CLASSES];
    for (std::uint32_t c = 0; c < PRIME_CLASSES; ++c) {
        small_end[c] = class_first[c];
        while (small_end[c] < class_first[c + 1] && sieving_prime[small_end[c]] < SMALL_PRIME_LIMIT)
            ++small_end[c];
        small_crossing_end[c] = class_first[c];
        medium_crossing_end[c] = small_end[c];
    }

    for (std::uint32_t first = 0; first < bytes; first += SEGMENT_BYTES) {
        const std::uint32_t end = bytes - first < SEGMENT_BYTES ? bytes : first + SEGMENT_BYTES;
        for (std::uint32_t c = 0; c < PRIME_CLASSES; ++c)
            while (medium_crossing_end[c] < class_first[c + 1] &&
                   next_byte[medium_crossing_end[c]] < end)
                ++medium_crossing_end[c];
        for (std::uint32_t chunk = first; chunk < end; chunk += CHUNK_BYTES) {
            const std::uint32_t chunk_end = end - chunk < CHUNK_BYTES ? end : chunk + CHUNK_BYTES;
            preset_to(chunk_end + SMALL_PRIME_LIMIT, bytes);
            for (std::uint32_t c = 0; c < PRIME_CLASSES; ++c) {
                while (small_crossing_end[c] < small_end[c] &&
                       next_byte[small_crossing_end[c]] < chunk_end)
                    ++small_crossing_end[c];
                cross_off(sieve, chunk_end, c, class_first[c], small_crossing_end[c]);
            }
        }
        preset_to(end + MAX_REACH, bytes);
        for (std::uint32_t c = 0; c < PRIME_CLASSES; ++c)
            cross_off(sieve, end, c, small_end[c], medium_crossing_end[c]);
    }
    return sieve;
}
