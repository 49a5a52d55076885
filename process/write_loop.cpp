// SPDX-License-Identifier: BSD-2-Clause
// The write loop.
#include "process/write_loop.hpp"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace zerka::internal {

int full_write(int fd, const void* data, std::size_t size, std::size_t request_bytes)
{
    const auto* at = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t done = write(fd, at, size < request_bytes ? size : request_bytes);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A non-blocking descriptor that is full for now: wait until
            // its reader takes more, as a blocking one would.
            pollfd writable{fd, POLLOUT, 0};
            (void)poll(&writable, 1, -1);
            continue;
        }
        if (done < 0)
            return errno;
        if (done == 0)
            return ENOSPC;
        at += done;
        size -= static_cast<std::size_t>(done);
    }
    return 0;
}

}  // namespace zerka::internal
