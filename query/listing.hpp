// SPDX-License-Identifier: BSD-2-Clause
// zerka-query's long answers: the primes of a range, or the first members
// of its k-tuplets, walked and formatted a part at a time by workers over
// the CPUs and written in the parts' order; past the table, walked by the
// library over the CPUs a large buffer at a time.
#pragma once

#include "lib/zerka.h"

#include <cstdint>

namespace zerka::internal::query {

// Lists the primes (k = 1) or the first members of the k-tuplets of [min,
// max], min <= max, one a line, into standard output: from the table's
// bits within its cover, by the library's walks beyond it (a null table:
// all of them). A failed write ends the run as every failed write does.
void list_numbers(const zerka_table* table, int k, std::uint64_t min, std::uint64_t max);

}  // namespace zerka::internal::query
