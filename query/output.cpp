// SPDX-License-Identifier: BSD-2-Clause
// zerka-query's output: one buffer, written to descriptor 1 once it holds
// FLUSH_BYTES, and the failures' lines on descriptor 2.
#include "query/output.hpp"

#include "lib/zerka.h"
#include "process/output.hpp"
#include "process/write_loop.hpp"
#include "query/tuning.hpp"

#include <array>
#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace zerka::internal::query {

namespace {

constexpr bool HOST_IS_LITTLE_ENDIAN = std::endian::native == std::endian::little;

// The numbers of a slice, whose text fits the room.
constexpr std::size_t SLICE_NUMBERS = (ROOM_BYTES - LINE_SLACK_BYTES) / LINE_BYTES;

char held_memory[FLUSH_BYTES + ROOM_BYTES];
lines held{held_memory, 0, sizeof held_memory, 0, 0, 0, 0};
bool written = false;  // a write was made: standard output is to be closed
bool readied = false;  // standard output was readied for long answers

// The four low digits of each number 0 ... 9999 and the line's end,
// "0000\n" to "9999\n", as the first bytes of a 64-bit word in memory's
// order: one load and one store a number. Their formatting of the primes
// near 4 * 10^9, one CPU: 1.0 ns a number, against 1.4 ns with the digits
// and the line's end stored apart.
constexpr std::array<std::uint64_t, 10000> LOW_LINES = [] {
    std::array<std::uint64_t, 10000> lines{};
    for (unsigned n = 0; n < 10000; ++n) {
        const char text[5] = {
            static_cast<char>('0' + n / 1000), static_cast<char>('0' + n / 100 % 10),
            static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10), '\n'};
        for (int i = 0; i < 5; ++i) {
            const auto byte = static_cast<std::uint64_t>(static_cast<unsigned char>(text[i]));
            lines[n] |= byte << (8 * (HOST_IS_LITTLE_ENDIAN ? i : 7 - i));
        }
    }
    return lines;
}();

// Writes a number's digits backwards from `end`; returns where they start.
char* digits_before(char* end, std::uint64_t n)
{
    do {
        *--end = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    return end;
}

// Writes `size` bytes to standard output in one request, by the process
// layer's write loop. Returns 0 or the error of the write that failed.
int write_all(const char* data, std::size_t size)
{
    if (size > 0)
        written = true;
    return full_write(STDOUT_FILENO, data, size, size);
}

// Writes what is held; a pipe is first enlarged to take a flush at once.
void flush()
{
    ready_output_for_bulk();
    const int error = write_all(held.data, held.size);
    held.size = 0;
    if (error != 0)
        output_failed(error);
}

// At least `bytes` (at most ROOM_BYTES) free at the end of what is held.
char* room_for(std::size_t bytes)
{
    if (held.size + bytes > held.capacity)
        flush();
    return held.data + held.size;
}

void used_to(const char* end)
{
    held.size = static_cast<std::size_t>(end - held.data);
    if (held.size >= FLUSH_BYTES)
        flush();
}

}  // namespace

void ready_output_for_bulk()
{
    if (!readied) {
        readied = true;
        prepare_output_for_bulk();
    }
}

int write_output(const char* data, std::size_t size)
{
    int error = 0;
    if (held.size > 0)
        error = write_all(held.data, held.size);
    held.size = 0;
    return error != 0 ? error : write_all(data, size);
}

void output_failed(int error)
{
    held.size = 0;
    fail(STATUS_UNANSWERED, "cannot write standard output: %s", zerka_strerror(error));
}

void put(const char* text, std::size_t size)
{
    while (size > 0) {
        const std::size_t step = size < ROOM_BYTES ? size : ROOM_BYTES;
        char* at = room_for(step);
        std::memcpy(at, text, step);
        used_to(at + step);
        text += step;
        size -= step;
    }
}

void put_text(const char* text)
{
    put(text, std::strlen(text));
}

void put_number(std::uint64_t n)
{
    char digits[20];
    const char* start = digits_before(digits + sizeof digits, n);
    put(start, static_cast<std::size_t>(digits + sizeof digits - start));
}

