// SPDX-License-Identifier: BSD-2-Clause
// The segmented sieve of Eratosthenes in the mod-30 form (mod30.hpp), over
// the threads of a run.
#pragma once

#include "table/generate/crossing.hpp"
#include "table/generate/tuning.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zerka::internal {

// The most slabs a sieve is cut into: every slab is at least a segment.
constexpr std::uint32_t MAX_SLABS = (LIMIT / 30 / SEGMENT_BYTES + 2);

// A run's sieve, as its threads share it.
struct sieve_job {
    std::uint8_t* sieve = nullptr;
    std::uint32_t bytes = 0;       // the sieve's bytes for the table
    std::uint32_t slab_count = 0;  // slab s is the bytes slab_start[s] ... slab_start[s + 1] - 1
    std::uint32_t slab_start[MAX_SLABS + 1] = {};
    std::atomic<std::uint32_t> next_slab{0};
    bool populate_slabs = false;  // each thread makes its slab's pages
    // The entries of each class run from class_first[c]: the small primes,
    // crossed off chunk by chunk, before small_end[c], then the medium
    // primes, crossed off segment by segment.
    std::uint32_t small_end[PRIME_CLASSES] = {};
    sieving_primes primes;
    // Per thread: where each prime's next lap stands in the slab it sieves,
    // MAX_SIEVING_PRIMES entries a thread, in the sieve's memory.
    std::uint32_t* next_laps = nullptr;
};

// The bytes that a sieve for `max` writes: its bytes, and the reach of its
// primes' last laps past them.
std::size_t sieve_reach_bytes(std::uint32_t max);

// The bytes of the state of `threads` threads that sieve.
std::size_t sieve_thread_bytes(std::uint32_t threads);

// Readies `job` to sieve the numbers up to max | 63 at `sieve`
// (sieve_reach_bytes(max) of memory, whatever it holds: the presieve stores
// its patterns before anything crosses) on up to `threads` threads, each
// with its state at `next_laps` (sieve_thread_bytes(threads)): the sieving
// primes, the presieve, and the slabs, which shrink toward the end so that
// the threads finish close together. `slab_bytes`, a multiple of
// SEGMENT_BYTES, sets every slab instead; 0 chooses them. With
// `populate_slabs`, each thread makes the pages of the slabs it takes.
// Returns the threads that have work.
std::uint32_t prepare_sieve_at(sieve_job& job, std::uint32_t max, std::uint8_t* sieve,
                               std::uint32_t* next_laps, std::uint32_t threads, bool populate_slabs,
                               std::uint32_t slab_bytes = 0);

// The same in one block of `memory`, sieve_memory_bytes(max, threads) of
// it, in which the sieve starts on a huge page, so that each slab's pages
// can be huge pages.
std::size_t sieve_memory_bytes(std::uint32_t max, std::uint32_t threads);
std::uint32_t prepare_sieve(sieve_job& job, std::uint32_t max, std::uint8_t* memory,
                            std::uint32_t threads, bool populate_slabs,
                            std::uint32_t slab_bytes = 0);

// The share of the sieve of thread `index` (below the threads prepared):
// takes slabs until none is left. When every thread that runs it has
// returned, a bit of job.sieve is set exactly when its number is prime,
// whatever the count of threads.
void sieve_slabs(sieve_job& job, std::uint32_t index);

// The sieve's bytes addressed by their places in the whole sieve, with the
// slab that starts at byte `start` held in `slot`: base + start is the
// slot's first byte. Only the slab's own bytes (and its reach) are then
// touched through it. The base itself may lie outside any object, so it is
// made from the address as a number (flat on every target), not by
// pointer arithmetic, and the crossing loops keep their one index.
inline std::uint8_t* slab_base(std::uint8_t* slot, std::uint32_t start)
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr): see above
    return reinterpret_cast<std::uint8_t*>(reinterpret_cast<std::uintptr_t>(slot) - start);
}
inline const std::uint8_t* slab_base(const std::uint8_t* slot, std::uint32_t start)
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr): see above
    return reinterpret_cast<const std::uint8_t*>(reinterpret_cast<std::uintptr_t>(slot) - start);
}

// Of each class, the entry of `primes` where the medium primes begin: the
// small ones before it cross off chunk by chunk.
constexpr void find_small_ends(const sieving_primes& primes, std::uint32_t* small_end)
{
    for (std::uint32_t c = 0; c < PRIME_CLASSES; ++c) {
        small_end[c] = primes.class_first[c];
        while (small_end[c] < primes.class_first[c + 1] &&
               primes.prime[small_end[c]] < SMALL_PRIME_LIMIT)
            ++small_end[c];
    }
}

// What crosses a segment beyond the sieve's own primes, once they have: the
// range sieve's larger primes. `cross` gets the bytes first ... end - 1 of
// the segment, addressed as the slab is.
struct segment_crossing {
    void (*cross)(std::uint8_t* sieve, std::uint32_t first, std::uint32_t end, void* context);
    void* context;
};

// Sieves the slab of bytes `start` ... `end` - 1 of a sieve whose byte 0 is
// the byte `base` of the whole sieve from 0, with `primes` (small_end from
// find_small_ends) and a thread's `next` (MAX_SIEVING_PRIMES entries), one
// segment at a time: the presieve, the small and the medium primes, and
// then `more`, where given. A slab is whole segments, but for the last of a
// sieve, whose last segment may be shorter: the laps of the segment before
// it may then write up to MAX_ROOT bytes past `end`, which must be
// addressable and are left undefined. The bytes before `end` come out the
// same whatever slabs the sieve is cut into.
// With `continues`, the slab follows the one that `next` was left by, and
// its laps go on from there with no division (continue_slab).
void sieve_slab_at(const sieving_primes& primes, const std::uint32_t* small_end,
                   std::uint8_t* sieve, std::uint64_t base, std::uint32_t start, std::uint32_t end,
                   std::uint32_t* next, const segment_crossing* more = nullptr,
                   bool continues = false);

// Sieves the one slab `slab` as thread `index` into `slot` (its bytes, and
// the reach of the last slab's laps past the sieve's end), for a run that
// deals the slabs out itself and holds only some of them at a time: a slab
// reads and writes no byte of another, so that the slabs sieved one by one,
// by any threads in any order, are the sieve that sieve_slabs makes. With
// `continues`, thread `index` sieved slab `slab` - 1 last, and its laps go
// on from there with no division.
void sieve_slab_into(sieve_job& job, std::uint32_t slab, std::uint32_t index, std::uint8_t* slot,
                     bool continues = false);

}  // namespace zerka::internal
