// SPDX-License-Identifier: BSD-2-Clause
// Printing mode: lists the primes of a range from a table file.
#pragma once

#include <cstdint>

namespace zerka::internal {

// Loads the part of the table file `path` that covers `max`, checks it, and
// prints the primes from `min` to `max` between a header and a closing line:
// one per line when `cols` is 0, otherwise in rows of 11-character fields
// broken before a number once a row holds `cols` numbers. Ends the process
// on a file that cannot be opened or read (2), holds no whole word (3) or is
// not a prime table (4). A file that ends early cuts the range back.
void print_table_range(std::uint32_t min, std::uint32_t max, const char* path, std::int32_t cols);

}  // namespace zerka::internal
