// The listing: a batch of words at a time, written one number per line
// straight from the bits, or gathered and then formatted in columns.
#include "table/listing.hpp"

#include "cli/process.hpp"
#include "table/bitmap.hpp"
#include "table/listing_steps.hpp"
#include "table/tuning.hpp"

#include <cstring>

// Once per block of 10^4 numbers: kept out of the loops that call it.
__attribute__((noinline)) block_text text_of_block(std::uint32_t n)
{
    block_text t;
    const std::uint32_t high = n / 10000;
    t.base = high * 10000;
    t.end = t.base + 10000;
    char digits[8];
    std::uint32_t length = 0;
    for (std::uint32_t b = high; b != 0; b /= 10)
        digits[length++] = static_cast<char>('0' + b % 10);
    char plain[8] = {};
    char field[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    for (std::uint32_t k = 0; k < length; ++k) {
        plain[k] = digits[length - 1 - k];
        field[6 - k] = digits[k];
    }
    std::memcpy(&t.plain, plain, 8);
    std::memcpy(&t.field, field, 8);
    t.plain_length = length;
    return t;
}

namespace {

// Numbers below 10^4 have no high part and no leading zeros.
char* put_small(std::int32_t cols, char* out, std::uint32_t n)
{
    const char* digits = DIGITS.text[n];
    const std::uint32_t skip = n >= 1000 ? 0 : n >= 100 ? 1 : n >= 10 ? 2 : 3;
    if (cols == 0) {
        std::memcpy(out, digits + skip, 5 - skip);
        return out + 5 - skip;
    }
    // " %10u": eleven places, the digits in the last 4 - skip of them.
    std::memset(out, ' ', 11);
    std::memcpy(out + 7 + skip, digits + skip, 4 - skip);
    return out + 11;
}

listing_state state;

// The numbers of one batch of words, gathered, then formatted in columns.
std::uint32_t batch[gather_room(BATCH_WORDS)];

// A batch's text: one number per line, or in columns at most 12 bytes a
// number with its row break, and one 8-byte store's overrun.
static_assert(plain_room(BATCH_WORDS) <= OUTPUT_SPACE_BYTES, "a batch fits the output space");
static_assert(12 * 32 * BATCH_WORDS + 8 <= OUTPUT_SPACE_BYTES, "a batch fits the output space");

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

// " %10u" of a number of 10^4 or more at out: the block's field, then the
// four low digits over its last place.
inline void put_field(char* out, const block_text& block, std::uint32_t n)
{
    std::memcpy(out, &block.field, 8);
    std::memcpy(out + 7, DIGITS.text[n - block.base], 4);
}

// The fields of numbers[0 .. n), all in `block`, side by side from out,
// four at a time at constant places.
char* put_fields(char* out, const block_text& block, const std::uint32_t* numbers, std::uint32_t n)
{
    std::uint32_t t = 0;
    for (; t + 4 <= n; t += 4, out += 44)
        for (std::size_t k = 0; k < 4; ++k)
            put_field(out + 11 * k, block, numbers[t + k]);
    for (; t < n; ++t, out += 11)
        put_field(out, block, numbers[t]);
    return out;
}

// Formats ascending numbers[0 .. count) as " %10u" with the row breaks, a
// row's numbers at a time; only a row that reaches the next block tests each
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
    block_text block = s.block;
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
        if (row[take - 1] < block.end) {
            out = put_fields(out, block, row, take);
        } else {
            for (std::uint32_t t = 0; t < take; ++t, out += 11) {
                if (row[t] >= block.end)
                    block = text_of_block(row[t]);
                put_field(out, block, row[t]);
            }
        }
        column += static_cast<std::int32_t>(take);
        j += take;
    }
    s.block = block;
    s.column = column;
    return out;
}

using words_gatherer = std::uint32_t (*)(const std::uint32_t*, std::int32_t, std::int32_t,
                                         std::uint32_t, std::uint32_t, std::uint32_t*);
using plain_writer = char* (*)(const std::uint32_t*, std::int32_t, std::int32_t, std::uint32_t,
                               std::uint32_t, listing_state&, char*);

bool bmi_listing()
{
#if defined(ZERKA_HAVE_BMI_LISTING)
    __builtin_cpu_init();
    return __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
#else
    return false;
#endif
}

const bool use_bmi = bmi_listing();
#if defined(ZERKA_HAVE_BMI_LISTING)
const words_gatherer gather_words = use_bmi ? &gather_words_bmi : &gather_words_portable;
const plain_writer put_plain_words = use_bmi ? &put_plain_words_bmi : &put_plain_words_portable;
#else
const words_gatherer gather_words = &gather_words_portable;
const plain_writer put_plain_words = &put_plain_words_portable;
#endif

}  // namespace

char* put_plain_numbers(listing_state& s, char* out, const std::uint32_t* numbers,
                        std::uint32_t count)
{
    block_text block = s.block;
    for (std::uint32_t j = 0; j < count; ++j) {
        const std::uint32_t n = numbers[j];
        if (n < 10000) {
            out = put_small(0, out, n);
            continue;
        }
        if (n >= block.end)
            block = text_of_block(n);
        std::memcpy(out, &block.plain, 8);
        out += block.plain_length;
        std::memcpy(out, DIGITS.text[n - block.base], 8);
        out += 5;
    }
    s.block = block;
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
    return put_plain_words_inline<trailing_zeros_portable>(words, first, count, first_mask,
                                                           last_mask, state, out);
}

void begin_listing(std::int32_t cols, bool two)
{
    state = listing_state{};
    state.cols = cols;
    if (two) {
        output_commit(put_small(cols, output_space(), 2));
        state.column = 1;
    }
}

void list_words(const std::uint32_t* words, std::int32_t first, std::int32_t count,
                std::uint32_t first_mask, std::uint32_t last_mask)
{
    constexpr auto most = static_cast<std::int32_t>(BATCH_WORDS);
    for (std::int32_t at = 0; at < count; at += most) {
        const std::int32_t n = count - at < most ? count - at : most;
        const std::uint32_t first_here = at == 0 ? first_mask : 0xFFFFFFFFu;
        const std::uint32_t last_here = at + n == count ? last_mask : 0xFFFFFFFFu;
        char* const out = output_space();
        if (state.cols == 0) {
            output_commit(
                put_plain_words(words + at, first + at, n, first_here, last_here, state, out));
        } else {
            const std::uint32_t gathered =
                gather_words(words + at, first + at, n, first_here, last_here, batch);
            output_commit(put_columns(state, out, batch, gathered));
        }
    }
}
