// SPDX-License-Identifier: BSD-2-Clause
// Linked with --wrap=write into a test program: every write moves at most
// 1000 bytes, as writes to a slow device or a nearly full disk may.
#include <cstddef>
#include <sys/types.h>

extern "C" ssize_t __real_write(int fd, const void* data, std::size_t size);  // NOLINT

extern "C" ssize_t __wrap_write(int fd, const void* data, std::size_t size)  // NOLINT
{
    return __real_write(fd, data, size < 1000 ? size : 1000);
}
