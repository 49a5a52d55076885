// SPDX-License-Identifier: BSD-2-Clause
// Starting the run: the standard descriptors and the file-size signal.
#include "process/start.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace zerka::internal {

void start_process()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open yields the lowest free descriptor, which is `fd` itself.
        const int claimed = open("/dev/null", O_RDONLY);
        if (claimed != fd && claimed >= 0)
            close(claimed);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    (void)sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace zerka::internal
