// SPDX-License-Identifier: BSD-2-Clause
// Ending the run and the report of a failed file operation.
#include "process/ending.hpp"

#include "process/output.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace zerka::internal {

void end_process(int status)
{
    const int output_error = close_output();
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
    // A failure in the middle of a row of columns still gets a line of its own.
    end_open_line();
    print("FATAL: Cannot %s '%s' : %s\n", action, path, reason);
    end_process(STATUS_IO);
}

}  // namespace zerka::internal
