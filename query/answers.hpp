// SPDX-License-Identifier: BSD-2-Clause
// zerka-query's answers: each question asked of a handle that holds the
// words it needs, a file's range or the table sieved in memory, and the
// lines of what the table cannot answer.
#pragma once

#include "query/command_line.hpp"

namespace zerka::internal::query {

// Answers the question read, into the output; a table that cannot be read
// or cannot answer ends the run with its line and status.
void answer(const command& asked);

}  // namespace zerka::internal::query
