// SPDX-License-Identifier: BSD-2-Clause
// Child-process runner and file helpers for the end-to-end tests.
#include "support/harness.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace zt {

namespace {

// Runs a program in a forked child with a chosen standard output, limits, environment and
// processors, and collects what it prints and how it ends. run makes the pipes and forks; child
// sets up the descriptors, then the limits, and gives way to the program by execvp, or leaves by
// _exit with a status of its own where a step that it checks fails. Meanwhile run empties both
// pipes in one loop, since a child blocked on a full pipe would not end, and then waits for the
// status. ScratchDir gives each test a fresh folder and runs the program there.
[[noreturn]] void child(const std::vector<std::string>& args, const Options& o, int out_pipe,
                        int err_pipe)
{
    if (chdir(o.cwd.c_str()) != 0)
        _exit(120);
    // Standard input first, so that its open cannot take a descriptor that
    // is to stay closed.
    const int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, 0);
    if (null_in > 2)
        close(null_in);
    dup2(err_pipe, 2);
    switch (o.stdout_kind) {
    case Stdout::capture:
        if (!o.stdout_file.empty()) {
            const int file =
                open(o.stdout_file.c_str(),
                     O_WRONLY | O_CREAT | (o.append_stdout ? O_APPEND : O_TRUNC), 0600);
            dup2(file, 1);
            close(file);
            break;
        }
        dup2(out_pipe, 1);
        if (o.nonblocking_stdout)
            fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
        break;
    case Stdout::dev_full: {
        const int full = open("/dev/full", O_WRONLY);
        dup2(full, 1);
        close(full);
        break;
    }
    case Stdout::closed:
        close(1);
        break;
    case Stdout::broken_pipe: {
        // A pipe whose reader is gone.
        int ends[2];
        if (pipe(ends) != 0)
            _exit(122);
        close(ends[0]);
        dup2(ends[1], 1);
        close(ends[1]);
        break;
    }
    }
    (void)signal(SIGPIPE, o.sigpipe_ignored ? SIG_IGN : SIG_DFL);
    if (out_pipe > 2)
        close(out_pipe);
    if (err_pipe > 2)
        close(err_pipe);
    // Comes after the opens of /dev/null and /dev/full above, which need the real /dev;
    // descriptors already open outlive the mount.
    if (o.empty_dev) {
        // Private mounts, so the empty /dev is seen by this child alone.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", "/dev", "tmpfs", 0, nullptr) != 0)
            _exit(NO_MOUNT_NAMESPACE);
    }
    if (o.address_space_limit >= 0) {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(o.address_space_limit);
        setrlimit(RLIMIT_AS, &limit);
    }
    if (o.stack_limit >= 0) {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(o.stack_limit);
        setrlimit(RLIMIT_STACK, &limit);
    }
    // A write past the limit raises SIGXFSZ, which by default kills the process; where it is
    // ignored, the write fails with EFBIG instead. An ignored signal stays ignored across exec.
    if (o.file_size_limit >= 0) {
        (void)signal(SIGXFSZ, o.ignore_sigxfsz ? SIG_IGN : SIG_DFL);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(o.file_size_limit);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (o.cpus > 0) {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
            cpu_set_t kept;
            CPU_ZERO(&kept);
            // Keeps the lowest processors among those already allowed: of 2, 3 and 6 with cpus =
            // 2, it keeps 2 and 3.
            for (int cpu = 0, left = o.cpus; cpu < CPU_SETSIZE && left > 0; ++cpu)
                if (CPU_ISSET(cpu, &allowed)) {
                    CPU_SET(cpu, &kept);
                    --left;
                }
            (void)sched_setaffinity(0, sizeof kept, &kept);
        }
    }
    // putenv keeps the pointer and makes no copy; the strings in o.env live until execvp replaces
    // the process.
    for (const std::string& entry : o.env)
        putenv(const_cast<char*>(entry.c_str()));
    // On a foreign host the tool runs under the emulator, which is told
    // entry 0 of the tool's argument vector.
    std::vector<std::string> words;
    words.reserve(8);
    std::istringstream emulator(ZERKA_EMULATOR);
    for (std::string word; emulator >> word;)
        words.push_back(word);
    const bool emulated = !words.empty();
    if (emulated)
        words.insert(words.end(), {"-0", o.program, o.binary});
    else
        words.push_back(o.program);
    // The pointers lead into words and args, so neither may change from here to execvp; the null
    // pointer at the end is what exec stops at.
    std::vector<char*> argv;
    argv.reserve(words.size() + args.size() + 1);
    for (const std::string& w : words)
        argv.push_back(const_cast<char*>(w.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(emulated ? words[0].c_str() : o.binary.c_str(), argv.data());
    _exit(121);
}

}  // namespace

Outcome run(const std::vector<std::string>& args, const Options& options)
{
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    if (options.stdout_pipe_bytes > 0)
        (void)fcntl(out[1], F_SETPIPE_SZ, options.stdout_pipe_bytes);
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0)
        child(args, options, out[1], err[1]);
    // If this process kept a writing end open itself, reading would never come to end of file and
    // the loop below would not finish.
    close(out[1]);
    close(err[1]);

