// The tunable constants of the engine, each with the reason for its value.
// Changing any of them changes speed only, never a byte of output.
#pragma once

#include <cstdint>

// Words of one sieve segment: 64 Ki words = 256 KiB = 4 Mi numbers. Each
// sieving prime pays a fixed cost per visit to a segment, so larger segments
// win until the segment no longer stays in the core's 512 KiB L2 cache.
constexpr std::uint32_t SEGMENT_WORDS = 1u << 16;

// Words of the parts of a segment that the small primes sieve: 32 KiB, the
// L1 data cache, where their many crossings per cache line stay.
constexpr std::uint32_t PART_WORDS = 1u << 13;

// Primes below this are sieved part by part; above it a prime's crossings
// are far apart and the per-visit cost dominates, so they take whole
// segments.
constexpr std::uint32_t SMALL_PRIME_LIMIT = 2048;
