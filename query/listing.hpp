// SPDX-License-Identifier: BSD-2-Clause
// zerka-query's long answers: the primes of a range, or the first members
// of its k-tuplets, walked and formatted a part at a time by workers over
// the CPUs and written in the parts' order.
#pragma once

#include "lib/zerka.h"

#include <cstdint>

namespace zerka::internal::query {

// Lists the primes (k = 1) or the first members of the k-tuplets of [min,
// max], min <= max <= zerka_covers(table), one a line, into standard
// output. A failed write ends the run as every failed write does.
void list_numbers(const zerka_table* table, int k, std::uint32_t min, std::uint32_t max);

}  // namespace zerka::internal::query
