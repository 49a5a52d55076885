// The table reader and range printer.
//
// A regular file's extent is its size, so only word 0 and the words of the
// range are read; anything else (a pipe, a device) gets the one read of the
// whole prefix. Either way the outcome is that of reading the prefix.
// The numbers of set bits are gathered a byte at a time from a table of bit
// positions, then formatted from a table of digits into a large buffer.
#include "table/range_printer.hpp"

#include "cli/process.hpp"
#include "table/bitmap.hpp"
#include "table/table_file.hpp"
#include "table/tuning.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <emmintrin.h>

namespace {

// ---- Reading -----------------------------------------------------------

// Reads bytes [offset, offset + size) of a regular file into the bitmap at
// the same offset, until done or the end of the file; returns the bytes read.
std::uint32_t read_span(int fd, const char* path, std::uint32_t offset, std::uint32_t size)
{
    auto* at = reinterpret_cast<unsigned char*>(bitmap) + offset;
    std::uint32_t done = 0;
    while (done < size) {
        const ssize_t got = pread(fd, at + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0)
            fatal_io("read", path);
        if (got == 0)
            break;
        done += static_cast<std::uint32_t>(got);
    }
    return done;
}

// Loads what the single read of `request` bytes would give and returns its
// count; for a regular file only word 0 and the words from `first_word` on.
// A file that ends sooner than its size said (cut meanwhile) ends there.
std::int32_t load_table(int fd, const char* path, std::int32_t request, std::int32_t first_word)
{
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        advise_huge_pages();
        const ssize_t count = read(fd, bitmap, static_cast<std::size_t>(request));
        if (count < 0)
            fatal_io("read", path);
        return static_cast<std::int32_t>(count);
    }
    const std::int32_t size =
        st.st_size < request ? static_cast<std::int32_t>(st.st_size) : request;
    const std::uint32_t head = size < 4 ? static_cast<std::uint32_t>(size) : 4u;
    const std::uint32_t got_head = read_span(fd, path, 0, head);
    if (got_head < head)
        return static_cast<std::int32_t>(got_head);
    const std::int32_t end = size / 4 * 4;
    const std::int32_t from = 4 * first_word > 4 ? 4 * first_word : 4;
    if (end <= from)
        return size;
    if (end - from > (1 << 24))
        advise_huge_pages();
    const std::uint32_t wanted = static_cast<std::uint32_t>(end - from);
    const std::uint32_t got = read_span(fd, path, static_cast<std::uint32_t>(from), wanted);
    return got < wanted ? from + static_cast<std::int32_t>(got) : size;
}

// ---- Formatting --------------------------------------------------------

// Each number is written as its high part, n / 10^4 (at most 410,000, kept
// as text while the numbers stay in its block of 10^4), and four low digits
// from a table. Every store is 8 bytes wide; the buffer's slack takes the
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

// Numbers gathered from the bitmap, then formatted together.
constexpr std::uint32_t BATCH = 1024;
std::uint32_t batch[BATCH + 32];

// A batch holds fewer than BATCH + 32 numbers (a word adds at most 32), each
// at most 12 bytes with its row break, plus one 8-byte store's overrun.
constexpr std::uint32_t OUT_SLACK = 12 * (BATCH + 32) + 8;
char out_buffer[OUTPUT_BUFFER_BYTES + OUT_SLACK];
std::uint32_t out_used = 0;

void flush_numbers()
{
    write_standard_output(out_buffer, out_used);
    out_used = 0;
}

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

void put_batch(number_writer& w, std::uint32_t count)
{
    char* const out = out_buffer + out_used;
    char* const end = w.cols != 0 ? put_numbers<true>(w, out, batch, count)
                                  : put_numbers<false>(w, out, batch, count);
    out_used = static_cast<std::uint32_t>(end - out_buffer);
    if (out_used >= OUTPUT_BUFFER_BYTES)
        flush_numbers();
}

// For each byte value: how many bits are set, and their bit numbers in
// ascending order, one byte each (unused places 0).
struct byte_bits_table {
    std::uint8_t count[256];
    std::uint8_t bit[256][8];
};

constexpr byte_bits_table make_byte_bits_table()
{
    byte_bits_table t{};
    for (int v = 0; v < 256; ++v)
        for (int b = 0; b < 8; ++b)
            if ((v >> b) & 1)
                t.bit[v][t.count[v]++] = static_cast<std::uint8_t>(b);
    return t;
}
constexpr byte_bits_table BYTE_BITS = make_byte_bits_table();

