// Linked with --wrap=flock,linkat,renameat2,open,open64,pread,pread64 into
// a test program: the calls named in ZERKA_INJECT ("flock=ENOLCK,linkat=kill", one
// entry a call) fail with that error, or end the process by SIGKILL where
// they stand, as a kill at that moment would. "tmpfile" names the open of
// an unnamed file (O_TMPFILE). Every other call goes through.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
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

namespace {

// What ZERKA_INJECT says of `call`: 0 to go through, -1 to be killed, or the
// error number to fail with.
int injected(const char* call)
{
    const char* script = std::getenv("ZERKA_INJECT");
    if (script == nullptr)
        return 0;
    const std::size_t length = std::strlen(call);
    for (const char* entry = script; entry != nullptr;) {
        if (std::strncmp(entry, call, length) == 0 && entry[length] == '=') {
            const char* action = entry + length + 1;
            const struct {
                const char* name;
                int error;
            } actions[] = {{"kill", -1},       {"ENOLCK", ENOLCK}, {"EOPNOTSUPP", EOPNOTSUPP},
                           {"EINVAL", EINVAL}, {"EPERM", EPERM},   {"ENOSYS", ENOSYS},
                           {"EISDIR", EISDIR}};
            for (const auto& a : actions)
                if (std::strncmp(action, a.name, std::strlen(a.name)) == 0)
                    return a.error;
        }
        entry = std::strchr(entry, ',');
        if (entry != nullptr)
            ++entry;
    }
    return 0;
}

// Fails with the injected error, or is killed: true when the call must not
// go through.
bool fault(const char* call)
{
    const int action = injected(call);
    if (action < 0)
        (void)std::raise(SIGKILL);
    errno = action;
    return action != 0;
}

}  // namespace

extern "C" int __wrap_flock(int fd, int operation)
{
    return fault("flock") ? -1 : __real_flock(fd, operation);
}

extern "C" int __wrap_linkat(int from_dir, const char* from, int to_dir, const char* to, int flags)
{
    return fault("linkat") ? -1 : __real_linkat(from_dir, from, to_dir, to, flags);
}

extern "C" int __wrap_renameat2(int from_dir, const char* from, int to_dir, const char* to,
                                unsigned flags)
{
    return fault("renameat2") ? -1 : __real_renameat2(from_dir, from, to_dir, to, flags);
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
        return real(path, flags, mode);                                                            \
    }
ZERKA_WRAP_OPEN(__wrap_open, __real_open)
ZERKA_WRAP_OPEN(__wrap_open64, __real_open64)
#undef ZERKA_WRAP_OPEN

// Counted faults: "pread=N" fails the Nth read of a table part (counted over
// every thread, from 1) with EIO; "pthread_create=N" lets the first N
// thread starts through and fails every later one with EAGAIN.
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
