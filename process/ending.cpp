// Ending the run, the report of a failed file operation, and the signals
// that end a run.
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

namespace {

// The calling thread's signal mask before hold_ending_signals.
sigset_t mask_before_hold;

// SIGPIPE's disposition before ignore_sigpipe, while it is ignored.
struct sigaction sigpipe_before {};
bool sigpipe_ignored = false;

}  // namespace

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

void hold_ending_signals()
{
    sigset_t ending;
    fill_ending_signals(ending);
    (void)pthread_sigmask(SIG_BLOCK, &ending, &mask_before_hold);
}

void release_ending_signals()
{
    (void)pthread_sigmask(SIG_SETMASK, &mask_before_hold, nullptr);
}

void ignore_sigpipe()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigpipe_ignored = sigaction(SIGPIPE, &ignore, &sigpipe_before) == 0;
}

void restore_sigpipe()
{
    if (sigpipe_ignored)
        (void)sigaction(SIGPIPE, &sigpipe_before, nullptr);
    sigpipe_ignored = false;
}

void end_by_sigpipe()
{
    restore_sigpipe();
    (void)raise(SIGPIPE);
}

}  // namespace zerka::internal
