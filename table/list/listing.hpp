// SPDX-License-Identifier: BSD-2-Clause
// The listing: the numbers of set bits, formatted as "%u\n" each, or as
// " %10u" fields in rows of a column count, a batch of table words at a
// time, into text memory of the caller's.
#pragma once

#include "table/list/steps.hpp"
#include "table/list/tuning.hpp"

#include <cstdint>

namespace zerka::internal {

// The most text that one batch may write: one number per line, or in
// columns at most 12 bytes a number with its row break, and one 8-byte
// store's overrun.
constexpr std::uint32_t BATCH_TEXT_BYTES = plain_room(BATCH_WORDS) > 12 * 32 * BATCH_WORDS + 8
                                               ? plain_room(BATCH_WORDS)
                                               : 12 * 32 * BATCH_WORDS + 8;

// Places for the numbers of one batch, gathered on their way to columns.
constexpr std::uint32_t BATCH_NUMBERS = gather_room(BATCH_WORDS);

// The state of a listing at the start of a part of it, with `cols` (0: one
// number per line; otherwise a row is broken before a number once it holds
// `cols` numbers, so a negative count breaks before every number) and
// `column`, the numbers already on the row the part starts on.
listing_state start_listing(std::int32_t cols, std::int32_t column);

// Writes at out the number 2, which has no bit and comes first, with no
// break before it, and returns the end.
char* put_two(listing_state& state, char* out);

// Writes at out, in ascending order, the numbers of the set bits of the
// `count` words from `words` (host order, count at most BATCH_WORDS), which
// are table words first ... first + count - 1 (word i stands for 64i ...
// 64i + 63), with `first_mask` applied to the first and `last_mask` to the
// last, and returns the end. out has BATCH_TEXT_BYTES; `numbers` has
// BATCH_NUMBERS places.
char* list_batch(listing_state& state, char* out, const std::uint32_t* words, std::int32_t first,
                 std::int32_t count, std::uint32_t first_mask, std::uint32_t last_mask,
                 std::uint32_t* numbers);

// The numbers that those words hold.
std::uint32_t count_numbers(const std::uint32_t* words, std::int32_t count,
                            std::uint32_t first_mask, std::uint32_t last_mask);

}  // namespace zerka::internal
