// SPDX-License-Identifier: BSD-2-Clause
// The tunables of generation: the sieve (which the library's zerka_sieve
// runs too) and the writing of a table. "LIMIT" figures are of `zerka
// 4100000000 t.o8` over an existing table unless they say a new one.
// "Measure" is as process/tuning.hpp says: bench/versus.py A B -- <zerka's
// arguments>, A the build with the one value changed, B the release build;
// `--cpus 0` for one CPU, `--new` for a new file each run.
#pragma once

#include <cstdint>

namespace zerka::internal {

// ---- Sieve ---------------------------------------------------------------

// Bytes of the mod-30 sieve in one segment: 256 KiB = 7.9 M numbers, the
// core's L2. Each medium prime pays a fixed cost per visit to a segment, so
// larger segments win until the segment no longer stays in L2; 512 KiB
// measured within the noise. Measure: `bench/versus.py --cpus 0 A B --
// 4100000000 t.o8`, and on all CPUs.
constexpr std::uint32_t SEGMENT_BYTES = 1u << 18;

// Bytes of the chunks of a segment that the small primes cross: 32 KiB, the
// L1 data cache, where their many crossings per cache line stay. 16 KiB and
// 64 KiB measured within the noise. Measure: as SEGMENT_BYTES.
constexpr std::uint32_t CHUNK_BYTES = 1u << 15;
static_assert(SEGMENT_BYTES % CHUNK_BYTES == 0, "a segment is whole chunks");

// Bytes of the slabs of the sieve that the threads take one at a time, at
// most: 2 MiB (a huge page). Each slab costs a division a sieving prime to
// start, and its edges a lap crossed with tests, so slabs are large; with
// slabs of one size, 1 MiB and 2 MiB measured alike on 15 CPUs and 256 KiB
// 1.4 times as long (bench/RESULTS.md, 2026-12-24). Measure:
// `bench/versus.py A B -- 4100000000 t.o8` on all CPUs and `--cpus 0,1`.
constexpr std::uint32_t SLAB_BYTES = 1u << 21;

// A slab is what is left of the sieve shared out SLAB_SHARES times over the
// threads (within SLAB_BYTES and a segment): while much is left, slabs stay
// large; the last ones, taken while other threads are done, are a segment,
// so that the sieve's tail (first thread done to last) is short. Whole runs
// on 15 CPUs (medians of 9): `zerka 1000000000 g.o8` 1 share 15.5 ms, 2
// 15.7 ms, 4 15.9 ms, all within the noise; LIMIT 1 share 53 ms, 2 53 to 56
// ms, 4 54 ms. Measure: `bench/versus.py A B -- 1000000000 g.o8`, and for
// LIMIT.
constexpr std::uint32_t SLAB_SHARES = 2;

// Primes below this cross off chunk by chunk, the others segment by
// segment: half the chunk's bytes (16,384), so that a small prime crosses
// at least two whole laps of the wheel (p bytes each) a chunk. LIMIT
// (medians of 15 interleaved runs; primesieve 0.518 s): 6554 0.496 s, 10000
// 0.487 s, 13000 0.475 s, 16000 0.464 s; in a second run 16000 0.494 s,
// 20000 0.488 s, 26000 0.485 s, 34000 0.490 s, 65536 0.513 s. Measure:
// `bench/versus.py --cpus 0 A B -- 4100000000 t.o8`.
constexpr std::uint32_t SMALL_PRIME_LIMIT = CHUNK_BYTES / 2;

// Small primes below this cross in laps of the mod-210 wheel, which skips
// the multiples of 7 as well (48 crossings a lap of 7p bytes where the
// mod-30 wheel makes 56 in the same bytes); the others in laps of the
// mod-30 wheel. A mod-210 lap reaches up to 7p bytes past its chunk, so
// this is CHUNK_BYTES / 7 (4681), the most that keeps the reach within the
// next chunk; the presieve then runs that far ahead. Medium primes would
// reach 7p past a whole segment. A new LIMIT table on one CPU (median
// ratios of 21 interleaved runs against the mod-30 wheel alone): 4681
// 0.969, 2341 0.979; the sieve alone, 1200 0.97, 2341 0.98, 4681 0.94
// (noisy). Measure: `bench/versus.py --cpus 0 --new A B -- 4100000000
// n.o8`.
constexpr std::uint32_t WHEEL210_PRIME_LIMIT = CHUNK_BYTES / 7;

// The presieve covers the primes 7 ... PRESIEVE_LAST_PRIME: each pass of
// eight patterns costs less than the crossings its primes would make. 163,
// 409 and 613 measured within the noise of 251. Measure: `bench/versus.py
// --cpus 0 A B -- 4100000000 t.o8`.
constexpr std::uint32_t PRESIEVE_LAST_PRIME = 251;

// Primes are grouped into one pattern while their product stays within
// this. 2^15 makes 30 groups, four passes of eight patterns, 360 KB of
// patterns in all: more than the L2, but a pass reads only the runs of its
// eight that lie under the bytes it presets. LIMIT: 2^15 0.64 s, as 2^16
// (three passes, 638 KB); 2^14 (five passes, 229 KB) 0.74 s. Measure:
// `bench/versus.py --cpus 0 A B -- 4100000000 t.o8`.
constexpr std::uint32_t PATTERN_PRODUCT_LIMIT = 1u << 15;

// Bytes of a pattern repeated behind it: the longest stretch the presieve
// reads from a pattern without wrapping, so no stretch is longer. A page:
// long enough that a stretch's loop start vanishes, short beside a pattern
// (the 30 patterns carry 120 KiB of it). Measure: as PATTERN_PRODUCT_LIMIT.
constexpr std::uint32_t PATTERN_STRETCH = 4096;
static_assert(CHUNK_BYTES % PATTERN_STRETCH == 0, "a chunk is whole stretches");

// ---- Writing the table ---------------------------------------------------

// Bytes of table words made and written per request, at most: whole
// segments of the sieve under them (write_parts.hpp: two segments, 960 KiB
// of words), so that a slab is whole parts. About 1 MiB, large enough that
// the system call's cost vanishes (256 KiB to 4 MiB requests from one
// buffer write an existing file alike, 17 to 18 ms the largest table), and
// an ending signal waits for one at most. Measure: `bench/versus.py A B --
// 4100000000 t.o8`, and with `--new`.
constexpr std::uint32_t WRITE_BYTES = 1u << 20;

// Threads that expand and write in turn a table written once the whole
// sieve is done (a device, a fifo), where the process may run on as many
// CPUs: while one writes its part, the next expands its own. Measure:
// `bench/versus.py A B -- 4100000000 /dev/null`.
constexpr std::uint32_t TABLE_WRITERS = 2;

// Bytes of the mod-30 sieve in a slab of a table that is written while it
// is sieved (a regular file), where several threads sieve: 1 MiB (two
// parts), the core's L2. Each slab pays for its start (a division a
// sieving prime) and its edges (a lap crossed with tests), 5 to 6% of the
// work at 1 MiB beside 4 MiB; yet 2 MiB and 4 MiB slabs measured within 3%
// of 1 MiB on 2 and 6 CPUs, and 512 KiB alike on 2 and 15, while a ring of
// larger slabs is more memory to make. Measure: `bench/versus.py --cpus
// 0-5 A B -- 4100000000 t.o8`, on 2 CPUs and on all, and the peak with
// `/usr/bin/time -f %M`.
constexpr std::uint32_t STREAM_SLAB_BYTES = 1u << 20;

// The same where one thread sieves, which pays for each slab's start with
// no other thread to hide it: 4 MiB. On one CPU against 4 MiB: 8 MiB 1.005,
// 2 MiB 1.007, 1 MiB 1.03, 512 KiB 1.08 of the time. Measure:
// `bench/versus.py --cpus 0 A B -- 4100000000 t.o8`.
constexpr std::uint32_t STREAM_LONE_SLAB_BYTES = 1u << 22;
static_assert(STREAM_LONE_SLAB_BYTES % SEGMENT_BYTES == 0 && STREAM_SLAB_BYTES % SEGMENT_BYTES == 0,
              "a slab is whole segments");

// Slabs of such a sieve held in memory beyond one a thread: a slab is
// sieved into the slot of the slab `threads + STREAM_SPARE_SLABS` before
// it, once every part of that one is made. One lets a thread start its
// next slab while the slab before its own is still being made; three
// measured alike on 15 CPUs. Measure: `bench/versus.py A B -- 4100000000
// t.o8`.
constexpr std::uint32_t STREAM_SPARE_SLABS = 1;

// Buffers of table words made ahead of the writes, two a thread at most,
// where several threads run: a part is made as soon as its slab is sieved
// and a buffer is free, each thread taking back its last one, whose lines
// are still in its cache (a part made into a buffer last used on another
// core took 3 to 4 times as long, and runs on 2 to 6 CPUs 1.03 times as
// long). 8: 4 measured alike on 15 CPUs, 2 1.23 times as long. Measure:
// `bench/versus.py A B -- 4100000000 t.o8`, and on 2 and 6 CPUs.
constexpr std::uint32_t STREAM_PART_BUFFERS = 8;

// The most writes that the maker of a part waits through to write the part
// itself, from its own cache (60 us a part, against 90 us from another
// core's), where it could take nothing else: 1, 2 and 4 measured alike on
// 15 CPUs, while longer waits, taken where the sieve had slabs to start,
// made runs on 15 CPUs 1.1 times as long. Once every slab is taken, the
// maker waits through as many writes as there are parts made ahead
// (`zerka 1000000000 g.o8` on 15 CPUs 0.985 of the time of 2); where it
// also leaves its wait as soon as other work comes up, 1.03 of it. Measure:
// `bench/versus.py A B -- 4100000000 t.o8`, and for 1000000000.
constexpr std::uint32_t STREAM_WAITED_WRITES = 2;

// From this many threads on, the writes set a streamed run's pace (the
// sieve of the largest table takes them about as long as its writes), and
// its buffers are only those of the part written and the ones its makers
// may wait for (STREAM_WAITED_WRITES + 1): each part is made just before
// its turn, and its maker writes it from its own cache. Three buffers
// against eight: on 15 CPUs 0.93 of the time, a new table 0.945; on 8, 10
// and 12 CPUs 0.98 to 0.99; on 4 and 6 CPUs 1.01 to 1.02. Measure:
// `bench/versus.py --cpus 0-7 A B -- 4100000000 t.o8`, on 6 to 15 CPUs.
constexpr std::uint32_t STREAM_PACED_THREADS = 8;

}  // namespace zerka::internal
