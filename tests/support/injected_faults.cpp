// SPDX-License-Identifier: BSD-2-Clause
// Linked with --wrap=flock,linkat,renameat2,open,open64,close,pread,pread64,
// fallocate,fallocate64,sendfile,sendfile64
// into a test program: the calls named in ZERKA_INJECT
// ("flock=ENOLCK,linkat=kill", one entry an action) fail with that error,
// end the process by SIGKILL where they stand ("kill"), as a kill at that
// moment would, or first send the process SIGTERM ("term"; "hup", "int":
// SIGHUP, SIGINT) and then go on as the other entries for the call say:
// "renameat2=term,renameat2=EINVAL" is a SIGTERM that comes just as the
// rename fails. "term-repeated" (and "hup-repeated", "int-repeated") sends
// the signal then and every 20 ms after, from a thread of its own, as a
// user who presses Ctrl-C until the run ends. "fallocate" is the one call
// whose signal comes once it is done: "fallocate=term" is a SIGTERM just
// after disk space is reserved for a table, and the reservation stands.
// "linkat=stdout", "linkat=fifo" and "linkat=devfull" first put under the
// name being linked what another process may have put there meanwhile: the
// file that standard output writes to, a fifo, a symbolic link to
// /dev/full. "tmpfile"
// names the open of an unnamed file (O_TMPFILE), "close1" the close of descriptor 1,
// "loadavg" the open of /proc/loadavg (so that a listing takes every CPU it
// may run on, however busy the machine). Every other call goes through; the
// counted faults are below.
#include "process/cpu.hpp"
#include "support/heap_faults.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The linker's --wrap option gives the names.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" int __real_flock(int fd, int operation);
extern "C" int __real_linkat(int from_dir, const char* from, int to_dir, const char* to, int flags);
extern "C" int __real_renameat2(int from_dir, const char* from, int to_dir, const char* to,
                                unsigned flags);
extern "C" int __real_open(const char* path, int flags, ...);
extern "C" int __real_open64(const char* path, int flags, ...);
extern "C" int __real_close(int fd);

namespace {

// Sends `signal` to the process every 20 ms from a thread that takes no
// signal itself, so that it reaches the thread that waits.
void send_repeatedly(int signal)
{
    static int sent;
    sent = signal;
    pthread_t thread;
    pthread_attr_t attributes;
    (void)pthread_attr_init(&attributes);
    (void)pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    // Started with every signal blocked, so that none is ever its to take.
    (void)pthread_sigmask(SIG_BLOCK, &all, &before);
    (void)pthread_create(
        &thread, &attributes,
        [](void*) -> void* {
            for (;;) {
                (void)kill(getpid(), sent);
                (void)usleep(20000);
            }
        },
        nullptr);
    (void)pthread_sigmask(SIG_SETMASK, &before, nullptr);
    (void)pthread_attr_destroy(&attributes);
}

// Does what ZERKA_INJECT says of `call`: a signal sent (SIGKILL where it
// stands; SIGTERM, SIGHUP or SIGINT to the process, as from outside), and
// the error number to fail with returned, or 0 to go through.
int injected(const char* call)
{
    const char* script = std::getenv("ZERKA_INJECT");
    if (script == nullptr)
        return 0;
    const struct {
        const char* name;
        int error;      // 0: none
        int signal;     // 0: none
        bool repeated;  // the signal sent again and again
    } actions[] = {{"kill", 0, SIGKILL, false},
                   {"term", 0, SIGTERM, false},
                   {"hup", 0, SIGHUP, false},
                   {"int", 0, SIGINT, false},
                   {"term-repeated", 0, SIGTERM, true},
                   {"hup-repeated", 0, SIGHUP, true},
                   {"int-repeated", 0, SIGINT, true},
                   {"ENOLCK", ENOLCK, 0, false},
                   {"EINVAL", EINVAL, 0, false},
                   {"EPERM", EPERM, 0, false},
                   {"ENOSYS", ENOSYS, 0, false},
                   {"EISDIR", EISDIR, 0, false},
                   {"EIO", EIO, 0, false},
                   {"EOPNOTSUPP", EOPNOTSUPP, 0, false}};
    const std::size_t length = std::strlen(call);
    int error = 0;
    for (const char* entry = script; entry != nullptr;) {
        if (std::strncmp(entry, call, length) == 0 && entry[length] == '=') {
            const char* action = entry + length + 1;
            for (const auto& a : actions) {
                const std::size_t name = std::strlen(a.name);
                if (std::strncmp(action, a.name, name) != 0 ||
                    (action[name] != ',' && action[name] != '\0'))
                    continue;
                if (a.repeated)
                    send_repeatedly(a.signal);
                else if (a.signal == SIGKILL)
                    (void)std::raise(SIGKILL);
                else if (a.signal != 0)
                    (void)kill(getpid(), a.signal);
                else if (error == 0)
                    error = a.error;
            }
        }
        entry = std::strchr(entry, ',');
        if (entry != nullptr)
            ++entry;
    }
    return error;
}

// Fails with the injected error: true when the call must not go through.
bool fault(const char* call)
{
    const int error = injected(call);
    if (error != 0)
        errno = error;
    return error != 0;
}

}  // namespace

