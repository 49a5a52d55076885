// Table files: opening under the sharing rule, reading and writing.
#include "table/table_file.hpp"

#include "process/ending.hpp"
#include "table/layout.hpp"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// open(2), with a descriptor that lands on 0, 1 or 2 (the process started
// with one closed and /dev/null could not stand in) moved above them, so
// the table can never receive what is printed. -1 and errno on failure.
int open_above_standard(const char* path, int flags, mode_t mode)
{
    const int fd = open(path, flags | O_CLOEXEC, mode);
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int reason = errno;
    close(fd);
    errno = reason;
    return moved;
}

void lock(int fd, int operation, const char* action, const char* path)
{
    if (flock(fd, operation | LOCK_NB) != 0)
        fatal_io(action, path);
}

// Room for the scratch name beside any path that open can take.
char scratch_name[PATH_MAX + 32];

// Makes a new, locked, empty file appear as `path`: it is created under a
// scratch name in the same directory, locked, and linked into place. The
// descriptor, or -1 and errno (EEXIST: the name appeared meanwhile).
int create_locked(const char* path)
{
    const std::size_t length = std::strlen(path);
    if (length >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const char* slash = std::strrchr(path, '/');
    const std::size_t directory = slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
    std::memcpy(scratch_name, path, directory);
    int fd = -1;
    for (unsigned attempt = 0; fd < 0; ++attempt) {
        (void)std::snprintf(scratch_name + directory, sizeof scratch_name - directory,
                            ".zerka-%ld-%u", static_cast<long>(getpid()), attempt);
        fd = open_above_standard(scratch_name, O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0 && (errno != EEXIST || attempt == 100))
            return -1;
    }
    // Nobody else knows the scratch name, so the lock is there to be had.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || link(scratch_name, path) != 0) {
        const int reason = errno;
        (void)unlink(scratch_name);
        close(fd);
        errno = reason;
        return -1;
    }
    (void)unlink(scratch_name);
    return fd;
}

}  // namespace

int open_table_for_writing(const char* path)
{
    const char* action = "open (for writing)";
    // Twice at most: a name that appears while it is being created is then
    // opened as the existing file it now is.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = open_above_standard(path, O_WRONLY, 0);
        if (fd < 0 && errno != ENOENT)
            fatal_io(action, path);
        if (fd >= 0) {
            lock(fd, LOCK_EX, action, path);
            return fd;
        }
        fd = create_locked(path);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            break;
    }
    // Where the name cannot be linked (a file system without hard links, a
    // dangling symbolic link, a missing directory), the plain create gives
    // the file or the system's own reason why not.
    const int fd = open_above_standard(path, O_WRONLY | O_CREAT, 0600);
    if (fd < 0)
        fatal_io(action, path);
    lock(fd, LOCK_EX, action, path);
    return fd;
}

void write_table(int fd, const char* path, std::uint32_t* words, std::uint32_t count)
{
    words_to_file_order(words, count);
    // Past a file-size limit a write fails with EFBIG instead of the signal
    // ending the run unreported.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    (void)sigaction(SIGXFSZ, &ignore, &previous);
    const auto* data = reinterpret_cast<const unsigned char*>(words);
    std::size_t left = 4 * static_cast<std::size_t>(count);
    while (left > 0) {
        const ssize_t done = write(fd, data, left);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            fatal_io("write", path);
        if (done == 0) {
            // Nothing moved and no reason given: the device took no more.
            errno = ENOSPC;
            fatal_io("write", path);
        }
        data += done;
        left -= static_cast<std::size_t>(done);
    }
    (void)sigaction(SIGXFSZ, &previous, nullptr);
}

void close_written_table(int fd, const char* path)
{
    if (close(fd) != 0)
        fatal_io("write", path);
}

int open_table_for_reading(const char* path)
{
    const int fd = open_above_standard(path, O_RDONLY, 0);
    if (fd < 0)
        fatal_io("open (for reading)", path);
    lock(fd, LOCK_SH, "open (for reading)", path);
    return fd;
}

std::int64_t trusted_size(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return -1;
    return st.st_size;
}

std::uint32_t read_table_part(int fd, const char* path, std::uint32_t* words, std::uint32_t offset,
                              std::uint32_t size)
{
    auto* at = reinterpret_cast<unsigned char*>(words);
    std::uint32_t done = 0;
    while (done < size) {
        const ssize_t got = pread(fd, at + done, size - done, static_cast<off_t>(offset) + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fatal_io("read", path);
        if (got == 0)
            break;
        done += static_cast<std::uint32_t>(got);
    }
    words_from_file_order(words, done / 4);
    return done;
}

std::int32_t read_table_once(int fd, const char* path, std::uint32_t* words, std::int32_t request)
{
    const ssize_t count = read(fd, words, static_cast<std::size_t>(request));
    if (count < 0)
        fatal_io("read", path);
    words_from_file_order(words, static_cast<std::size_t>(count) / 4);
    return static_cast<std::int32_t>(count);
}