    Outcome r;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_pipes = 2;
    char buffer[1 << 16];
    if (options.first_read_delay_ms > 0)
        usleep(static_cast<useconds_t>(options.first_read_delay_ms) * 1000);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(options.deadline_seconds);
    while (open_pipes > 0) {
        if (options.deadline_seconds > 0 && std::chrono::steady_clock::now() > deadline)
            kill(pid, SIGKILL);
        // Waiting at most 100 ms brings the deadline check round again even when the child prints
        // nothing; a killed child then shows up as end of file on its pipes.
        if (poll(fds, 2, 100) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            // The cut comes once, on the read that takes the output past cut_after_bytes: with 100
            // there, 90 bytes held and 20 new, 90 <= 100 < 110. Later reads start above 100.
            if (got > 0) {
                // The tool waits on the full pipe until this reads on, so
                // the cut comes before anything it reads after this output.
                if (i == 0 && !options.cut_when_output.empty() &&
                    r.out.size() <= options.cut_after_bytes &&
                    r.out.size() + static_cast<std::size_t>(got) > options.cut_after_bytes &&
                    truncate(options.cut_when_output.c_str(), 4) != 0)
                    throw std::runtime_error("truncate failed");
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
                if (i == 0 && options.on_output)
                    options.on_output(r.out);
                // Leaving early closes the reader of standard output alone, so the child's next
                // write there raises SIGPIPE or fails; standard error is still read to its end.
                if (i == 0 && options.leave_output_when && options.leave_output_when(r.out)) {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open_pipes;
                    if (options.on_left)
                        options.on_left();
                }
            } else {
                if (i == 0)
                    r.stdout_pipe_bytes = fcntl(fds[i].fd, F_GETPIPE_SZ);
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0) {
    }
    // A death by signal reads as it does in a shell: SIGKILL, 9, gives 137.
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return r;
}

// Says why a test cannot limit the address space here: the preprocessor settles it for a sanitizer
// build, ZERKA_EMULATOR for the others.
std::string address_space_limit_unfit()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return "the sanitizer reserves terabytes of address space";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return "the sanitizer reserves terabytes of address space";
#endif
#endif
    if (std::string(ZERKA_EMULATOR).empty())
        return "";
    return "the emulator reserves the foreign host's address space";
}

void ScratchDir::SetUp()
{
    // An array, not a pointer to the literal, since mkdtemp writes the name it chose over the six
    // X's.
    char name[] = "/tmp/zerka-test-XXXXXX";
    if (mkdtemp(name) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    dir_ = name;
}

void ScratchDir::TearDown()
{
    remove_tree(dir_);
}

// options is a copy, so setting cwd leaves the caller's untouched; a folder named there is
// overridden.
Outcome ScratchDir::zerka(const std::vector<std::string>& args, Options options)
{
    options.cwd = dir_;
    return run(args, options);
}

}  // namespace zt