extern "C" int __wrap_flock(int fd, int operation)
{
    return fault("flock") ? -1 : __real_flock(fd, operation);
}

namespace {

// Whether ZERKA_INJECT holds the entry `entry` ("call=action") whole.
bool asked(const char* entry)
{
    const std::size_t length = std::strlen(entry);
    for (const char* at = std::getenv("ZERKA_INJECT"); at != nullptr;) {
        if (std::strncmp(at, entry, length) == 0 && (at[length] == ',' || at[length] == '\0'))
            return true;
        at = std::strchr(at, ',');
        if (at != nullptr)
            ++at;
    }
    return false;
}

}  // namespace

extern "C" int __wrap_linkat(int from_dir, const char* from, int to_dir, const char* to, int flags)
{
    // What another process may have put under the name meanwhile.
    if (asked("linkat=stdout"))
        (void)__real_linkat(AT_FDCWD, "/proc/self/fd/1", to_dir, to, AT_SYMLINK_FOLLOW);
    if (asked("linkat=fifo"))
        (void)mkfifoat(to_dir, to, 0600);
    if (asked("linkat=devfull"))
        (void)!symlinkat("/dev/full", to_dir, to);
    return fault("linkat") ? -1 : __real_linkat(from_dir, from, to_dir, to, flags);
}

extern "C" int __wrap_renameat2(int from_dir, const char* from, int to_dir, const char* to,
                                unsigned flags)
{
    return fault("renameat2") ? -1 : __real_renameat2(from_dir, from, to_dir, to, flags);
}

// fallocate and fallocate64 alike: the call made, then the signal sent.
#define ZERKA_WRAP_FALLOCATE(wrapped, real, offset_type)                                           \
    extern "C" int real(int fd, int mode, offset_type offset, offset_type length);                 \
    extern "C" int wrapped(int fd, int mode, offset_type offset, offset_type length)               \
    {                                                                                              \
        const int result = real(fd, mode, offset, length);                                         \
        const int saved = errno;                                                                   \
        (void)injected("fallocate");                                                               \
        errno = saved;                                                                             \
        return result;                                                                             \
    }
ZERKA_WRAP_FALLOCATE(__wrap_fallocate, __real_fallocate, off_t)
ZERKA_WRAP_FALLOCATE(__wrap_fallocate64, __real_fallocate64, off64_t)
#undef ZERKA_WRAP_FALLOCATE

// sendfile and sendfile64 alike (`offset_pointer` the type of their offset
// argument): the entries for the call done first.
#define ZERKA_WRAP_SENDFILE(wrapped, real, offset_pointer)                                         \
    extern "C" ssize_t real(int to, int from, offset_pointer offset, std::size_t count);           \
    extern "C" ssize_t wrapped(int to, int from, offset_pointer offset, std::size_t count)         \
    {                                                                                              \
        return fault("sendfile") ? -1 : real(to, from, offset, count);                             \
    }
ZERKA_WRAP_SENDFILE(__wrap_sendfile, __real_sendfile, off_t*)
ZERKA_WRAP_SENDFILE(__wrap_sendfile64, __real_sendfile64, off64_t*)
#undef ZERKA_WRAP_SENDFILE

extern "C" int __wrap_close(int fd)
{
    return fd == 1 && fault("close1") ? -1 : __real_close(fd);
}

