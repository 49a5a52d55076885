// The tunable constants of the engine, each with the reason for its value.
// Changing any of them changes speed and memory only, never a byte of output.
#pragma once

#include <cstdint>

// ---- Sieve ---------------------------------------------------------------

// Held bytes of one sieve segment: 256 KiB = 7.9 M numbers, the core's L2.
// Each medium prime pays a fixed cost per visit to a segment, so larger
// segments win until the segment no longer stays in L2.
constexpr std::uint32_t SEGMENT_BYTES = 1u << 18;

// Held bytes of the chunks of a segment that the small primes cross: 32 KiB,
// the L1 data cache, where their many crossings per cache line stay.
constexpr std::uint32_t CHUNK_BYTES = 1u << 15;
static_assert(SEGMENT_BYTES % CHUNK_BYTES == 0, "a segment is whole chunks");

// Primes below this cross off chunk by chunk, the others segment by
// segment: half the chunk's bytes, so that a small prime still crosses at
// least two whole turns of the wheel a chunk. Measured for LIMIT with whole
// turns (medians of 15 interleaved runs; primesieve 0.518 s): 6554 0.496 s,
// 10000 0.487 s, 13000 0.475 s, 16000 0.464 s; in a second run 16000
// 0.494 s, 20000 0.488 s, 26000 0.485 s, 34000 0.490 s, 65536 0.513 s.
constexpr std::uint32_t SMALL_PRIME_LIMIT = 16384;

// The presieve covers the primes 7 ... PRESIEVE_LAST_PRIME: each pass of
// eight patterns costs less than the crossings its primes would make. 163,
// 409 and 613 measured within the noise of 251.
constexpr std::uint32_t PRESIEVE_LAST_PRIME = 251;

// Primes are grouped into one pattern while their product stays below this,
// so the patterns together stay small beside a segment in L2. 2^15: five
// passes of eight patterns, 0.64 s for LIMIT at best, as 2^16 (three
// passes, twice the pattern bytes); 2^14 (five passes) 0.74 s.
constexpr std::uint32_t PATTERN_PRODUCT_LIMIT = 1u << 15;

// Bytes of a pattern repeated behind it: the longest run the presieve reads
// from a pattern without wrapping.
constexpr std::uint32_t PATTERN_RUN = 4096;
static_assert(CHUNK_BYTES % PATTERN_RUN == 0, "a chunk is whole runs");

// ---- Files ---------------------------------------------------------------

// Table words made and written per request: 15 * 17476 words, about 1 MiB,
// a whole number of 15-word groups. Large enough that the system call cost
// vanishes, small enough to stay in L2 while it is written.
constexpr std::uint32_t WRITE_WORDS = 15u * 17476u;

// ---- Listing -------------------------------------------------------------

// Set bits a listing step finds without a test; a step covers 128 numbers,
// about 6 of them prime near LIMIT, 7 near 10^8. Whole listing (medians of
// interleaved runs, POPCNT and BMI1): 6 0.530 s, 7 0.485 s, 8 0.480 s,
// 9 0.475 s, 10 0.534 s; columns -p8 up to 10^9: 8 0.125 s, 9 0.124 s.
constexpr std::uint32_t GATHER_STEPS = 8;

// Table words listed per request for output space: 128, as many as the
// space takes. 64 measured 0.487 s beside 0.481 s for the whole listing.
constexpr std::uint32_t BATCH_WORDS = 128;

// Table words a listing reads per request: 256 KiB, so a listing of any
// range holds no more than this of its table.
constexpr std::uint32_t WINDOW_WORDS = 1u << 16;