namespace {

// The numbers below 10^12, whose high part (n / 10^4) has at most eight
// digits and so is kept as one word of text.
constexpr std::uint64_t SHARED_HIGH_PART = 1000000000000ull;

template <typename Number>
void append_ascending_numbers(lines& to, const Number* numbers, std::size_t count)
{
    // The high part in locals while the loop runs: stores through the
    // text's bytes would otherwise reload it for every number.
    std::uint64_t base = to.high_base;
    std::uint64_t end = to.high_end;
    std::uint64_t text = to.high_text;
    std::size_t length = to.high_length;
    char* out = to.data + to.size;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t n = numbers[i];
        if (n < base || n >= end) {
            if (n < 10000 || (sizeof(Number) > 4 && n >= SHARED_HIGH_PART)) {
                char digits[20];
                const char* start = digits_before(digits + sizeof digits, n);
                const auto digit_count = static_cast<std::size_t>(digits + sizeof digits - start);
                std::memcpy(out, start, digit_count);
                out[digit_count] = '\n';
                out += digit_count + 1;
                continue;
            }
            base = n / 10000 * std::uint64_t{10000};
            end = base + 10000;
            char digits[8];
            const char* start = digits_before(digits + 8, n / 10000);
            length = static_cast<std::size_t>(digits + 8 - start);
            char bytes[8] = {};
            std::memcpy(bytes, start, length);
            std::memcpy(&text, bytes, sizeof text);
        }
        // Eight bytes of the high part, of which its length count, and
        // eight of the low line, of which five: each writes over the
        // rest of the other.
        std::memcpy(out, &text, sizeof text);
        out += length;
        std::memcpy(out, &LOW_LINES[n - base], 8);
        out += 5;
    }
    to.size = static_cast<std::size_t>(out - to.data);
    to.high_base = base;
    to.high_end = end;
    to.high_text = text;
    to.high_length = length;
}

template <typename Number> void put_ascending_numbers(const Number* numbers, std::size_t count)
{
    while (count > 0) {
        const std::size_t slice = count < SLICE_NUMBERS ? count : SLICE_NUMBERS;
        (void)room_for(slice * LINE_BYTES + LINE_SLACK_BYTES);
        append_ascending(held, numbers, slice);
        used_to(held.data + held.size);
        numbers += slice;
        count -= slice;
    }
}

}  // namespace

void append_ascending(lines& to, const std::uint32_t* numbers, std::size_t count)
{
    append_ascending_numbers(to, numbers, count);
}

void append_ascending(lines& to, const std::uint64_t* numbers, std::size_t count)
{
    append_ascending_numbers(to, numbers, count);
}

void put_ascending_lines(const std::uint32_t* numbers, std::size_t count)
{
    put_ascending_numbers(numbers, count);
}

void put_ascending_lines(const std::uint64_t* numbers, std::size_t count)
{
    put_ascending_numbers(numbers, count);
}

void finish_output()
{
    if (held.size > 0)
        flush();
    // Nothing written, nothing to report: an answer of no lines into a
    // closed standard output is no failure.
    if (written && close(STDOUT_FILENO) != 0 && errno != EINTR)
        output_failed(errno);
}

void fail(int status, const char* format, ...)
{
    // The answers given so far go first; a failure to write them is not
    // this line's.
    if (held.size > 0)
        (void)write_all(held.data, held.size);
    held.size = 0;
    char line[4096];
    const char prefix[] = "zerka-query: ";
    std::memcpy(line, prefix, sizeof prefix - 1);
    va_list arguments;
    va_start(arguments, format);
    const int length =
        std::vsnprintf(line + sizeof prefix - 1, sizeof line - sizeof prefix, format, arguments);
    va_end(arguments);
    std::size_t size = sizeof prefix - 1 + (length < 0 ? 0 : static_cast<std::size_t>(length));
    if (size > sizeof line - 1)
        size = sizeof line - 1;
    line[size++] = '\n';
    for (std::size_t done = 0; done < size;) {
        const ssize_t wrote = write(STDERR_FILENO, line + done, size - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            break;
        done += static_cast<std::size_t>(wrote);
    }
    std::exit(status);
}

}  // namespace zerka::internal::query
