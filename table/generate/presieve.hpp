// SPDX-License-Identifier: BSD-2-Clause
// The presieve: the mod-30 sieve's bytes preset with the periodic patterns
// of the smallest primes, so that they never cross anything off one by one.
#pragma once

#include "process/cpu.hpp"
#include "table/generate/mod30.hpp"
#include "table/generate/tuning.hpp"

#include <cstdint>

namespace zerka::internal {

// The first prime that the patterns do not cover: crossing off starts here.
constexpr std::uint32_t next_prime_after(std::uint32_t n)
{
    do
        ++n;
    while (!is_prime(n));
    return n;
}
constexpr std::uint32_t FIRST_CROSSING_PRIME = next_prime_after(PRESIEVE_LAST_PRIME);

// Makes the patterns, once a process, before any thread presets.
void prepare_presieve();

// Sets bytes first ... first + count - 1 to the AND of the patterns of the
// odd primes from 7 to PRESIEVE_LAST_PRIME: a bit is clear where its number
// is a multiple of one of them. Byte 0 of `sieve` is the byte `base` of the
// whole sieve from 0 (the range sieve's ranges start anywhere below 2^64),
// which sets the patterns' phases. The primes themselves are cleared too,
// and 1 is left set; the caller mends the bytes of the numbers up to
// PRESIEVE_LAST_PRIME (restore_presieve_primes).
void presieve(std::uint8_t* sieve, std::uint32_t first, std::uint32_t count,
              std::uint64_t base = 0);

// Of the bytes first ... end - 1 of a sieve whose byte 0 is the byte `base`
// of the whole sieve, sets the bits of the presieve primes and clears the
// bit of 1, wherever they lie in them.
void restore_presieve_primes(std::uint8_t* sieve, std::uint64_t base, std::uint32_t first,
                             std::uint32_t end);

// The bytes that hold the presieve primes, from byte 0 of the whole sieve:
// restore_presieve_primes touches none past them.
constexpr std::uint32_t PRESIEVE_PRIME_BYTES = PRESIEVE_LAST_PRIME / 30 + 1;

// The versions of the presieve's inner loop: out[i] = (or &=) the AND of the
// eight patterns' bytes i, for i below `stretch`; portable, and on x86-64
// with AVX2 and with AVX-512. presieve uses the one chosen on its first use.
using pattern_and = void (*)(std::uint8_t* out, const std::uint8_t* const* in,
                             std::uint32_t stretch, bool store);
void and_patterns_portable(std::uint8_t* out, const std::uint8_t* const* in, std::uint32_t stretch,
                           bool store);
#if defined(ZERKA_X86_64_VERSIONS)
void and_patterns_avx2(std::uint8_t* out, const std::uint8_t* const* in, std::uint32_t stretch,
                       bool store);
void and_patterns_avx512(std::uint8_t* out, const std::uint8_t* const* in, std::uint32_t stretch,
                         bool store);
#endif

// The loop of one compiled version.
struct presieve_loops {
    pattern_and and_patterns;
};
using presieve_version = cpu_version<presieve_loops>;

// Every version built, the fastest first; the last, the portable one, runs
// on every processor of the target.
inline constexpr presieve_version PRESIEVE_VERSIONS[] = {
#if defined(ZERKA_X86_64_VERSIONS)
    {"avx512", cpu_level::avx512, &cpu_has_avx512, {&and_patterns_avx512}},
    {"avx2", cpu_level::avx2, &cpu_has_avx2, {&and_patterns_avx2}},
#endif
    {"portable", cpu_level::portable, nullptr, {&and_patterns_portable}},
};

}  // namespace zerka::internal
