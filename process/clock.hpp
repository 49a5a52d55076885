// SPDX-License-Identifier: BSD-2-Clause
// The millisecond counter that times the sieve.
#pragma once

#include <cstdint>

namespace zerka::internal {

// The system's 32-bit millisecond counter; wraps, so only differences of
// readings (modulo 2^32) mean anything. Ends the process with STATUS_CLOCK
// when the counter cannot be read.
std::uint32_t ms_count();

}  // namespace zerka::internal
