// SPDX-License-Identifier: BSD-2-Clause
// Every tunable constant of the tool, each with the reason for its value and
// the command that measured it. Changing any of them changes speed and
// memory only, never a byte of output. They stand at the bottom of the
// house so that each layer reads its own from here; a tunable that must
// agree with a fact of a layer above (a group of table words, a step of
// the listing) is checked by a static_assert beside the code that relies
// on it.
//
// "Generation" below is, unless it says otherwise, the benchmark's figure
// (bench/run.py): `zerka 4100000000 t.o8` over an existing table, two
// builds that differ in the one constant run in turn, A B A B ..., and the
// medians of their wall times compared; "the whole listing" is
// `zerka -p 2 4100000000 t.o8 >/dev/null` the same way.
#pragma once

#include <cstdint>

namespace zerka::internal {

// ---- Threads -------------------------------------------------------------

// At most this many threads a run; more CPUs than this are left to others.
// Each is a slot of a turn order (88 bytes). Not measured beyond 15 CPUs,
// the largest machine here, where the sieve still gained from the 15th.
constexpr std::uint32_t MAX_THREADS = 64;

// Rounds a worker spins for its turn before it sleeps, each a load and a
// CPU pause (27 ns on the 15-CPU EPYC measured): 4096, about 110 us, longer
// than a sleeping thread takes to wake. The whole listing to /dev/null
// (`zerka -p 2 4100000000 t.o8 >/dev/null`, 8 workers, 5 runs each on a
// machine shared with other work) takes 0.15 to 0.18 s with no spin, 0.12
// with 300 rounds, 0.07 to 0.09 with 1000, 0.05 with 3000 and 10000; 32768
// rounds (0.9 ms) cost up to 10 s of CPU where other work held some CPUs. A
// pipe's listing has one worker and never waits.
constexpr std::uint32_t TURN_SPIN_ROUNDS = 1u << 12;

// ---- Sieve ---------------------------------------------------------------

// Bytes of the mod-30 sieve in one segment: 256 KiB = 7.9 M numbers, the
// core's L2. Each medium prime pays a fixed cost per visit to a segment, so
// larger segments win until the segment no longer stays in L2; 512 KiB
// measured within the noise.
constexpr std::uint32_t SEGMENT_BYTES = 1u << 18;

// Bytes of the chunks of a segment that the small primes cross: 32 KiB, the
// L1 data cache, where their many crossings per cache line stay. 16 KiB and
// 64 KiB measured within the noise.
constexpr std::uint32_t CHUNK_BYTES = 1u << 15;
static_assert(SEGMENT_BYTES % CHUNK_BYTES == 0, "a segment is whole chunks");

// Bytes of the slabs of the sieve that the threads take one at a time, at
// most: 2 MiB (a huge page). Earlier, fixed slabs: the sieve for LIMIT,
// pages made already (medians of 5), on 15 CPUs 2 MiB slabs 28 ms, 1 MiB
// 27 ms, 512 KiB 31 ms, 256 KiB 40 ms; on 2 CPUs 2 MiB 117 ms, 256 KiB 134
// to 183 ms. Each slab costs a division a sieving prime to start, and its
// edges a lap crossed with tests.
constexpr std::uint32_t SLAB_BYTES = 1u << 21;

// A slab is what is left of the sieve shared out SLAB_SHARES times over the
// threads (within SLAB_BYTES and a segment): while much is left, slabs stay
// large; the last ones, taken while other threads are done, are a segment,
// so that the sieve's tail (first thread done to last) is short. Whole runs
// of `zerka 1000000000 g.o8` on 15 CPUs (medians of 9): 1 share 15.5 ms, 2
// 15.7 ms, 4 15.9 ms, all within the noise; the fixed 2 MiB slabs before
// 21 ms, with the second set of threads. `zerka 4100000000 t.o8`: 1 share
// 53 ms, 2 53 to 56 ms, 4 54 ms.
constexpr std::uint32_t SLAB_SHARES = 2;

// Primes below this cross off chunk by chunk, the others segment by segment:
// half the chunk's bytes (16,384), so that a small prime crosses at least
// two whole laps of the wheel (p bytes each) a chunk. Measured for LIMIT
// with whole laps (medians of 15 interleaved runs; primesieve 0.518 s):
// 6554 0.496 s, 10000 0.487 s, 13000 0.475 s, 16000 0.464 s; in a second
// run 16000 0.494 s, 20000 0.488 s, 26000 0.485 s, 34000 0.490 s, 65536
// 0.513 s.
constexpr std::uint32_t SMALL_PRIME_LIMIT = CHUNK_BYTES / 2;

// Small primes below this cross in laps of the mod-210 wheel, which skips
// the multiples of 7 as well (48 crossings a lap of 7p bytes where the
// mod-30 wheel makes 56 in the same bytes); the others in laps of the
// mod-30 wheel. A mod-210 lap reaches up to 7p bytes past its chunk, so
// this is CHUNK_BYTES / 7 (4681), the most that keeps the reach within the
// next chunk; the presieve then runs that far ahead. Medium primes would
// reach 7p past a whole segment. Measured for LIMIT on one CPU (median
// ratios of 21 interleaved runs against the mod-30 wheel alone, a new table
// each run): 4681 0.969, 2341 0.979; the sieve alone, 1200 0.97, 2341 0.98,
// 4681 0.94 (noisy).
constexpr std::uint32_t WHEEL210_PRIME_LIMIT = CHUNK_BYTES / 7;

// The presieve covers the primes 7 ... PRESIEVE_LAST_PRIME: each pass of
// eight patterns costs less than the crossings its primes would make. 163,
// 409 and 613 measured within the noise of 251.
constexpr std::uint32_t PRESIEVE_LAST_PRIME = 251;

// Primes are grouped into one pattern while their product stays within
// this. 2^15 makes 30 groups, four passes of eight patterns, 360 KB of
// patterns in all: more than the L2, but a pass reads only the runs of its
// eight that lie under the bytes it presets. Measured for LIMIT: 2^15
// 0.64 s, as 2^16 (three passes, 638 KB); 2^14 (five passes, 229 KB)
// 0.74 s.
constexpr std::uint32_t PATTERN_PRODUCT_LIMIT = 1u << 15;

// Bytes of a pattern repeated behind it: the longest stretch the presieve reads
// from a pattern without wrapping, so no stretch is longer. A page: long enough
// that a stretch's loop start vanishes, short beside a pattern (the 30 patterns
// carry 120 KiB of it).
constexpr std::uint32_t PATTERN_STRETCH = 4096;
static_assert(CHUNK_BYTES % PATTERN_STRETCH == 0, "a chunk is whole stretches");

// ---- Library -------------------------------------------------------------

// Table words of one section of the library's index, which keeps the count of
// the primes before each section: a count or an n-th prime costs a lookup and
// at most half a section's popcounts. 128 words (8,192 numbers, 512 bytes) is
// the least that keeps the index within 1% of the table's bytes (4 bytes a
// section: 0.78%). A random count and n-th prime of the LIMIT table (medians
// of 5 interleaved runs of 10^6 random questions on one CPU, builds that
// differ in this alone; bench/library.py shows both): 64 words 164 ns and 338 ns
// (but an index of 1.56%), 128 211 ns and 394 ns, 256 294 ns and 505 ns,
// 512 410 ns and 709 ns, 1024 590 ns and 1117 ns. Most of a count is the two
// cache misses at its ends.
constexpr std::uint32_t INDEX_SECTION_WORDS = 128;
static_assert(INDEX_SECTION_WORDS >= 100, "the index within 1% of the table");

// Primes between the index's samples of the section that holds a prime's
// rank, from which an n-th prime's search of the index starts: 2^16, about
// 160 sections to search near LIMIT, 12 KiB of samples for the largest table.
constexpr std::uint32_t INDEX_SAMPLE_PRIMES = 1u << 16;

// Table words that a thread of zerka_open reads and indexes at a time:
// 256 Ki (1 MiB), large enough that a read's cost vanishes, small enough
// that the words are counted from the caches they were read into. The open
// and close of the cached LIMIT table (medians of 9, all 15 CPUs): 64 Ki
// words 10-11 ms, 256 Ki 9-10 ms, 1 Mi 9-12 ms; on 2 CPUs all 22-28 ms.
constexpr std::uint32_t OPEN_PART_WORDS = 1u << 18;
static_assert(OPEN_PART_WORDS % INDEX_SECTION_WORDS == 0, "a part is whole sections");

// At most this many threads read a table in zerka_open: the reads and the
// first touch of the handle's pages pay on every CPU there is. The open
// and close of the cached LIMIT table (medians of 9): 1 CPU 31-92 ms,
// 2 CPUs 26 ms, 4 15 ms, 8 9 ms, 15 7 ms.
constexpr std::uint32_t MAX_OPEN_WORKERS = 16;

// Table words that a worker making a k-tuplet index (on the first count of
// that k, over the same CPUs as the open, at most MAX_OPEN_WORKERS) counts
// at a time: 256 Ki, whole sections. The first count(2, LIMIT) of a fresh
// handle of the cached LIMIT table (medians of 9, all 15 CPUs, three runs
// each): 64 Ki words k=2 6.5-6.7 ms, k=5 10.6-11.3 ms; 256 Ki 5.4-5.9 ms,
// 9.9-10.8 ms; 1 Mi 6.0-6.1 ms, 10.4-11.4 ms. On fewer CPUs, k=2 and k=5:
// 1 CPU 50 and 126 ms, 2 27 and 50 ms, 4 15 and 30 ms, 8 8 and 17 ms.
constexpr std::uint32_t TUPLET_PART_WORDS = 1u << 18;
static_assert(TUPLET_PART_WORDS % INDEX_SECTION_WORDS == 0, "a part is whole sections");

// Words of a ranged open's range from which its handle is mapped with huge
// pages, as every other handle is: 128 Ki (512 KiB, a quarter of a huge
// page). Below it the first touch of each huge page, about 2 MB zeroed (and
// at times compacted for), costs more than the small pages' faults: a
// range near the top of the cached LIMIT table, opened and asked once
// (medians of 3, small pages first): 1 word 32 to 60 us against 100 us to
// 9 ms; 16 Ki words 80 and 89 us; 64 Ki 214 and 215 us; 256 Ki 1020 and
// 490 us; 1 Mi 2.1 and 1.6 ms; 2 ... 10^9 (15.6 Mi words, 15 CPUs) 20 and
// 6 to 14 ms.
constexpr std::uint32_t RANGE_HUGE_PAGE_WORDS = 1u << 17;

// ---- Files ---------------------------------------------------------------

// Bytes of table words made and written per request, rounded down to whole
// groups of the mod-30 expansion: about 1 MiB, large enough that the system
// call cost vanishes; the part is written from the L2 and L3 it was just made
// in.
constexpr std::uint32_t WRITE_BYTES = 1u << 20;

// Tables of this many bytes and more have their disk space reserved before
// they are written, where the file is shorter: 32 MiB. A new table on ext4,
// medians of 21 to 31 interleaved runs of `zerka <max> t.o8` after
// `rm -f t.o8`, reserved against not: LIMIT (256 MB) 0.070 s against
// 0.086 s, 10^9 (62.5 MB) 0.023 s against 0.026 s, 5*10^8 (31 MB) 0.017 s
// against 0.018 s; 2.5*10^8 (15.6 MB) and below within the noise.
constexpr std::uint64_t RESERVE_TABLE_BYTES = std::uint64_t{1} << 25;

// Threads that expand and write the table in turn, where the process may
// run on as many CPUs: while one writes its part, the next expands its own.
// Two took the write step of the largest table from 38-52 ms to 23-30 ms
// (prototype). With the sieve's threads carrying on as the writers, whole
// runs on 15 CPUs of a machine shared with other work (medians of 7 to 9,
// over an existing table): `zerka 4100000000 t.o8` 2 writers 49 ms, 3 51 ms,
// 4 53 to 56 ms, 6 60 ms; `zerka 1000000000 g.o8` 2 15.7 ms, 3 16.8 ms, 4
// 17.4 ms.
constexpr std::uint32_t TABLE_WRITERS = 2;

// Bytes of the mod-30 sieve in a slab of a table that is written while it
// is sieved (a new table file), where several threads sieve: 1 MiB, which
// holds a write part's bytes (about 546 KiB), so that a part straddles at
// most two slabs. `zerka 4100000000 n.o8` into a new file on 13 CPUs
// (medians of 15 interleaved runs): 1 MiB 0.102 s and 20 MiB, 2 MiB 0.134 s
// and 35 MiB; the whole sieve held, then written, 0.112 s and 136 MiB.
constexpr std::uint32_t STREAM_SLAB_BYTES = 1u << 20;

// The same where one thread sieves, which pays for each slab's start with
// no other thread to hide it: 4 MiB. On one CPU: 4 MiB 0.355 s, 2 MiB 0.408
// s beside 0.399 s, 1 MiB 0.372 s beside 0.352 s for the whole sieve held.
constexpr std::uint32_t STREAM_LONE_SLAB_BYTES = 1u << 22;
static_assert(STREAM_LONE_SLAB_BYTES % SEGMENT_BYTES == 0 && STREAM_SLAB_BYTES % SEGMENT_BYTES == 0,
              "a slab is whole segments");

// Slabs of such a sieve held in memory beyond one a thread: a slab is
// sieved into the slot of the slab `threads + STREAM_SPARE_SLABS` before
// it, once every part that needs that one is made. One is enough for a
// part that straddles two slabs to be made; more let the sieve run further
// ahead of a writer that waits for the disk.
constexpr std::uint32_t STREAM_SPARE_SLABS = 1;

// ---- Listing -------------------------------------------------------------

// Set bits a listing step finds without a test; a step covers 128 numbers,
// about 6 of them prime near LIMIT, 7 near 10^8. The whole listing (medians
// of interleaved runs, POPCNT and BMI1): 6 0.530 s, 7 0.485 s, 8 0.480 s,
// 9 0.475 s, 10 0.534 s; columns, `zerka -p8 2 1000000000`: 8 0.125 s,
// 9 0.124 s.
constexpr std::uint32_t BITS_WITHOUT_TEST = 8;

// Table words a listing formats at a time: 128. A batch's text (at most
// 384 bytes a word, in columns) must fit twice in a worker's text memory
// (LIST_TEXT_BYTES), which allows up to 341; 64 measured 0.487 s beside
// 0.481 s for the whole listing. Even, since a step takes two words.
constexpr std::uint32_t BATCH_WORDS = 128;
static_assert(BATCH_WORDS % 2 == 0, "a batch is whole steps");

// Table words a listing reads at once from a file whose size cannot be
// trusted, before it reserves more: 256 KiB.
constexpr std::uint32_t WINDOW_WORDS = 1u << 16;

// The most workers of a listing, of those CPUs that other work leaves free
// at its start: 16. Its parts go out in order from memory of a part a
// worker, so a worker that the system leaves waiting for a CPU holds up all
// the others: more workers than free CPUs only wait. The whole listing to
// /dev/null on 15 CPUs, 4096 rounds of spin (medians of 7): on an idle
// machine 8 workers 0.05 s, 15 workers 0.03 s; while other work held 4 to
// 5 CPUs, 4 workers 0.07 s, 6 0.07 s, 8 0.05 s, 11 0.04 s, 15 0.25 s (and
// 1.5 s of CPU). primesieve takes 4.55 s. Workers for the free CPUs against
// a fixed 8 (15 interleaved runs): idle 0.045 s against 0.064 s; with busy
// loops on 9 CPUs 0.134 s against 0.334 s. With their parts' words and text
// memory, 16 workers hold 4.4 MB, within the 8 MiB a listing may hold.
constexpr std::uint32_t LIST_WORKERS_MOST = 16;

// The most workers of a listing in columns, where each part's starting
// column passes from worker to worker: 8. `zerka -p8 2 1000000000 t.o8
// >/dev/null` on an idle machine (5 runs each): 8 workers 0.02 s; 12 and
// 15 workers 0.14 to 0.16 s, 4 times the CPU time, a sleeping worker's
// wake-up in the column's way once a part.
constexpr std::uint32_t COLUMN_LIST_WORKERS_MOST = 8;

// The workers of a listing whose output sets the pace (a pipe, a terminal):
// one, which formats and writes in turn. `zerka -p 2 1000000000 | cat
// >/dev/null` on 15 CPUs, medians of 5 interleaved runs: 1 worker 0.287 s,
// 2 0.314 s, 3 0.322 s, 4 0.344 s, 15 0.380 s; on one CPU (taskset -c 0)
// 0.20 s of wall and 0.12 s of zerka's CPU time, against 0.19 to 0.24 s
// of CPU for 1 worker on 15 CPUs and 0.31 s for 2: a second worker only
// waits on the reader, and its hand-overs cost more than they overlap.
constexpr std::uint32_t PACED_LIST_WORKERS = 1;

// Table words of one part of a listing, which a worker reads and formats
// at a time: 4096 (16 KiB), small enough that a part's text (about 140 KB
// near 10^9) stays within the worker's text memory, large enough that the
// turns between the parts cost little.
constexpr std::uint32_t LIST_PART_WORDS = 1u << 12;

// Bytes of a worker's text memory: the text of a part, put out in its turn.
constexpr std::uint32_t LIST_TEXT_BYTES = 1u << 18;

// ---- Standard output -----------------------------------------------------

// The output is written once it holds this much: 256 KiB, large enough that
// the cost of a write call vanishes beside the formatting of its text.
constexpr std::uint32_t OUTPUT_FLUSH_BYTES = 1u << 18;

// Room in the output past the flush size, for the one text that reaches it:
// 64 KiB, more than any line but a message that holds an argument; such a
// message is written from the start of an emptied buffer instead.
constexpr std::uint32_t PRINT_ROOM_BYTES = 1u << 16;

// Bytes per write request to a pipe, whether or not it could be enlarged:
// 1 MiB, so that a text of up to OUTPUT_FLUSH_BYTES goes in one request.
// `zerka -p 2 1000000000 | cat >/dev/null` on 15 CPUs with the one paced
// worker, 15 interleaved runs: 1 MiB requests 0.80x the wall time of 64 KiB
// ones (0.228 s against 0.291 s), 0.93x the CPU time. (64 KiB measured
// best while the waiting workers spun.)
constexpr std::uint32_t PIPE_WRITE_BYTES = 1u << 20;

// ---- Numbers below 2^64 --------------------------------------------------

// The odd primes below this divide a number before its strong probable-prime
// tests (table/range/primality.cpp): each costs a multiplication and a
// comparison, a test about a thousand times as much.
constexpr std::uint32_t TRIAL_DIVISION_LIMIT = 512;

// Candidates tested to base 2 together, their exponentiations interleaved.
constexpr std::uint32_t BASE2_BATCH = 4;

// The odd primes below this sieve the window ahead of (or behind) a number
// whose next (previous) prime is sought (table/range/neighbours.cpp).
constexpr std::uint32_t NEIGHBOUR_SIEVE_LIMIT = 256;

// Words of 64 odd numbers in that window: 2, 256 numbers, about six times
// the mean gap between primes near 2^64.
constexpr std::uint32_t NEIGHBOUR_WINDOW_WORDS = 1;

}  // namespace zerka::internal