// Appends the numbers of the set bits of byte `value`, whose bit 0 stands
// for `base`, at batch[at]. Four numbers are stored without a test (the
// batch has room), four more only when the byte holds more; the places
// past the count are overwritten later or never read.
inline std::uint32_t gather_byte(std::uint32_t at, std::uint32_t value, std::uint32_t base)
{
    const __m128i bases = _mm_set1_epi32(static_cast<int>(base));
    const __m128i zero = _mm_setzero_si128();
    std::uint32_t low = 0;
    std::memcpy(&low, BYTE_BITS.bit[value], 4);
    __m128i bits =
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(low)), zero), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(batch + at),
                     _mm_add_epi32(bases, _mm_slli_epi32(bits, 1)));
    const std::uint32_t count = BYTE_BITS.count[value];
    if (count > 4) {
        std::uint32_t high = 0;
        std::memcpy(&high, BYTE_BITS.bit[value] + 4, 4);
        bits = _mm_unpacklo_epi16(
            _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(high)), zero), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(batch + at + 4),
                         _mm_add_epi32(bases, _mm_slli_epi32(bits, 1)));
    }
    return at + count;
}

// Gathers the numbers of the set bits of words first ... last, with
// `first_mask` and `last_mask` applied to the end words, and formats them a
// batch at a time.
void list_words(number_writer& w, std::int32_t first, std::int32_t last, std::uint32_t first_mask,
                std::uint32_t last_mask)
{
    std::uint32_t gathered = 0;
    for (std::int32_t i = first; i <= last; ++i) {
        std::uint32_t bits = bitmap[i];
        if (i == first)
            bits &= first_mask;
        if (i == last)
            bits &= last_mask;
        const std::uint32_t base = number_at(i, 0);
        gathered = gather_byte(gathered, bits & 0xFF, base);
        gathered = gather_byte(gathered, (bits >> 8) & 0xFF, base + 16);
        gathered = gather_byte(gathered, (bits >> 16) & 0xFF, base + 32);
        gathered = gather_byte(gathered, bits >> 24, base + 48);
        if (gathered >= BATCH) {
            put_batch(w, gathered);
            gathered = 0;
        }
    }
    put_batch(w, gathered);
}

}  // namespace

void print_table_range(std::uint32_t min, std::uint32_t max, const char* path, std::int32_t cols)
{
    std::int32_t last = word_of(max);
    std::uint32_t upper = max;
    const std::int32_t request = 4 * last + 4;

    const int fd = open_table_for_reading(path);
    const std::int32_t count = load_table(fd, path, request, word_of(min));
    if (count >= 4 && bitmap[0] != TABLE_SIGNATURE) {
        std::printf("FATAL: '%s' is not a prime table.\n", path);
        end_process(STATUS_NOT_TABLE);
    }
    if (count < request) {
        const std::int32_t words = count / 4;
        if (words == 0) {
            std::printf("FATAL: '%s' is too short.\n", path);
            end_process(STATUS_TOO_SHORT);
        }
        last = words - 1;
        upper = number_at(last, 31) + 1;
        std::printf("'%s' contains only the primes until %u\n", path, upper);
        if (min > upper)
            return;
    }

    std::printf("prime numbers from %u to %u\n", min, upper);
    number_writer writer;
    writer.cols = cols;
    if (min <= 2) {
        // 2 has no bit; it is printed first, with no break before it.
        out_used = static_cast<std::uint32_t>(put_small(cols, out_buffer, 2) - out_buffer);
        writer.column = 1;
    }
    const std::int32_t first = word_of(min);
    const std::uint32_t first_start = number_at(first, 0) - 1;  // 64 * first
    const std::uint32_t last_start = number_at(last, 0) - 1;
    // Bits below min (2k + 1 < min - 64i) and above upper are left out.
    const std::uint32_t first_mask = 0xFFFFFFFFu << ((min - first_start) >> 1);
    const std::uint32_t last_mask =
        upper - last_start >= 63 ? 0xFFFFFFFFu : (1u << ((upper - last_start + 1) >> 1)) - 1u;
    if (first <= last)
        list_words(writer, first, last, first_mask, last_mask);
    flush_numbers();
    std::printf("%send\n", cols != 0 ? "\n" : "");
}
