// The segmented sieve of Eratosthenes in the mod-30 form, over the CPUs the
// process may run on.
//
// The sieve is cut into slabs that the threads take one at a time, each
// slab sieved in place, one L2-sized segment at a time: the small primes
// cross off an L1-sized chunk at a time, the medium primes over the whole
// segment after. The presieve patterns preset the bytes just ahead of the
// crossings, which run in whole turns of the wheel and so reach a little
// past the chunk or segment they cross, but never past the slab: the turns
// that straddle a slab's edges are crossed only within it, so each byte is
// written by the one thread that sieves its slab, and the result is the
// same whatever the count of threads.
#include "table/generate/sieve.hpp"

#include "process/memory.hpp"
#include "process/threads.hpp"
#include "process/tuning.hpp"
#include "table/generate/crossing.hpp"
#include "table/generate/mod30.hpp"
#include "table/generate/presieve.hpp"

#include <sys/mman.h>

#include <atomic>
#include <cstddef>

namespace {

// A prime's last turn reaches less than p <= MAX_ROOT bytes past a run's
// end.
constexpr std::uint32_t MAX_REACH = MAX_ROOT;

// A segment holds every turn of a medium prime that it starts: a slab's
// first segment then crosses every prime that started before the slab.
static_assert(SEGMENT_BYTES >= MAX_ROOT && CHUNK_BYTES >= SMALL_PRIME_LIMIT,
              "a prime's turn fits the run that crosses it");
static_assert(SLAB_BYTES % SEGMENT_BYTES == 0 && SMALL_SLAB_BYTES % SEGMENT_BYTES == 0,
              "a slab is whole segments");

// The alignment of the sieve, so that the slabs' pages can be huge pages.
constexpr std::size_t HUGE_PAGE_BYTES = std::size_t{1} << 21;

std::uint8_t* sieve_memory = nullptr;
std::uint8_t* sieve = nullptr;
std::uint32_t sieve_capacity = 0;

// The run's sieve, as the threads share it.
struct sieve_run {
    std::uint32_t bytes = 0;       // the sieve's bytes for the table
    std::uint32_t slab_bytes = 0;  // every slab's but the last
    std::uint32_t slab_count = 0;
    bool populate_slabs = false;  // each thread makes its slab's pages
    std::atomic<std::uint32_t> next_slab{0};
    // The entries of each class run from class_first[c]: the small primes,
    // crossed off chunk by chunk, before small_end[c], then the medium
    // primes, crossed off segment by segment.
    std::uint32_t small_end[PRIME_CLASSES] = {};
};
sieve_run run;

// Each worker's state: where each prime's next turn stands in its slab.
constexpr std::uint32_t MAX_SIEVE_WORKERS = 64;
std::uint32_t next_turn[MAX_SIEVE_WORKERS][MAX_SIEVING_PRIMES];

// Presets the bytes from `preset_end` up to `target`, at most `limit`,
// ahead of the crossings that reach there: the presieve stores its
// patterns, so it must come before any crossing in its bytes.
void preset_to(std::uint32_t& preset_end, std::uint32_t target, std::uint32_t limit)
{
    if (target > limit)
        target = limit;
    if (preset_end >= target)
        return;
    presieve(sieve, preset_end, target - preset_end);
    if (preset_end == 0)
        restore_presieve_primes(sieve);
    preset_end = target;
}

// Sieves the slab of bytes `start` ... `end` - 1 with the worker's `next`.
void sieve_slab(std::uint32_t start, std::uint32_t end, std::uint32_t* next)
{
    std::uint32_t preset_end = start;
    preset_to(preset_end, start + MAX_REACH, end);
    start_slab(sieve, start, end, next);

    // Of each kind, the entries whose first turn starts below the end of
    // the current chunk or segment cross off, up to small_crossing_end[c]
    // and medium_crossing_end[c]: once a prime crosses off it goes on to
    // the end.
    std::uint32_t small_crossing_end[PRIME_CLASSES];
    std::uint32_t medium_crossing_end[PRIME_CLASSES];
    for (std::uint32_t c = 0; c < PRIME_CLASSES; ++c) {
        small_crossing_end[c] = class_first[c];
        medium_crossing_end[c] = run.small_end[c];
    }
    for (std::uint32_t first = start; first < end; first += SEGMENT_BYTES) {
        const std::uint32_t segment_end = end - first < SEGMENT_BYTES ? end : first + SEGMENT_BYTES;
        for (std::uint32_t c = 0; c < PRIME_CLASSES; ++c)
            while (medium_crossing_end[c] < class_first[c + 1] &&
                   first_turn[medium_crossing_end[c]] < segment_end)
                ++medium_crossing_end[c];
        for (std::uint32_t chunk = first; chunk < segment_end; chunk += CHUNK_BYTES) {
            const std::uint32_t chunk_end =
                segment_end - chunk < CHUNK_BYTES ? segment_end : chunk + CHUNK_BYTES;
            preset_to(preset_end, chunk_end + SMALL_PRIME_LIMIT, end);
            for (std::uint32_t c = 0; c < PRIME_CLASSES; ++c) {
                while (small_crossing_end[c] < run.small_end[c] &&
                       first_turn[small_crossing_end[c]] < chunk_end)
                    ++small_crossing_end[c];
                if (chunk_end == end)
                    cross_off_to_slab_end(sieve, chunk_end, c, class_first[c],
                                          small_crossing_end[c], next);
                else
                    cross_off(sieve, chunk_end, c, class_first[c], small_crossing_end[c], next);
            }
        }
        preset_to(preset_end, segment_end + MAX_REACH, end);
        for (std::uint32_t c = 0; c < PRIME_CLASSES; ++c) {
            if (segment_end == end)
                cross_off_to_slab_end(sieve, segment_end, c, run.small_end[c],
                                      medium_crossing_end[c], next);
            else
                cross_off(sieve, segment_end, c, run.small_end[c], medium_crossing_end[c], next);
        }
    }
}

// A worker: takes slabs until none is left.
void sieve_slabs(std::uint32_t index, std::uint32_t, void*)
{
    for (;;) {
        const std::uint32_t slab = run.next_slab.fetch_add(1, std::memory_order_relaxed);
        if (slab >= run.slab_count)
            return;
        const std::uint32_t start = slab * run.slab_bytes;
        const std::uint32_t end =
            run.bytes - start < run.slab_bytes ? run.bytes : start + run.slab_bytes;
#if defined(MADV_POPULATE_WRITE)
        // Only a hint: where the system cannot, the first touch does it.
        if (run.populate_slabs)
            (void)madvise(sieve + start, end - start, MADV_POPULATE_WRITE);
#endif
        sieve_slab(start, end, next_turn[index]);
    }
}

}  // namespace

