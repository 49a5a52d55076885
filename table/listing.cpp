// The listing. The numbers of set bits are gathered a byte at a time from a
// table of bit positions, then formatted from a table of digits straight
// into the output buffer.
#include "table/listing.hpp"

#include "cli/process.hpp"
#include "table/bitmap.hpp"

#if defined(__SSE2__)
#include "table/gather_sse2.hpp"
#else
#include "table/gather.hpp"
#endif

#include <cstring>

namespace {

inline std::uint32_t gather_byte(std::uint32_t* numbers, std::uint32_t at, std::uint32_t value,
                                 std::uint32_t base)
{
#if defined(__SSE2__)
    return gather_byte_sse2(numbers, at, value, base);
#else
    return gather_byte_plain(numbers, at, value, base);
#endif
}

// Each number is written as its high part, n / 10^4 (at most 410,000, kept
// as text while the numbers stay in its block of 10^4), and four low digits
// from a table. Every store is 8 bytes wide; the output space takes the
// bytes a store writes past a number's end.

// "dddd\n" for 0 ... 9999, padded to 8 bytes.
struct digit_table {
    char text[10000][8];
};

constexpr digit_table make_digit_table()
{
    digit_table t{};
    for (int n = 0; n < 10000; ++n) {
        t.text[n][0] = static_cast<char>('0' + n / 1000);
        t.text[n][1] = static_cast<char>('0' + n / 100 % 10);
        t.text[n][2] = static_cast<char>('0' + n / 10 % 10);
        t.text[n][3] = static_cast<char>('0' + n % 10);
        t.text[n][4] = '\n';
    }
    return t;
}
constexpr digit_table DIGITS = make_digit_table();

// Numbers gathered from the words, then formatted together. A word adds at
// most 32 and each byte's gather stores 8 places.
constexpr std::uint32_t BATCH = 1024;
std::uint32_t batch[BATCH + 32 + 8];

// A batch's text: each number at most 12 bytes with its row break, and one
// 8-byte store's overrun.
static_assert(12 * (BATCH + 32) + 8 <= OUTPUT_SPACE_BYTES, "a batch fits the output space");

// The text of one block of 10^4 numbers.
struct block_text {
    std::uint32_t base = 0;   // 10^4 times the high part
    std::uint32_t end = 0;    // where the next block starts
    std::uint64_t plain = 0;  // the high part's digits, as 8 bytes
    std::uint32_t plain_length = 0;
    std::uint64_t field = 0;  // " " and the high part right-aligned in six
};

struct number_writer {
    block_text block;
    std::int32_t cols = 0;
    std::int32_t column = 0;  // numbers on the current row
};

number_writer writer;

block_text text_of_block(std::uint32_t n)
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

// Formats ascending numbers[0 .. count) with "%u\n", or with COLUMNS as
// " %10u" with the row breaks. The state lives in locals while the loop
// runs, since every byte stored could alias a member.
template <bool COLUMNS>
char* put_numbers(number_writer& w, char* out, const std::uint32_t* numbers, std::uint32_t count)
{
    const std::int32_t cols = w.cols;
    std::int32_t column = w.column;
    std::uint32_t j = 0;
    for (; j < count && numbers[j] < 10000; ++j) {
        if (COLUMNS)
            out = break_row(out, cols, column);
        out = put_small(cols, out, numbers[j]);
    }
    block_text block = w.block;
    for (; j < count; ++j) {
        const std::uint32_t n = numbers[j];
        if (COLUMNS)
            out = break_row(out, cols, column);
        if (n >= block.end)
            block = text_of_block(n);
        const std::uint32_t low = n - block.base;
        if (COLUMNS) {
            std::memcpy(out, &block.field, 8);
            std::memcpy(out + 7, DIGITS.text[low], 4);
            out += 11;
        } else {
            std::memcpy(out, &block.plain, 8);
            out += block.plain_length;
            std::memcpy(out, DIGITS.text[low], 8);
            out += 5;
        }
    }
    w.block = block;
    w.column = column;
    return out;
}

void put_batch(std::uint32_t count)
{
    char* const out = output_space();
    output_commit(writer.cols != 0 ? put_numbers<true>(writer, out, batch, count)
                                   : put_numbers<false>(writer, out, batch, count));
}

}  // namespace

void begin_listing(std::int32_t cols, bool two)
{
    writer = number_writer{};
    writer.cols = cols;
    if (two) {
        output_commit(put_small(cols, output_space(), 2));
        writer.column = 1;
    }
}

void list_words(const std::uint32_t* words, std::int32_t first, std::int32_t count,
                std::uint32_t first_mask, std::uint32_t last_mask)
{
    std::uint32_t gathered = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t bits = words[i];
        if (i == 0)
            bits &= first_mask;
        if (i == count - 1)
            bits &= last_mask;
        const std::uint32_t base = number_at(first + i, 0);
        gathered = gather_byte(batch, gathered, bits & 0xFF, base);
        gathered = gather_byte(batch, gathered, (bits >> 8) & 0xFF, base + 16);
        gathered = gather_byte(batch, gathered, (bits >> 16) & 0xFF, base + 32);
        gathered = gather_byte(batch, gathered, bits >> 24, base + 48);
        if (gathered >= BATCH) {
            put_batch(gathered);
            gathered = 0;
        }
    }
    put_batch(gathered);
}
