// SPDX-License-Identifier: BSD-2-Clause
// Generation mode: sieves the numbers up to the end of the block that holds
// `max` and writes the table file.
#pragma once

#include <cstdint>

namespace zerka::internal {

// Times the sieve, prints "<ms> msec", then writes the table words
// 0 ... word_of(max) to `path`. Ends the process on any failure.
void generate_table(std::uint32_t max, const char* path);

}  // namespace zerka::internal
