// SPDX-License-Identifier: BSD-2-Clause
// The listing of a range's words over the CPUs the process may run on: the
// range is cut into parts, each worker formats its parts into text of its
// own from a fresh state, and the texts go out in the order of the parts.
#pragma once

#include <cstdint>

namespace zerka::internal {

// Where the words of the range come from: the table file `fd`, read a part
// at a time, or, when `words` is not null, memory that holds the table
// from word 0.
struct table_source {
    int fd;
    const char* path;
    const std::uint32_t* words;
};

// Lists the numbers of the set bits of table words first ... last_word,
// with `first_mask` applied to the first and `last_mask` to the last, with
// `cols` as start_listing takes it, the number 2 first when `lists_two`. What the
// output holds is flushed first. A part that cannot be read, or that the
// file no longer holds, ends the listing after the parts before it: returns
// the read's error number (EIO for words no longer there), or 0.
int list_range(const table_source& source, std::int32_t first, std::int32_t last_word,
               std::uint32_t first_mask, std::uint32_t last_mask, std::int32_t cols,
               bool lists_two);

}  // namespace zerka::internal