// open and open64 alike (the second is the first on hosts whose file
// offsets are 64 bits wide without it): the mode is there to read only with
// O_CREAT or O_TMPFILE.
#define ZERKA_WRAP_OPEN(wrapped, real)                                                             \
    extern "C" int wrapped(const char* path, int flags, ...)                                       \
    {                                                                                              \
        mode_t mode = 0;                                                                           \
        if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {                          \
            std::va_list args;                                                                     \
            va_start(args, flags);                                                                 \
            mode = static_cast<mode_t>(va_arg(args, int));                                         \
            va_end(args);                                                                          \
        }                                                                                          \
        if ((flags & O_TMPFILE) == O_TMPFILE && fault("tmpfile"))                                  \
            return -1;                                                                             \
        if (std::strcmp(path, "/proc/loadavg") == 0 && fault("loadavg"))                           \
            return -1;                                                                             \
        return real(path, flags, mode);                                                            \
    }
ZERKA_WRAP_OPEN(__wrap_open, __real_open)
ZERKA_WRAP_OPEN(__wrap_open64, __real_open64)
#undef ZERKA_WRAP_OPEN

// Counted faults: "pread=N" fails the Nth read of a table part (counted over
// every thread, from 1) with EIO; "pthread_create=N" lets the first N
// thread starts through and fails every later one with EAGAIN; "new=N" lets
// the first N allocations of operator new through and fails every later
// one with std::bad_alloc, as a heap that is full does.
namespace {

// The count ZERKA_INJECT gives `call`, or 0 when it names none.
unsigned long injected_count(const char* call)
{
    const char* script = std::getenv("ZERKA_INJECT");
    const std::size_t length = std::strlen(call);
    for (const char* entry = script; entry != nullptr;) {
        if (std::strncmp(entry, call, length) == 0 && entry[length] == '=')
            return std::strtoul(entry + length + 1, nullptr, 10);
        entry = std::strchr(entry, ',');
        if (entry != nullptr)
            ++entry;
    }
    return 0;
}

std::atomic<unsigned long> reads_made{0};
std::atomic<unsigned long> threads_started{0};

bool read_fails()
{
    static const unsigned long failing = injected_count("pread");
    return reads_made.fetch_add(1) + 1 == failing;
}

}  // namespace

extern "C" ssize_t __real_pread(int fd, void* data, std::size_t size, off_t offset);
extern "C" ssize_t __real_pread64(int fd, void* data, std::size_t size, off64_t offset);

extern "C" ssize_t __wrap_pread(int fd, void* data, std::size_t size, off_t offset)
{
    if (read_fails()) {
        errno = EIO;
        return -1;
    }
    return __real_pread(fd, data, size, offset);
}

extern "C" ssize_t __wrap_pread64(int fd, void* data, std::size_t size, off64_t offset)
{
    if (read_fails()) {
        errno = EIO;
        return -1;
    }
    return __real_pread64(fd, data, size, offset);
}

// Stands in front of the C library's pthread_create, for calls from the C++
// runtime whether it is linked in or shared.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument)
{
    using creator = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto real = reinterpret_cast<creator>(dlsym(RTLD_NEXT, "pthread_create"));
    static const char* const script = std::getenv("ZERKA_INJECT");
    static const bool limited =
        script != nullptr && std::strstr(script, "pthread_create=") != nullptr;
    if (limited && threads_started.fetch_add(1) >= injected_count("pthread_create"))
        return EAGAIN;
    return real(thread, attributes, start, argument);
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

// "cpu=portable" (or popcnt, avx2, avx512): the versions of the loops are
// chosen at that level at most, so that the tests and the benchmark run
// each version on one machine. Set before any loop chooses, on its first
// use.
namespace {
[[maybe_unused]] const bool cpu_capped = [] {
    const char* script = std::getenv("ZERKA_INJECT");
    const char* entry = script != nullptr ? std::strstr(script, "cpu=") : nullptr;
    if (entry == nullptr)
        return false;
    const struct {
        const char* name;
        zerka::internal::cpu_level level;
    } levels[] = {{"portable", zerka::internal::cpu_level::portable},
                  {"popcnt", zerka::internal::cpu_level::popcnt_bmi},
                  {"avx2", zerka::internal::cpu_level::avx2},
                  {"avx512", zerka::internal::cpu_level::avx512}};
    for (const auto& level : levels)
        if (std::strncmp(entry + 4, level.name, std::strlen(level.name)) == 0)
            zerka::internal::cap_cpu_level(level.level);
    return true;
}();
}  // namespace

// "new=N": the first N allocations from the start of main's run (counted
// from the static initialisers of this file) go through.
namespace {
[[maybe_unused]] const bool heap_limited = [] {
    const char* script = std::getenv("ZERKA_INJECT");
    if (script != nullptr && std::strstr(script, "new=") != nullptr)
        zt::limit_allocations(static_cast<long>(injected_count("new")));
    return true;
}();
}  // namespace
