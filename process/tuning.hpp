// SPDX-License-Identifier: BSD-2-Clause
// The tunables of the process layer: the threads and standard output. Each
// layer keeps its own in a tuning.hpp of its folder (table/,
// table/generate/, table/list/, lib/); HACKING.md (The tunables) says how
// they are measured. Changing any of them changes speed and memory only,
// never a byte of output. A tunable that must agree with a fact of a layer
// above is checked by a static_assert beside the code that relies on it.
//
// "Measure" below is a command that compares a build with the one value
// changed (A, build/b/cli/zerka) with the release build (B,
// build/release/cli/zerka), interleaved, in a folder that holds t.o8, the
// table for 4100000000: bench/versus.py A B -- <zerka's arguments>.
// bench/RESULTS.md keeps the dated history of the measurements.
#pragma once

#include <cstdint>

namespace zerka::internal {

// ---- Threads -------------------------------------------------------------

// At most this many workers a run (the process's cap on a run's threads,
// the calling one among them); more CPUs than this are left to others. Each
// is a slot of a turn order (88 bytes). Not measured beyond 15 CPUs, the
// largest machine here, where the sieve still gained from the 15th.
// Measure, on a machine of more CPUs: `bench/run.py --only generation`.
constexpr std::uint32_t MAX_WORKERS = 64;

// Rounds a worker spins for its turn before it sleeps, each a load and a
// CPU pause (27 ns on the 15-CPU EPYC measured): 4096, about 110 us, longer
// than a sleeping thread takes to wake. The whole listing to /dev/null
// (`zerka -p 2 4100000000 t.o8`) on 8 workers, 5 runs each on a machine
// shared with other work: 0.15 to 0.18 s with no spin, 0.12 with 300
// rounds, 0.07 to 0.09 with 1000, 0.05 with 3000 and 10000; 32768 rounds
// (0.9 ms) cost up to 10 s of CPU where other work held some CPUs. A pipe's
// listing has one worker and never waits. Measure: `bench/versus.py A B --
// -p 2 4100000000 t.o8`, idle and beside busy loops on some CPUs
// (`bench/run.py --only 'vs 1 CPU'` shows the CPU time).
constexpr std::uint32_t TURN_SPIN_ROUNDS = 1u << 12;

// ---- Standard output -----------------------------------------------------

// The output is written once it holds this much: 256 KiB, large enough that
// the cost of a write call vanishes beside the formatting of its text.
// Measure: `bench/versus.py A B -- -p 2 4100000000 t.o8`.
constexpr std::uint32_t OUTPUT_FLUSH_BYTES = 1u << 18;

// Room in the output past the flush size, for the one text that reaches it:
// 64 KiB, more than any line but a message that holds an argument; such a
// message is written from the start of an emptied buffer instead. A bound,
// not a speed: nothing to measure.
constexpr std::uint32_t PRINT_ROOM_BYTES = 1u << 16;

// Bytes per write request to a pipe, whether or not it could be enlarged: 1
// MiB, so that a text of up to OUTPUT_FLUSH_BYTES goes in one request. The
// listing piped to cat on 15 CPUs with the one paced worker, 15 interleaved
// runs: 1 MiB requests 0.80x the wall time of 64 KiB ones (0.228 s against
// 0.291 s), 0.93x the CPU time. Measure: `bench/versus.py --pipe A B -- -p
// 2 1000000000 t.o8`.
constexpr std::uint32_t PIPE_WRITE_BYTES = 1u << 20;

}  // namespace zerka::internal
