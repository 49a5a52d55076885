// SPDX-License-Identifier: BSD-2-Clause
// The tunables of the listing. "The whole listing" is `zerka -p 2
// 4100000000 t.o8 >/dev/null`. "Measure" is as process/tuning.hpp says:
// bench/versus.py A B -- <zerka's arguments>, A the build with the one
// value changed, B the release build.
#pragma once

#include <cstdint>

namespace zerka::internal {

// Set bits a listing step finds without a test; a step covers 128 numbers,
// about 6 of them prime near LIMIT, 7 near 10^8. The whole listing (medians
// of interleaved runs, POPCNT and BMI1): 6 0.530 s, 7 0.485 s, 8 0.480 s, 9
// 0.475 s, 10 0.534 s; columns, `zerka -p8 2 1000000000`: 8 0.125 s, 9
// 0.124 s. Measure: `bench/versus.py --cpus 0 A B -- -p 2 4100000000 t.o8`,
// and `-p8 2 1000000000 t.o8`.
constexpr std::uint32_t BITS_WITHOUT_TEST = 8;

// Table words a listing formats at a time: 128. A batch's text (at most 384
// bytes a word, in columns) must fit twice in a worker's text memory
// (LIST_TEXT_BYTES), which allows up to 341; 64 measured 0.487 s beside
// 0.481 s for the whole listing. Even, since a step takes two words.
// Measure: as BITS_WITHOUT_TEST.
constexpr std::uint32_t BATCH_WORDS = 128;
static_assert(BATCH_WORDS % 2 == 0, "a batch is whole steps");

// The most workers of a listing, of those CPUs that other work leaves free
// at its start: 16. Its parts go out in order from memory of a part a
// worker, so a worker that the system leaves waiting for a CPU holds up all
// the others: more workers than free CPUs only wait. The whole listing on
// 15 CPUs, 4096 rounds of spin (medians of 7): on an idle machine 8 workers
// 0.05 s, 15 workers 0.03 s; while other work held 4 to 5 CPUs, 4 workers
// 0.07 s, 6 0.07 s, 8 0.05 s, 11 0.04 s, 15 0.25 s (and 1.5 s of CPU). With
// their parts' words and text memory, 16 workers hold 4.4 MB, within the 8
// MiB a listing may hold. Measure: `bench/versus.py A B -- -p 2 4100000000
// t.o8`, idle and beside busy loops on some CPUs.
constexpr std::uint32_t MAX_LIST_WORKERS = 16;

// The most workers of a listing in columns, where each part's starting
// column passes from worker to worker: 8. `zerka -p8 2 1000000000 t.o8` on
// an idle machine (5 runs each): 8 workers 0.02 s; 12 and 15 workers 0.14
// to 0.16 s, 4 times the CPU time, a sleeping worker's wake-up in the
// column's way once a part. Measure: `bench/versus.py A B -- -p8 2
// 1000000000 t.o8`.
constexpr std::uint32_t MAX_COLUMN_LIST_WORKERS = 8;

// The workers of a listing whose output sets the pace (a pipe, a terminal):
// one, which formats and writes in turn. `zerka -p 2 1000000000 | cat
// >/dev/null` on 15 CPUs, medians of 5 interleaved runs: 1 worker 0.287 s,
// 2 0.314 s, 3 0.322 s, 4 0.344 s, 15 0.380 s; on one CPU (taskset -c 0)
// 0.20 s of wall and 0.12 s of zerka's CPU time, against 0.19 to 0.24 s of
// CPU for 1 worker on 15 CPUs and 0.31 s for 2: a second worker only waits
// on the reader, and its hand-overs cost more than they overlap. Measure:
// `bench/versus.py --pipe A B -- -p 2 1000000000 t.o8`.
constexpr std::uint32_t PACED_LIST_WORKERS = 1;

// Table words of one part of a listing, which a worker reads and formats at
// a time: 4096 (16 KiB), small enough that a part's text (about 140 KB near
// 10^9) stays within the worker's text memory, large enough that the turns
// between the parts cost little. Measure: `bench/versus.py A B -- -p 2
// 4100000000 t.o8`.
constexpr std::uint32_t LIST_PART_WORDS = 1u << 12;

// Bytes of a worker's text memory: the text of a part, put out in its turn:
// 256 KiB, which holds a whole part's text near 10^9; a text that outgrows
// it is put out early, in its turn. Measure: as LIST_PART_WORDS.
constexpr std::uint32_t LIST_TEXT_BYTES = 1u << 18;

}  // namespace zerka::internal
