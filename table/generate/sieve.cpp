// SPDX-License-Identifier: BSD-2-Clause
// The segmented sieve of Eratosthenes in the mod-30 form, over the CPUs the
// process may run on.
//
// The sieve is cut into slabs that the threads take one at a time, each
// slab sieved in place, one L2-sized segment at a time: the small primes
// cross off an L1-sized chunk at a time, the medium primes over the whole
// segment after. The presieve patterns preset the bytes just ahead of the
// crossings, which run in whole laps of the wheel and so reach a little
// past the chunk or segment they cross, but never past the slab: the laps
// that straddle a slab's edges are crossed only within it, so each byte is
// written by the one thread that sieves its slab, and the result is the
// same whatever the count of threads.
#include "table/generate/sieve.hpp"

#include "process/tuning.hpp"
#include "table/generate/crossing.hpp"
#include "table/generate/mod30.hpp"
#include "table/generate/presieve.hpp"
#include "table/generate/tuning.hpp"

#include <sys/mman.h>

#include <cstddef>

namespace zerka::internal {

namespace {

// A prime's last lap reaches less than p <= MAX_ROOT bytes past the
// end it was given.
constexpr std::uint32_t MAX_REACH = MAX_ROOT;
// A small prime's: less than p bytes, or 7p on the mod-210 wheel; within
// the next chunk, so that a chunk's laps stay within the slab.
constexpr std::uint32_t SMALL_REACH =
    7 * WHEEL210_PRIME_LIMIT > SMALL_PRIME_LIMIT ? 7 * WHEEL210_PRIME_LIMIT : SMALL_PRIME_LIMIT;
static_assert(SMALL_REACH <= CHUNK_BYTES && SMALL_REACH <= MAX_REACH,
              "a small prime's last lap reaches no further than the next chunk");

// A segment holds every lap of a medium prime that it starts: a slab's
// first segment then crosses every prime that started before the slab.
static_assert(SEGMENT_BYTES >= MAX_ROOT && CHUNK_BYTES >= SMALL_PRIME_LIMIT,
              "a prime's lap fits the chunk or segment that crosses it");
static_assert(SLAB_BYTES % SEGMENT_BYTES == 0, "a slab is whole segments");

// The alignment of the sieve, so that the slabs' pages can be huge pages.
constexpr std::size_t HUGE_PAGE_BYTES = std::size_t{1} << 21;

// Presets the bytes from `preset_end` up to `target`, at most `limit`,
// ahead of the crossings that reach there: the presieve stores its
// patterns, so it must come before any crossing in its bytes.
void preset_to(std::uint8_t* sieve, std::uint64_t base, std::uint32_t& preset_end,
               std::uint32_t target, std::uint32_t limit)
{
    if (target > limit)
        target = limit;
    if (preset_end >= target)
        return;
    presieve(sieve, preset_end, target - preset_end, base);
    if (base + preset_end < PRESIEVE_PRIME_BYTES)
        restore_presieve_primes(sieve, base, preset_end, target);
    preset_end = target;
}

// Moves each class's crossing end past the entries whose first lap starts
// below the byte `end` of the whole sieve, up to `last[c]`: once a prime
// crosses off it goes on to the slab's end.
void admit_primes(const sieving_primes& primes, std::uint32_t* crossing_end,
                  const std::uint32_t* last, std::uint64_t end)
{
    for (std::uint32_t c = 0; c < PRIME_CLASSES; ++c)
        while (crossing_end[c] < last[c] && primes.first_lap[crossing_end[c]] < end)
            ++crossing_end[c];
}

}  // namespace

void sieve_slab_at(const sieving_primes& primes, const std::uint32_t* small_end,
                   std::uint8_t* sieve, std::uint64_t base, std::uint32_t start, std::uint32_t end,
                   std::uint32_t* next, const segment_crossing* more, bool continues)
{
    std::uint32_t preset_end = start;
    preset_to(sieve, base, preset_end, start + MAX_REACH, end);
    if (continues)
        continue_slab(primes, sieve, base, start, end, next);
    else
        start_slab(primes, sieve, base, start, end, next);

    // Of each kind, the entries that cross off in the current chunk or
    // segment: from class_first[c] up to small_crossing_end[c], and from
    // small_end[c] up to medium_crossing_end[c].
    std::uint32_t small_crossing_end[PRIME_CLASSES];
    std::uint32_t medium_crossing_end[PRIME_CLASSES];
    std::uint32_t medium_last[PRIME_CLASSES];
    for (std::uint32_t c = 0; c < PRIME_CLASSES; ++c) {
        small_crossing_end[c] = primes.class_first[c];
        medium_crossing_end[c] = small_end[c];
        medium_last[c] = primes.class_first[c + 1];
    }
    for (std::uint32_t first = start; first < end; first += SEGMENT_BYTES) {
        const std::uint32_t segment_end = end - first < SEGMENT_BYTES ? end : first + SEGMENT_BYTES;
        admit_primes(primes, medium_crossing_end, medium_last, base + segment_end);
        for (std::uint32_t chunk = first; chunk < segment_end; chunk += CHUNK_BYTES) {
            const std::uint32_t chunk_end =
                segment_end - chunk < CHUNK_BYTES ? segment_end : chunk + CHUNK_BYTES;
            preset_to(sieve, base, preset_end, chunk_end + SMALL_REACH, end);
            admit_primes(primes, small_crossing_end, small_end, base + chunk_end);
            for (std::uint32_t c = 0; c < PRIME_CLASSES; ++c)
                cross_off(primes, sieve, chunk_end, c, primes.class_first[c], small_crossing_end[c],
                          next, chunk_end == end);
        }
        preset_to(sieve, base, preset_end, segment_end + MAX_REACH, end);
        for (std::uint32_t c = 0; c < PRIME_CLASSES; ++c)
            cross_off(primes, sieve, segment_end, c, small_end[c], medium_crossing_end[c], next,
                      segment_end == end);
        if (more != nullptr)
            more->cross(sieve, first, segment_end, more->context);
    }
}

namespace {

// Sieves the slab of bytes `start` ... `end` - 1 of `sieve` with the
// worker's `next`.
void sieve_slab(const sieve_job& job, std::uint8_t* sieve, std::uint32_t start, std::uint32_t end,
                std::uint32_t* next)
{
    sieve_slab_at(job.primes, job.small_end, sieve, 0, start, end, next, nullptr);
}

// Cuts `bytes` into slabs for `threads`: large ones while much is left,
// then smaller, each a share of what is left, down to a segment, so that
// the last slabs, which some threads take while others are done, are short.
// One thread sieves the whole as one slab.
std::uint32_t plan_slabs(std::uint32_t* slab_start, std::uint32_t bytes, std::uint32_t threads)
{
    std::uint32_t count = 0;
    slab_start[0] = 0;
    for (std::uint32_t at = 0; at < bytes;) {
        const std::uint32_t left = bytes - at;
        std::uint32_t slab = threads == 1 ? left : left / (SLAB_SHARES * threads);
        slab = slab / SEGMENT_BYTES * SEGMENT_BYTES;
        slab = slab < SEGMENT_BYTES               ? SEGMENT_BYTES
               : slab > SLAB_BYTES && threads > 1 ? SLAB_BYTES
                                                  : slab;
        at = left <= slab ? bytes : at + slab;
        slab_start[++count] = at;
    }
    return count;
}

}  // namespace

std::size_t sieve_reach_bytes(std::uint32_t max)
{
    return std::size_t{mod30_bytes_for(max | 63u)} + MAX_REACH;
}

std::size_t sieve_thread_bytes(std::uint32_t threads)
{
    threads = threads < 1 ? 1 : threads > MAX_WORKERS ? MAX_WORKERS : threads;
    return std::size_t{threads} * MAX_SIEVING_PRIMES * 4;
}

namespace {

// The bytes of the sieve in one block of memory, aligned to a huge page,
// before the threads' state.
std::size_t aligned_sieve_bytes(std::uint32_t max)
{
    return (sieve_reach_bytes(max) + HUGE_PAGE_BYTES + 63) / 64 * 64;
}

}  // namespace

std::size_t sieve_memory_bytes(std::uint32_t max, std::uint32_t threads)
{
    return aligned_sieve_bytes(max) + sieve_thread_bytes(threads);
}

std::uint32_t prepare_sieve(sieve_job& job, std::uint32_t max, std::uint8_t* memory,
                            std::uint32_t threads, bool populate_slabs, std::uint32_t slab_bytes)
{
    const auto misaligned = reinterpret_cast<std::uintptr_t>(memory) % HUGE_PAGE_BYTES;
    std::uint8_t* const sieve = memory + (misaligned == 0 ? 0 : HUGE_PAGE_BYTES - misaligned);
    auto* const next_laps = reinterpret_cast<std::uint32_t*>(memory + aligned_sieve_bytes(max));
    return prepare_sieve_at(job, max, sieve, next_laps, threads, populate_slabs, slab_bytes);
}

std::uint32_t prepare_sieve_at(sieve_job& job, std::uint32_t max, std::uint8_t* sieve,
                               std::uint32_t* next_laps, std::uint32_t threads, bool populate_slabs,
                               std::uint32_t slab_bytes)
{
    const std::uint32_t top = max | 63u;  // the last number of the table
    job.bytes = mod30_bytes_for(top);
    job.sieve = sieve;
    job.next_laps = next_laps;
    threads = threads < 1 ? 1 : threads > MAX_WORKERS ? MAX_WORKERS : threads;
    if (slab_bytes == 0) {
        job.slab_count = plan_slabs(job.slab_start, job.bytes, threads);
    } else {
        job.slab_count = (job.bytes + slab_bytes - 1) / slab_bytes;
        for (std::uint32_t s = 0; s < job.slab_count; ++s)
            job.slab_start[s] = s * slab_bytes;
        job.slab_start[job.slab_count] = job.bytes;
    }
    job.next_slab.store(0, std::memory_order_relaxed);
    job.populate_slabs = populate_slabs;
    find_sieving_primes(job.primes, integer_root(top));
    prepare_presieve();
    find_small_ends(job.primes, job.small_end);
    return threads < job.slab_count ? threads : job.slab_count;
}

void sieve_slab_into(sieve_job& job, std::uint32_t slab, std::uint32_t index, std::uint8_t* slot,
                     bool continues)
{
    const std::uint32_t start = job.slab_start[slab];
    sieve_slab_at(job.primes, job.small_end, slab_base(slot, start), 0, start,
                  job.slab_start[slab + 1], job.next_laps + std::size_t{index} * MAX_SIEVING_PRIMES,
                  nullptr, continues);
}

void sieve_slabs(sieve_job& job, std::uint32_t index)
{
    std::uint32_t* const next_lap = job.next_laps + std::size_t{index} * MAX_SIEVING_PRIMES;
    for (;;) {
        const std::uint32_t slab = job.next_slab.fetch_add(1, std::memory_order_relaxed);
        if (slab >= job.slab_count)
            return;
        const std::uint32_t start = job.slab_start[slab];
        const std::uint32_t end = job.slab_start[slab + 1];
#if defined(MADV_POPULATE_WRITE)
        // Only a hint: where the system cannot, the first touch does it.
        if (job.populate_slabs)
            (void)madvise(job.sieve + start, end - start, MADV_POPULATE_WRITE);
#endif
        sieve_slab(job, job.sieve, start, end, next_lap);
    }
}

}  // namespace zerka::internal
