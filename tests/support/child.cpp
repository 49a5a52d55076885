// SPDX-License-Identifier: BSD-2-Clause
#include "support/child.hpp"

#include <sys/wait.h>
#include <unistd.h>

namespace zt {

// Forks with a pipe and closes in each process the end that the other one uses, so that a reader
// meets end of file once the writer closes; wait_for later closes the test's end and reaps the
// child.
Child fork_with_pipe(Pipe direction, const std::function<int(int end)>& body)
{
    int ends[2];
    if (pipe(ends) != 0)
        return {};
    const int child_end = direction == Pipe::to_child ? ends[0] : ends[1];
    const int test_end = direction == Pipe::to_child ? ends[1] : ends[0];
    const pid_t pid = fork();
    if (pid < 0) {
        close(ends[0]);
        close(ends[1]);
        return {};
    }
    if (pid == 0) {
        close(test_end);
        _exit(body(child_end));
    }
    close(child_end);
    return {pid, test_end};
}

int wait_for(Child& child)
{
    if (child.end >= 0)
        close(child.end);
    // Marked as closed, like pid once reaped, so a second call closes nothing and gives -1.
    child.end = -1;
    int status = 0;
    if (child.pid < 0 || waitpid(child.pid, &status, 0) != child.pid)
        return -1;
    child.pid = -1;
    return status;
}

}  // namespace zt
