// SPDX-License-Identifier: BSD-2-Clause
// The tunables of the numbers below 2^64: the range sieve's, and those of
// one number's primality and neighbours. Each changes speed and memory only, never an
// answer; each says why it has its value and how to measure it again.
#pragma once

#include "table/generate/sieve.hpp"

#include <cstdint>

namespace zerka::internal {

// Bytes of the mod-30 sieve in one window, the most a range is sieved in at
// once: 24 MiB (805 M numbers). Each window costs every sieving prime above
// MID_PRIME_LIMIT a division to find its first multiple in it, so a window
// is as large as the memory goal of a question (64 MiB beyond the handle)
// allows beside the buckets and the threads' state.
constexpr std::uint32_t RANGE_WINDOW_BYTES = 24u << 20;

// Bytes of a window that a thread sieves at a time at most, whole
// segments: 2 MiB, or less where the window holds fewer than two a thread.
// The slabs a thread takes together follow one another, each going on from
// the one before it; each slab's edge costs every medium prime a part of a
// lap crossed with a test a place. The numbers from 10^12 to 10^12 + 10^10
// on one CPU: 512 KiB 1.58 s, 1 MiB 1.11 s, 2 MiB 0.99 s, 4 MiB 0.97 s,
// 8 MiB 1.03 s.
constexpr std::uint32_t RANGE_SLAB_BYTES = 2u << 20;
static_assert(RANGE_SLAB_BYTES % SEGMENT_BYTES == 0, "a slab is whole segments");

// A window's runs, the bytes a worker takes at a time and sieves a slab
// after another, are the window shared out evenly RUN_SHARES times over the
// workers, within a segment and MAX_RUN_BYTES: each run's first slab pays
// for its primes' first multiples, so runs are few and long, and a worker
// that another's work holds back leaves its second run to the others. On
// 15 CPUs, 10^15 ... 10^15 + 2 * 10^9 (CPU time): runs that shrink toward
// the window's end, two shares, 1.37 s; even runs, two shares, 0.98 s, one
// share 0.97 s (but a worker held back holds up the window).
constexpr std::uint32_t RUN_SHARES = 2;
constexpr std::uint32_t MAX_RUN_BYTES = 8u << 20;
static_assert(MAX_RUN_BYTES % SEGMENT_BYTES == 0, "a run is whole segments");

// Primes up to this cross each segment from a place kept per thread (the
// medium primes above the engine's); those above it are large: each
// window's multiples of theirs are sorted into buckets by segment, so that a
// segment meets only the primes that hit it. 2^20: a large prime then hits
// a segment at most 4 times, and the medium primes' places take 0.6 MB a
// thread.
constexpr std::uint32_t MID_PRIME_LIMIT = 1u << 20;

// Bytes of the buckets in which a count's streams keep the large primes,
// for all threads together: each holds every large prime once (8 bytes and
// 4 more while it waits for its square), so streams are taken while every
// thread, or two thirds of them, can hold them: on one thread up to about
// 3 * 10^15, on 15 up to about 10^14.
constexpr std::uint32_t BIG_STREAM_BYTES = 48u << 20;

// Bytes of the large primes' buckets, for all threads together: 16 MiB
// (4 Mi multiples at a time). A window whose multiples do not fit is
// crossed in rounds, each of which passes over the whole window again.
constexpr std::uint32_t RANGE_BUCKET_BYTES = 16u << 20;

// Numbers of the large sieving primes that a thread takes at a time, from a
// table or sieved itself: 2^22 (about 190,000 primes near 2^31).
constexpr std::uint32_t PRIME_BLOCK_NUMBERS = 1u << 22;

// ---- Narrow ranges high up -------------------------------------------------

// Bytes of a window of a narrow range, whose survivors of the engine's
// primes are tested one by one: 16 KiB (491,520 numbers).
constexpr std::uint32_t NARROW_WINDOW_BYTES = 1u << 14;

// What the choice between the two ways of a range weighs, in ns: a test of
// a composite survivor and of a prime, near 2^64 (table/range/primality.hpp);
// the range sieve's first multiple of a sieving prime read from a table and
// sieved, and its cost a number of the range.
constexpr double NARROW_COMPOSITE_NS = 60;
constexpr double NARROW_PRIME_NS = 600;
constexpr double WIDE_TABLE_PRIME_NS = 4;
constexpr double WIDE_SIEVED_PRIME_NS = 6;
constexpr double WIDE_NUMBER_NS = 0.03;

// ---- One number: primality and the neighbouring primes ------------------

// The odd primes below this divide a number before its strong probable-prime
// tests (table/range/primality.cpp): each costs a multiplication and a
// comparison, a test about 220 ns, and each prime p spares the test of one
// in p of the numbers left. Primality of 10^6 random odd 64-bit numbers
// (one thread, the EPYC here, medians of 7): below 128 77.7 ns a number,
// 256 73.9 ns, 512 70.5 ns, 1024 71.8 ns, 2048 74.9 ns.
constexpr std::uint32_t TRIAL_DIVISION_LIMIT = 512;

// Candidates tested to base 2 together, their exponentiations interleaved:
// one alone leaves the multiplier idle most of a product's 13 cycles. A
// test of a candidate near 2^64 takes 242 ns alone, 140 ns in twos, 102 ns
// in threes, 82 ns in fours, 63 ns in sixes; but the candidates after the
// first prime are tested for nothing, and a window's survivors are prime
// one in 4.3. zerka_next_prime64 of random 64-bit numbers: 1 at a time 1.44
// us, 2 1.15 us, 3 1.00 us, 4 0.95 us, 6 0.93 to 0.95 us, 8 1.02 us.
constexpr std::uint32_t BASE2_BATCH = 4;

// The odd primes below this sieve the window ahead of (or behind) a number
// whose next (previous) prime is sought (table/range/neighbours.cpp): each
// costs about a nanosecond a window, and spares the test of one in p of
// its survivors. zerka_next_prime64 of random 64-bit numbers, with
// NEIGHBOUR_WINDOW_WORDS 1 and 2: primes below 128 0.94 and 0.96 us, 256
// 0.93 and 0.96 us, 512 0.96 and 1.01 us.
constexpr std::uint32_t NEIGHBOUR_SIEVE_LIMIT = 256;

// Words of 64 odd numbers in that window: 1, 128 numbers, about three times
// the mean gap between primes near 2^64 (44); one search in 24 there needs
// a second window.
constexpr std::uint32_t NEIGHBOUR_WINDOW_WORDS = 1;

}  // namespace zerka::internal
