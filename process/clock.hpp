// SPDX-License-Identifier: BSD-2-Clause
// The millisecond counter that times the sieve.
#pragma once

#include <cstdint>

namespace zerka::internal {

// The system's 32-bit millisecond counter; wraps, so only differences of
// readings (modulo 2^32) mean anything. Ends the process with STATUS_CLOCK
// when the counter cannot be read.
std::uint32_t ms_count();

// The same in two steps, for a reading taken where the run cannot end: the
// counter into `ms` and the platform's return code (0: read); then, for a
// code that is not 0, the counter's failure reported and the process ended.
std::uint32_t read_ms_count(std::uint32_t& ms);
[[noreturn]] void end_by_counter_failure(std::uint32_t code);

}  // namespace zerka::internal
