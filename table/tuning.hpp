// SPDX-License-Identifier: BSD-2-Clause
// The tunables of the table files, which both modes and the library read
// and write by the same rules. "Measure" is as process/tuning.hpp says:
// bench/versus.py A B -- <zerka's arguments>, A the build with the one
// value changed, B the release build.
#pragma once

#include <cstdint>

namespace zerka::internal {

// Table words read at once from a file whose size cannot be trusted (a
// pipe, a device, a file of /proc), before more is reserved: 64 Ki words,
// 256 KiB, the listing's one static window and the library's open's own. A
// range within it costs one read and no reservation; a longer one pays a
// reservation and a copy of the window. Measure: `bench/versus.py A B -- -p
// 2 1000000 /dev/stdin <t.o8` for short ranges, `-p 2 4100000000 /dev/stdin
// <t.o8` for the whole table.
constexpr std::uint32_t WINDOW_WORDS = 1u << 16;

// Tables of this many bytes and more have their disk space reserved before
// they are written, where the file is shorter: 32 MiB. A new table on ext4,
// medians of 21 to 31 interleaved runs, reserved against not: LIMIT (256
// MB) 0.070 s against 0.086 s, 10^9 (62.5 MB) 0.023 s against 0.026 s,
// 5*10^8 (31 MB) 0.017 s against 0.018 s; 2.5*10^8 (15.6 MB) and below
// within the noise. Measure: `bench/versus.py --new A B -- <max> n.o8` for
// each max.
constexpr std::uint64_t RESERVE_TABLE_BYTES = std::uint64_t{1} << 25;

}  // namespace zerka::internal
