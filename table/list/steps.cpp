// SPDX-License-Identifier: BSD-2-Clause
// The listing's loops compiled for the baseline of the target, and the
// number-by-number writer that every version falls back on.
#include "table/list/versions.hpp"

namespace zerka::internal {

// Writes numbers as text lines, reusing the cached high-part text in `s`; put_plain_words_inline
// comes here when a step's 128 numbers run past that part's end. Input must ascend, since only
// `end` is tested, not `start`. The portable functions below instantiate the shared inline loops.
char* put_plain_numbers(listing_state& s, char* out, const std::uint32_t* numbers,
                        std::uint32_t count)
{
    high_part_text high_part = s.high_part;
    for (std::uint32_t j = 0; j < count; ++j) {
        const std::uint32_t n = numbers[j];
        if (n < 10000) {
            out = put_small(0, out, n);
            continue;
        }
        if (n >= high_part.end)
            high_part = text_of_high_part(n);
        // Eight bytes are stored but only digit_count kept; the next store overwrites the rest, so
        // `out` needs slack.
        std::memcpy(out, &high_part.digits, 8);
        out += high_part.digit_count;
        // With `start` 120000, 123456 looks up row 3456 and adds "3456\n", five bytes kept.
        std::memcpy(out, DIGITS.text[n - high_part.start], 8);
        out += 5;
    }
    s.high_part = high_part;
    return out;
}

std::uint32_t gather_words_portable(const std::uint32_t* words, std::int32_t first,
                                    std::int32_t count, std::uint32_t first_mask,
                                    std::uint32_t last_mask, std::uint32_t* numbers)
{
    return gather_words_inline<trailing_zeros_portable>(words, first, count, first_mask, last_mask,
                                                        numbers);
}

char* put_plain_words_portable(const std::uint32_t* words, std::int32_t first, std::int32_t count,
                               std::uint32_t first_mask, std::uint32_t last_mask,
                               listing_state& state, char* out)
{
    // An exhausted step yields 63, so lookups stay within low_first + 126.
    return put_plain_words_inline<trailing_zeros_portable>(words, first, count, first_mask,
                                                           last_mask, state, out);
}

std::uint32_t count_words_portable(const std::uint32_t* words, std::int32_t count,
                                   std::uint32_t first_mask, std::uint32_t last_mask)
{
    // Counting needs no bit positions, hence no trailing-zeros parameter.
    return count_words_inline(words, count, first_mask, last_mask);
}

}  // namespace zerka::internal
