// Process services: ending the process, standard output, file-error
// reports, the counter.
#include "cli/process.hpp"

#include "platform/os2_sysinfo.hpp"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The output is written once it holds this much: large enough that the
// system call cost vanishes, small enough to stay in L2.
constexpr std::uint32_t OUTPUT_FLUSH_BYTES = 1u << 18;

char output_buffer[OUTPUT_FLUSH_BYTES + OUTPUT_SPACE_BYTES];
std::uint32_t output_used = 0;

// The error number of the first failed write to standard output; nothing
// more is written after it.
int output_error = 0;

void flush_output()
{
    const char* data = output_buffer;
    std::uint32_t left = output_used;
    output_used = 0;
    while (left > 0 && output_error == 0) {
        const ssize_t done = write(STDOUT_FILENO, data, left);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            output_error = done < 0 ? errno : EIO;
            return;
        }
        data += done;
        left -= static_cast<std::uint32_t>(done);
    }
}

}  // namespace

void claim_standard_descriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open yields the lowest free descriptor, which is `fd` itself.
        const int claimed = open("/dev/null", O_RDONLY);
        if (claimed != fd && claimed >= 0)
            close(claimed);
    }
}

// One message always fits the whole buffer: it holds at most one path or
// program name, an argument of at most 128 KiB (Linux's MAX_ARG_STRLEN).
static_assert(sizeof output_buffer > (128u << 10) + 256, "a message fits the output buffer");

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
        flush_output();
        (void)std::vsnprintf(output_buffer, sizeof output_buffer, format, again);
    }
    va_end(again);
    if (length > 0)
        output_used += static_cast<std::uint32_t>(length);
    if (output_used >= OUTPUT_FLUSH_BYTES)
        flush_output();
}

char* output_space()
{
    if (output_used > OUTPUT_FLUSH_BYTES)
        flush_output();
    return output_buffer + output_used;
}

void output_commit(const char* end)
{
    output_used = static_cast<std::uint32_t>(end - output_buffer);
    if (output_used >= OUTPUT_FLUSH_BYTES)
        flush_output();
}

void end_process(int status)
{
    flush_output();
    if (output_error != 0) {
        // Standard error is the one channel left; if it fails too, the
        // status still tells.
        (void)dprintf(STDERR_FILENO, "FATAL: Cannot write 'standard output' : %s\n",
                      std::strerror(output_error));
        if (status == STATUS_OK)
            status = STATUS_IO;
    }
    std::exit(status);
}

void fatal_io(const char* action, const char* path)
{
    // Take the reason before printing anything can change errno.
    const char* reason = std::strerror(errno);
    print("FATAL: Cannot %s '%s' : %s\n", action, path, reason);
    end_process(STATUS_IO);
}

void* reserve_memory(std::size_t bytes, const char* path, bool all_written)
{
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        fatal_io("reserve memory for", path);
    // Huge pages save most of the page faults of a large area's first touch;
    // only a hint.
    (void)madvise(memory, bytes, MADV_HUGEPAGE);
#if defined(MADV_POPULATE_WRITE)
    // Only a hint too: where the system cannot, the first touch does it.
    if (all_written)
        (void)madvise(memory, bytes, MADV_POPULATE_WRITE);
#else
    (void)all_written;
#endif
    return memory;
}

std::uint32_t ms_count()
{
    std::uint32_t ms = 0;
    const std::uint32_t rc = DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &ms, sizeof ms);
    if (rc != 0) {
        print("FATAL: DosQuerySysInfo returned %d\n", static_cast<int>(rc));
        end_process(STATUS_CLOCK);
    }
    return ms;
}
