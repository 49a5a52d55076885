// SPDX-License-Identifier: BSD-2-Clause
// The output buffer, its writes to standard output, and the one write loop.
#include "process/output.hpp"

#include "process/signals.hpp"
#include "process/tuning.hpp"
#include "process/write_loop.hpp"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace zerka::internal {

namespace {

char output_buffer[OUTPUT_FLUSH_BYTES + PRINT_ROOM_BYTES];
std::uint32_t output_used = 0;

// The error number of the first failed write to standard output.
int output_error = 0;

// Whether the last byte already written ends a line; true before anything
// is written.
bool written_ends_line = true;

// The most one write request carries.
std::uint32_t write_request_bytes = OUTPUT_FLUSH_BYTES;

}  // namespace

// One message always fits the whole buffer: it holds at most one path or
// program name, an argument of at most 128 KiB (Linux's MAX_ARG_STRLEN).
static_assert(sizeof output_buffer > (128u << 10) + 256, "a message fits the output buffer");

void write_straight_remembering_failure(const char* data, std::size_t size)
{
    if (size == 0 || output_error != 0)
        return;
    written_ends_line = data[size - 1] == '\n';
    output_error = full_write(STDOUT_FILENO, data, size, write_request_bytes);
    // The reader left: while a table is written SIGPIPE is ignored, and
    // the write failed instead of the signal ending the run, as it now does.
    if (output_error == EPIPE)
        end_by_sigpipe();
}

int flush_output()
{
    write_straight_remembering_failure(output_buffer, output_used);
    output_used = 0;
    return output_error;
}

int close_output()
{
    (void)flush_output();
    if (close(STDOUT_FILENO) != 0 && output_error == 0)
        output_error = errno;
    return output_error;
}

void print(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const std::uint32_t room = sizeof output_buffer - output_used;
    const int length = std::vsnprintf(output_buffer + output_used, room, format, args);
    va_end(args);
    if (length >= 0 && static_cast<std::uint32_t>(length) >= room) {
        // Too long for what is left: write what the buffer holds first.
        (void)flush_output();
        (void)std::vsnprintf(output_buffer, sizeof output_buffer, format, again);
    }
    va_end(again);
    if (length > 0)
        output_used += static_cast<std::uint32_t>(length);
    if (output_used >= OUTPUT_FLUSH_BYTES)
        (void)flush_output();
}

void prepare_output_for_bulk()
{
    struct stat st {};
    if (fstat(STDOUT_FILENO, &st) != 0 || !S_ISFIFO(st.st_mode))
        return;
    write_request_bytes = PIPE_WRITE_BYTES;
    // The largest pipe the system allows anyone; never a smaller one than
    // the pipe has, which would slow the reader down.
    char text[24] = {};
    const int fd = open("/proc/sys/fs/pipe-max-size", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0)
        return;
    const long largest = std::strtol(text, nullptr, 10);
    const int current = fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
    if (current > 0 && largest > current && largest <= 0x7FFFFFFF)
        (void)fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(largest));
}

void end_open_line()
{
    const bool ends_line =
        output_used > 0 ? output_buffer[output_used - 1] == '\n' : written_ends_line;
    if (!ends_line)
        print("\n");
}

bool output_keeps_pace()
{
    struct stat st {};
    if (fstat(STDOUT_FILENO, &st) != 0)
        return true;  // a failed output: nothing there to wait for
    // The memory devices (major 1: /dev/null, /dev/zero ...) take any write
    // at once.
    return S_ISREG(st.st_mode) || S_ISBLK(st.st_mode) ||
           (S_ISCHR(st.st_mode) && major(st.st_rdev) == 1);
}

}  // namespace zerka::internal
