// SPDX-License-Identifier: BSD-2-Clause
// Linked with --wrap=write into a test program: every write to standard
// output moves nothing and names no reason, as a device that takes no more
// may answer.
#include <cstddef>
#include <sys/types.h>
#include <unistd.h>

extern "C" ssize_t __real_write(int fd, const void* data, std::size_t size);  // NOLINT

extern "C" ssize_t __wrap_write(int fd, const void* data, std::size_t size)  // NOLINT
{
    return fd == STDOUT_FILENO ? 0 : __real_write(fd, data, size);
}
