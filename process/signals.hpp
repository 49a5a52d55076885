// SPDX-License-Identifier: BSD-2-Clause
// The signals of a run: the ones that end it from outside, held where a
// moment must not be cut or caught while a table is written, and SIGPIPE.
// The masks are inline, for the library too, which links nothing of the
// tool's ways out; the rest (signals.cpp) is the tool's.
#pragma once

#include <pthread.h>

#include <csignal>
#include <initializer_list>

namespace zerka::internal {

// The signals that end a run from outside: every signal but those of a
// fault of the thread itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP,
// SIGSYS, SIGABRT). SIGKILL and SIGSTOP are in the set, and no mask holds
// them.
inline void fill_ending_signals(sigset_t& ending)
{
    sigfillset(&ending);
    for (const int fault_signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
        sigdelset(&ending, fault_signal);
}

// Holds the ending signals for the calling thread, blocked, until
// release_ending_signals(before), which delivers those that came meanwhile
// as they would have come: for a moment that must not be cut, such as a
// file that stands under a scratch name. `before` keeps the thread's mask.
// Neither changes errno.
inline void hold_ending_signals(sigset_t& before)
{
    sigset_t ending;
    fill_ending_signals(ending);
    (void)pthread_sigmask(SIG_BLOCK, &ending, &before);
}
inline void release_ending_signals(const sigset_t& before)
{
    (void)pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// ---- The tool's (signals.cpp) --------------------------------------------

// Ignores SIGPIPE until restore_sigpipe, so that a write to a pipe whose
// reader left fails with EPIPE: a table named on a pipe is a failed write,
// reported, not the end of the run.
void ignore_sigpipe();
void restore_sigpipe();

// Ends the run by SIGPIPE, as a write to a pipe whose reader left ends it:
// the disposition the run found restored, then the signal raised. Returns
// only where the run was started with SIGPIPE ignored or blocked, as a
// filter's parent may ask; the failed write is then reported as any other.
void end_by_sigpipe();

// Catches the signals that would end the run from outside by their default
// action (SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1 ...), until
// end_caught_signals: a caught one is only noted, so that the run can first
// undo what it must not leave behind (disk space reserved past a table's
// end) and then end as the signal would have ended it. A call that waits
// when one comes is not restarted: it fails with EINTR. Signals that the
// run found ignored stay so. Call from the thread that takes the signals.
void catch_ending_signals();

// The first signal caught since catch_ending_signals, or 0; from any thread.
int caught_ending_signal();

// Gives the caught signals their dispositions back; when one was caught,
// ends the run by it, as it would have ended the run when it came.
void end_caught_signals();

}  // namespace zerka::internal
