// SPDX-License-Identifier: BSD-2-Clause
// A child process forked with a pipe between it and the test, for the tests
// that watch a run from outside or that let a child say what it saw.
#pragma once

#include <sys/types.h>

#include <functional>

namespace zt {

// Which way the pipe runs.
enum class Pipe { to_child, from_child };

// A forked child and the test's end of its pipe.
struct Child {
    pid_t pid = -1;  // -1: the pipe or the fork failed
    int end = -1;    // the test's end: the writing one to the child, the reading one from it
};

// Forks a child that runs `body` with its own end of a pipe (the reading
// one where the pipe runs to it, the writing one where it runs from it) and
// then ends by _exit with what `body` returns, unless `body` ends it first.
Child fork_with_pipe(Pipe direction, const std::function<int(int end)>& body);

// Closes the test's end, which tells a child that reads the pipe to stop,
// and waits for the child: its wait status, or -1 where there is none.
int wait_for(Child& child);

}  // namespace zt
