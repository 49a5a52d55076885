// SPDX-License-Identifier: BSD-2-Clause
// The tunables of the library. "The cached LIMIT table" is the table for
// 4100000000, read from the page cache. "Measure" runs the library's
// benchmark on a build with the one value changed beside the release build:
// `bench/library.py --build build/b` and `bench/library.py` (`taskset -c 0`
// before each for one CPU).
#pragma once

#include <cstdint>

namespace zerka::internal {

// Table words of one section of the library's index, which keeps the count
// of the primes before each section: a count or an n-th prime costs a
// lookup and at most half a section's popcounts. 128 words (8,192 numbers,
// 512 bytes) is the least that keeps the index within 1% of the table's
// bytes (4 bytes a section: 0.78%). A random count and n-th prime of the
// LIMIT table (medians of 5 interleaved runs of 10^6 random questions on
// one CPU): 64 words 164 ns and 338 ns (but an index of 1.56%), 128 211 ns
// and 394 ns, 256 294 ns and 505 ns, 512 410 ns and 709 ns, 1024 590 ns and
// 1117 ns. Most of a count is the two cache misses at its ends. Measure: as
// above, on one CPU.
constexpr std::uint32_t INDEX_SECTION_WORDS = 128;
static_assert(INDEX_SECTION_WORDS >= 100, "the index within 1% of the table");

// Primes between the index's samples of the section that holds a prime's
// rank, from which an n-th prime's search of the index starts: 2^16, about
// 160 sections to search near LIMIT, 12 KiB of samples for the largest
// table. Measure: as above (the random n-th prime).
constexpr std::uint32_t INDEX_SAMPLE_PRIMES = 1u << 16;

// Table words that a thread of zerka_open reads and indexes at a time: 256
// Ki (1 MiB), large enough that a read's cost vanishes, small enough that
// the words are counted from the caches they were read into. The open and
// close of the cached LIMIT table (medians of 9, all 15 CPUs): 64 Ki words
// 10-11 ms, 256 Ki 9-10 ms, 1 Mi 9-12 ms; on 2 CPUs all 22-28 ms. Measure:
// as above (the open), on all CPUs and on two.
constexpr std::uint32_t OPEN_PART_WORDS = 1u << 18;
static_assert(OPEN_PART_WORDS % INDEX_SECTION_WORDS == 0, "a part is whole sections");

// At most this many threads read a table in zerka_open: the reads and the
// first touch of the handle's pages pay on every CPU there is. The open and
// close of the cached LIMIT table (medians of 9): 1 CPU 31-92 ms, 2 CPUs 26
// ms, 4 15 ms, 8 9 ms, 15 7 ms. Measure: as above (the open), under
// `taskset -c` to 1, 2, 4, 8 and all CPUs.
constexpr std::uint32_t MAX_OPEN_WORKERS = 16;

// Table words that a worker making a k-tuplet index (on the first count of
// that k, over the same CPUs as the open, at most MAX_OPEN_WORKERS) counts
// at a time: 256 Ki, whole sections. The first count(2, LIMIT) of a fresh
// handle of the cached LIMIT table (medians of 9, all 15 CPUs, three runs
// each): 64 Ki words k=2 6.5-6.7 ms, k=5 10.6-11.3 ms; 256 Ki 5.4-5.9 ms,
// 9.9-10.8 ms; 1 Mi 6.0-6.1 ms, 10.4-11.4 ms. On fewer CPUs, k=2 and k=5: 1
// CPU 50 and 126 ms, 2 27 and 50 ms, 4 15 and 30 ms, 8 8 and 17 ms.
// Measure: as above (the first count of the k-tuplets).
constexpr std::uint32_t TUPLET_PART_WORDS = 1u << 18;
static_assert(TUPLET_PART_WORDS % INDEX_SECTION_WORDS == 0, "a part is whole sections");

// Words of a ranged open's range from which its handle is mapped with huge
// pages, as every other handle is: 128 Ki (512 KiB, a quarter of a huge
// page). Below it the first touch of each huge page, about 2 MB zeroed (and
// at times compacted for), costs more than the small pages' faults: a range
// near the top of the cached LIMIT table, opened and asked once (medians of
// 3, small pages first): 1 word 32 to 60 us against 100 us to 9 ms; 16 Ki
// words 80 and 89 us; 64 Ki 214 and 215 us; 256 Ki 1020 and 490 us; 1 Mi
// 2.1 and 1.6 ms; 2 ... 10^9 (15.6 Mi words, 15 CPUs) 20 and 6 to 14 ms.
// Measure, by the shell's questions over the library: `bench/versus.py A B
// -- -t t.o8 count 4099000000 4100000000` with A =
// build/b/query/zerka-query, B = build/release/query/zerka-query, and
// ranges of the other sizes.
constexpr std::uint32_t RANGE_HUGE_PAGE_WORDS = 1u << 17;

}  // namespace zerka::internal
