// Process services: ending the process, file-error reports, the counter.
#include "cli/process.hpp"

#include "platform/os2_sysinfo.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The error number of the first failed raw write to standard output.
int output_error = 0;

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

void fatal_io(const char* action, const char* path)
{
    // Take the reason before printing anything can change errno.
    const char* reason = std::strerror(errno);
    std::printf("FATAL: Cannot %s '%s' : %s\n", action, path, reason);
    end_process(STATUS_IO);
}

void end_process(int status)
{
    std::exit(status);
}

void write_standard_output(const char* data, std::uint32_t size)
{
    if (std::fflush(stdout) != 0 && output_error == 0)
        output_error = errno;
    while (size > 0) {
        const ssize_t done = write(STDOUT_FILENO, data, size);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            if (output_error == 0)
                output_error = errno;
            return;
        }
        data += done;
        size -= static_cast<std::uint32_t>(done);
    }
}

void end_run()
{
    errno = 0;
    if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && output_error == 0)
        output_error = errno != 0 ? errno : EIO;
    if (output_error != 0) {
        // Standard error is the one channel left; if it fails too, the
        // status still tells.
        (void)std::fprintf(stderr, "FATAL: Cannot write 'standard output' : %s\n",
                           std::strerror(output_error));
        // The stream's buffer cannot be written either; leave without it.
        std::_Exit(STATUS_IO);
    }
    end_process(STATUS_OK);
}

std::uint32_t ms_count()
{
    std::uint32_t ms = 0;
    const std::uint32_t rc = DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &ms, sizeof ms);
    if (rc != 0) {
        std::printf("FATAL: DosQuerySysInfo returned %d\n", static_cast<int>(rc));
        end_process(STATUS_CLOCK);
    }
    return ms;
}
