// Ending the run: every exit status the tool's own operations end with, the
// two ways out that every layer uses, and the signals that end a run. No
// failure is ever returned to a caller: the function that meets it prints
// one line and ends the process.
#pragma once

#include <csignal>
#include <initializer_list>

namespace zerka::internal {

// Every status the tool's own operations end with.
constexpr int STATUS_OK = 0;         // the chosen mode ran to its end
constexpr int STATUS_USAGE = 1;      // the command line was rejected
constexpr int STATUS_IO = 2;         // open, read or write of a file failed
constexpr int STATUS_TOO_SHORT = 3;  // the table file holds no whole word
constexpr int STATUS_NOT_TABLE = 4;  // word 0 is not the table signature
constexpr int STATUS_CLOCK = 99;     // the millisecond counter failed

// Writes what the output holds, closes standard output and ends the process
// with `status`. When standard output could not be written or closed, one
// line on standard error says so, and a run that would have ended with
// STATUS_OK ends with STATUS_IO: a cut listing must never look like a
// complete one.
[[noreturn]] void end_process(int status);

// Prints "FATAL: Cannot <action> '<path>' : <reason>" with the reason of the
// current error number, and ends the process with STATUS_IO.
[[noreturn]] void fatal_io(const char* action, const char* path);

// Holds the signals that end a run from outside (SIGTERM, SIGINT, SIGHUP,
// SIGQUIT, SIGALRM, SIGUSR1 ...), blocked, until release_ending_signals,
// which delivers those that came meanwhile as they would have come: for a
// moment that must not be cut, such as a file that stands under a scratch
// name. SIGKILL and SIGSTOP cannot be held; the signals of a fault of the
// thread itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT)
// are not. Holds them for the calling thread: call it while the run is one
// thread. Not nested.
void hold_ending_signals();
void release_ending_signals();

// The signals that hold_ending_signals holds: every signal but those of a
// fault of the thread itself. Inline, so that a user of the threads alone
// (the library) links nothing of the ways out.
inline void fill_ending_signals(sigset_t& ending)
{
    sigfillset(&ending);
    for (const int fault_signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
        sigdelset(&ending, fault_signal);
}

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

}  // namespace zerka::internal