const std::uint8_t* sieve_table(std::uint32_t max, const char* path, std::uint32_t threads,
                                std::uint32_t slab_bytes)
{
    const std::uint32_t top = max | 63u;  // the last number of the table
    const std::uint32_t bytes = mod30_bytes_for(top);
    threads = threads < 1 ? 1 : threads > MAX_SIEVE_WORKERS ? MAX_SIEVE_WORKERS : threads;
    if (slab_bytes == 0) {
        // Large slabs where each thread gets a few, else halved until it
        // does, down to a segment; one thread sieves the whole as one slab.
        slab_bytes = SLAB_BYTES;
        while (slab_bytes > SMALL_SLAB_BYTES && bytes / slab_bytes < SLABS_A_THREAD * threads)
            slab_bytes /= 2;
        if (threads == 1)
            slab_bytes = bytes;
    }
    run.bytes = bytes;
    run.slab_bytes = slab_bytes;
    run.slab_count = (bytes + slab_bytes - 1) / slab_bytes;
    run.next_slab.store(0, std::memory_order_relaxed);
    const std::uint32_t workers = threads < run.slab_count ? threads : run.slab_count;
    run.populate_slabs = workers > 1;
    // One reservation a run, aligned for huge pages, with room for the last
    // turns past the end; tests that sieve again reuse it when it fits.
    if (bytes > sieve_capacity) {
        if (sieve_memory != nullptr)
            (void)munmap(sieve_memory, sieve_capacity + MAX_REACH + HUGE_PAGE_BYTES);
        // One thread makes every page at once; several make each their
        // slab's, in parallel and into their own caches.
        sieve_memory = static_cast<std::uint8_t*>(
            reserve_memory(bytes + MAX_REACH + HUGE_PAGE_BYTES, path, !run.populate_slabs));
        const auto misaligned = reinterpret_cast<std::uintptr_t>(sieve_memory) % HUGE_PAGE_BYTES;
        sieve = sieve_memory + (misaligned == 0 ? 0 : HUGE_PAGE_BYTES - misaligned);
        sieve_capacity = bytes;
    }
    const std::uint32_t root = integer_root(top);
    find_sieving_primes(root);
    prepare_presieve();
    for (std::uint32_t c = 0; c < PRIME_CLASSES; ++c) {
        run.small_end[c] = class_first[c];
        while (run.small_end[c] < class_first[c + 1] &&
               sieving_prime[run.small_end[c]] < SMALL_PRIME_LIMIT)
            ++run.small_end[c];
    }
    (void)run_in_parallel(workers, &sieve_slabs, nullptr);
    return sieve;
}
