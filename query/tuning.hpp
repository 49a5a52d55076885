// SPDX-License-Identifier: BSD-2-Clause
// zerka-query's tunables: the parts and texts of its long answers, its
// output's buffer, the ranges of a file that a question opens, and the
// walks beyond a table. Each with its reason and how it was measured.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zerka::internal::query {

// Table words of a part of a long answer: 16 Ki (1 Mi numbers, about
// 50,000 primes near 4 * 10^9 and 550 KB of their text). `primes 2
// 4100000000 >/dev/null` on 15 CPUs of a busy machine, the table cached,
// medians of 7 to 9 runs: while each part waited for its turn to write, a
// sleeping worker's wake-up in every part's way, 16 Ki 0.84 s, 64 Ki
// 0.17 s, 128 Ki 0.13 s; since the finished parts go out by whoever
// finishes, 4 Ki 0.25 s, 8 Ki 0.11 s, 16 Ki 0.07 to 0.10 s, 64 Ki 0.09 s
// (zerka -p 2 4100000000 0.06 to 0.13 s in the same runs).
constexpr std::uint32_t PART_WORDS = 1u << 14;

// Bytes of each of a worker's two texts: a part's of the true primes, with
// room.
constexpr std::size_t TEXT_BYTES = std::size_t{1} << 20;

// The numbers a worker walks at a time: 16 KiB, which stay in the L1
// while they are formatted. They lie in the worker's memory, not on its
// stack: a run under `ulimit -s` of 40 KiB has no room there for them.
constexpr std::size_t WALK_NUMBERS = 4096;

// The most workers of a long answer: the walks and the formatting pay on
// every CPU, the writes go one at a time.
constexpr unsigned MAX_ANSWER_WORKERS = 16;

// The numbers a long answer beyond the table walks at a time: each walk
// sieves anew from its start over the CPUs (near 10^18, some 40 ms for the
// sieving primes alone, whatever it then walks), so a walk takes 2^20 of
// them (8 MiB), which `primes 1e18 1.0001e18` then walks in 3.
constexpr std::size_t BEYOND_TABLE_NUMBERS = std::size_t{1} << 20;

// The output is written once it holds this much: 1 MiB, a request in
// which the call's cost vanishes beside the formatting of its text, and
// which an enlarged pipe takes whole. (The long answers write each part's
// text as one request of their own: listing.cpp.)
constexpr std::size_t FLUSH_BYTES = std::size_t{1} << 20;

// Room past the flush size for what one step appends: a slice of
// ascending numbers, or a line of any answer.
constexpr std::size_t ROOM_BYTES = std::size_t{1} << 16;

// The largest gap between consecutive primes below 4,100,000,000: 336,
// after 3,842,610,773 (the next record, 354, follows 4,302,407,359). A
// next or previous prime of a true table lies that close to any N; where a
// table's bits are not the primes', the range grows GAP_GROWTH times at a
// time until it finds one or reaches the table's end.
constexpr std::uint32_t PRIME_GAP = 336;
constexpr std::uint64_t GAP_GROWTH = 16;

}  // namespace zerka::internal::query
