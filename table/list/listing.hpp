// The listing: the numbers of set bits, formatted into the output as
// "%u\n" each, or as " %10u" fields in rows of a column count.
#pragma once

#include <cstdint>

// Starts a listing with `cols` (0: one number per line; otherwise a row is
// broken before a number once it holds `cols` numbers, so a negative count
// breaks before every number). With `two`, the number 2, which has no bit,
// comes first with no break before it.
void begin_listing(std::int32_t cols, bool two);

// Lists, in ascending order, the numbers of the set bits of the `count`
// words from `words` (host order), which are table words first ...
// first + count - 1 (word i stands for 64i ... 64i + 63), with `first_mask`
// applied to the first and `last_mask` to the last. May be called again for
// words further on.
void list_words(const std::uint32_t* words, std::int32_t first, std::int32_t count,
                std::uint32_t first_mask, std::uint32_t last_mask);
