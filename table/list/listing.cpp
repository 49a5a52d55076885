// SPDX-License-Identifier: BSD-2-Clause
// The listing: a batch of words at a time, written one number per line
// straight from the bits, or gathered and then formatted in columns.
#include "table/list/listing.hpp"

#include "table/list/versions.hpp"

#include <cstring>

namespace zerka::internal {

namespace {

// The break before a number once a row holds `cols` (any negative count
// breaks before every number).
inline char* break_row(char* out, std::int32_t cols, std::int32_t& column)
{
    if (column >= cols) {
        *out++ = '\n';
        column = 0;
    }
    ++column;
    return out;
}

// " %10u" of a number of 10^4 or more at out: its high part's field, then the
// four low digits over its last place.
inline void put_field(char* out, const high_part_text& high_part, std::uint32_t n)
{
    std::memcpy(out, &high_part.field, 8);
    std::memcpy(out + 7, DIGITS.text[n - high_part.start], 4);
}

// The fields of numbers[0 .. n), all in `high_part`, side by side from out,
// four at a time at constant places.
char* put_fields(char* out, const high_part_text& high_part, const std::uint32_t* numbers,
                 std::uint32_t n)
{
    std::uint32_t t = 0;
    for (; t + 4 <= n; t += 4, out += 44)
        for (std::size_t k = 0; k < 4; ++k)
            put_field(out + 11 * k, high_part, numbers[t + k]);
    for (; t < n; ++t, out += 11)
        put_field(out, high_part, numbers[t]);
    return out;
}

// Formats ascending numbers[0 .. count) as " %10u" with the row breaks, a
// row's numbers at a time; only a row that reaches the next high part tests each
// number for it. The state lives in locals while the loop runs, since every
// byte stored could alias a member.
char* put_columns(listing_state& s, char* out, const std::uint32_t* numbers, std::uint32_t count)
{
    const std::int32_t cols = s.cols;
    std::int32_t column = s.column;
    std::uint32_t j = 0;
    for (; j < count && numbers[j] < 10000; ++j) {
        out = break_row(out, cols, column);
        out = put_small(cols, out, numbers[j]);
    }
    high_part_text high_part = s.high_part;
    while (j < count) {
        if (column >= cols) {
            *out++ = '\n';
            column = 0;
        }
        // The numbers up to the next break: at least one, since a count
        // below 1 breaks before every number.
        const std::uint32_t room =
            cols - column > 1 ? static_cast<std::uint32_t>(cols - column) : 1;
        const std::uint32_t take = count - j < room ? count - j : room;
        const std::uint32_t* const row = numbers + j;
        if (row[take - 1] < high_part.end) {
            out = put_fields(out, high_part, row, take);
        } else {
            for (std::uint32_t t = 0; t < take; ++t, out += 11) {
                if (row[t] >= high_part.end)
                    high_part = text_of_high_part(row[t]);
                put_field(out, high_part, row[t]);
            }
        }
        column += static_cast<std::int32_t>(take);
        j += take;
    }
    s.high_part = high_part;
    s.column = column;
    return out;
}

// The loops that the listing uses: those of the first version that the
// processor runs, chosen on the first use.
const listing_loops& chosen_loops()
{
    static const listing_loops& loops = choose_version(LISTING_VERSIONS).loops;
    return loops;
}

}  // namespace

listing_state start_listing(std::int32_t cols, std::int32_t column)
{
    listing_state state;
    state.cols = cols;
    state.column = column;
    return state;
}

char* put_two(listing_state& state, char* out)
{
    state.column = 1;
    return put_small(state.cols, out, 2);
}

char* list_batch(listing_state& state, char* out, const std::uint32_t* words, std::int32_t first,
                 std::int32_t count, std::uint32_t first_mask, std::uint32_t last_mask,
                 std::uint32_t* numbers)
{
    if (state.cols == 0)
        return chosen_loops().put_plain_words(words, first, count, first_mask, last_mask, state,
                                              out);
    const std::uint32_t gathered =
        chosen_loops().gather_words(words, first, count, first_mask, last_mask, numbers);
    return put_columns(state, out, numbers, gathered);
}

std::uint32_t count_numbers(const std::uint32_t* words, std::int32_t count,
                            std::uint32_t first_mask, std::uint32_t last_mask)
{
    return chosen_loops().count_words(words, count, first_mask, last_mask);
}

}  // namespace zerka::internal
