// SPDX-License-Identifier: BSD-2-Clause
// The range sieve: the primes of any range [lo, hi] below 2^64, in the
// mod-30 form of generation's sieve (byte k holds 30k + 1, 7, ..., 29),
// window by window, over the threads the caller gives it.
//
// A window is sieved slab by slab, each slab segment by segment, as
// generation sieves a table: the presieve, the engine's small and medium
// primes (up to MAX_ROOT, by laps of the wheel), then the primes up to
// MID_PRIME_LIMIT from a place each keeps per segment, then the large
// primes, whose multiples in the window were sorted into buckets by
// segment beforehand. The large primes are shared out by blocks of primes,
// the slabs by slabs: where the sieving primes outnumber the window's bytes
// (a narrow range high up) all threads still serve. The sieving primes come
// from a table while it covers them, else from small sieves of their own,
// a block at a time: none is held for long but the medium ones.
#pragma once

#include "table/range/tuning.hpp"

#include <cstddef>
#include <cstdint>

namespace zerka::internal {

// The largest mod-30 byte below 2^64: byte k holds 30k + 1 ... 30k + 29.
constexpr std::uint64_t LAST_RANGE_BYTE = UINT64_MAX / 30;

// Where the sieving primes come from: the words of a table from word 0 (host
// order: bit k of word i for 64i + 2k + 1), or none.
struct range_primes_source {
    const std::uint32_t* words = nullptr;
    std::uint32_t word_count = 0;
};

// One window once sieved: bit j of bytes[i] is set exactly when
// 30 * (base + i) + RESIDUES[j] is prime, for every number of lo ... hi.
// Bytes 0 ... count - 1 are the window's own; byte `count`, where it lies
// at or below LAST_RANGE_BYTE, is sieved too (the start of the next
// window), for constellations that reach past the window's end.
struct range_window {
    const std::uint8_t* bytes;
    std::uint64_t base;
    std::uint32_t count;
    std::uint64_t lo;
    std::uint64_t hi;
};

// What becomes of the windows, in their order.
struct range_consumer {
    // Counts what the window holds in its bytes first ... end - 1 (within
    // lo ... hi), on every thread, a slab each; null for none.
    std::uint64_t (*count_part)(const range_window& window, std::uint32_t first, std::uint32_t end,
                                const void* context);
    // Takes each window on the calling thread once it is counted (the sum
    // of count_part's over it); false stops the sieve there.
    bool (*take_window)(const range_window& window, std::uint64_t count, void* context);
    void* context;
    // Whether count_part reads the byte past its part (a constellation's
    // members): then each part is counted once the whole window is sieved.
    bool reads_past_part;
    // Whether the consumer wants the count alone: then the windows may be
    // counted in any order, by streams of the threads' own, and take_window
    // is given the count of the whole range once, with no bytes.
    bool count_alone = false;
};

// How a call sieves: windows of up to `window_bytes` mod-30 bytes (at
// least 1, at most RANGE_WINDOW_BYTES), on up to `threads` threads (1: the
// calling thread alone), the large primes' multiples in buckets of
// `bucket_bytes` in all, slabs of `slab_bytes` (whole segments) at most;
// the tests take less, to reach the rounds and the slabs' edges.
struct range_plan {
    std::uint32_t window_bytes = RANGE_WINDOW_BYTES;
    std::uint32_t threads = 1;
    std::uint32_t bucket_bytes = RANGE_BUCKET_BYTES;
    std::uint32_t slab_bytes = RANGE_SLAB_BYTES;  // taken down to whole segments
    // Whether a narrow range high up may be tested number by number instead
    // (the tests compare the two ways).
    bool narrow = true;
    // About how many numbers from lo on the consumer takes before it stops
    // (a walk into a buffer), where it does not take all: what the choice of
    // the way weighs.
    std::uint64_t taken = 0;
};

// The bytes of memory that sieve_range of lo ... hi reserves.
std::size_t range_sieve_bytes(std::uint64_t lo, std::uint64_t hi, const range_plan& plan);

// Sieves lo ... hi (lo <= hi) window by window as `plan` says, each window
// handed to `consumer` in turn, with the sieving primes from `source` where
// it holds them. A thread that cannot be started means one fewer. Its
// memory is reserved once, at the start. Returns 0, or ENOMEM (nothing
// taken, nothing left behind).
int sieve_range(std::uint64_t lo, std::uint64_t hi, const range_primes_source& source,
                const range_plan& plan, const range_consumer& consumer);

}  // namespace zerka::internal
