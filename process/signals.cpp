// SPDX-License-Identifier: BSD-2-Clause
// The tool's signals: SIGPIPE ignored while a table is written, and the
// ending signals caught, then sent again, around the writing of a table.
#include "process/signals.hpp"

#include <atomic>
#include <cerrno>

namespace zerka::internal {

namespace {

// SIGPIPE's disposition before ignore_sigpipe, while it is ignored.
struct sigaction sigpipe_before {};
bool sigpipe_ignored = false;

// The signals whose default action ends the process and that come from
// outside it; SIGPIPE is the writes' own, and SIGXFSZ the run ignores.
constexpr int CAUGHT_SIGNALS[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGPROF, SIGVTALRM, SIGXCPU, SIGIO,   SIGPWR};
constexpr int CAUGHT_COUNT = sizeof CAUGHT_SIGNALS / sizeof CAUGHT_SIGNALS[0];

struct sigaction caught_before[CAUGHT_COUNT];
bool caught_set[CAUGHT_COUNT] = {};

// Lock-free, so that a handler may store it.
std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free, "a handler stores the caught signal");

void note_signal(int signal)
{
    int none = 0;
    (void)caught.compare_exchange_strong(none, signal);
}

}  // namespace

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

void catch_ending_signals()
{
    const int saved_errno = errno;
    caught.store(0);
    struct sigaction noting {};
    noting.sa_handler = &note_signal;
    // Not restarted: a call that waits (the open of a fifo that has no
    // reader yet, a copy into one that is full) returns, so that the run
    // sees the note there as between its writes. A write goes on with what
    // is left of an interrupted one, so that the note waits for that one
    // write at most.
    noting.sa_flags = 0;
    sigfillset(&noting.sa_mask);
    for (int i = 0; i < CAUGHT_COUNT; ++i) {
        caught_set[i] = false;
        if (sigaction(CAUGHT_SIGNALS[i], nullptr, &caught_before[i]) != 0 ||
            caught_before[i].sa_handler != SIG_DFL)
            continue;
        caught_set[i] = sigaction(CAUGHT_SIGNALS[i], &noting, nullptr) == 0;
    }
    errno = saved_errno;
}

int caught_ending_signal()
{
    return caught.load(std::memory_order_relaxed);
}

void end_caught_signals()
{
    for (int i = 0; i < CAUGHT_COUNT; ++i)
        if (caught_set[i])
            (void)sigaction(CAUGHT_SIGNALS[i], &caught_before[i], nullptr);
    const int signal = caught.load();
    if (signal == 0)
        return;
    // Its default action now: sent again, and let through, it ends the run.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    (void)raise(signal);
    (void)pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
}

}  // namespace zerka::internal
