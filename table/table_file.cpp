// Table files: creating and writing them under the sharing rule.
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

void lock(int fd, int operation, const char* action, const char* path)
{
    if (flock(fd, operation | LOCK_NB) != 0)
        fatal_io(action, path);
}

// Room for a scratch name or a descriptor's name beside any path that open
// can take.
char name_buffer[PATH_MAX + 32];

// The folder part of `path`, with its slash, in name_buffer; its length, or
// -1 and ENAMETOOLONG.
int folder_of(const char* path)
{
    const std::size_t length = std::strlen(path);
    if (length >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const char* slash = std::strrchr(path, '/');
    const std::size_t folder = slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
    std::memcpy(name_buffer, path, folder);
    name_buffer[folder] = '\0';
    return static_cast<int>(folder);
}

// The outcome of one way of making a new table file.
enum class made { locked, exists, lock_failed, unsupported };

// Closes `fd` keeping errno.
void close_keeping_errno(int fd)
{
    const int reason = errno;
    close(fd);
    errno = reason;
}

// Removes `name`, a file this run made, and closes `fd`, keeping errno.
void discard_made_file(const char* name, int fd)
{
    const int reason = errno;
    (void)unlink(name);
    close(fd);
    errno = reason;
}

// An unnamed file in the folder, locked, then given its name: until the
// link it has no name at all, so a run that ends there leaves nothing.
made create_unnamed(const char* path, int& fd)
{
    const int folder = folder_of(path);
    if (folder < 0)
        return made::unsupported;
    if (folder == 0)
        std::memcpy(name_buffer, ".", 2);
    fd = open_above_standard(name_buffer, O_WRONLY | O_TMPFILE, 0600);
    if (fd < 0)
        return made::unsupported;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close_keeping_errno(fd);
        return made::lock_failed;
    }
    // The descriptor's name under /proc links without privileges;
    // AT_EMPTY_PATH, where /proc is missing, with them.
    (void)std::snprintf(name_buffer, sizeof name_buffer, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, name_buffer, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0 ||
        (errno == ENOENT && linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0))
        return made::locked;
    const made outcome = errno == EEXIST ? made::exists : made::unsupported;
    close_keeping_errno(fd);
    return outcome;
}

// A scratch file beside the table, locked, then renamed to the table's name
// where no file has it: one name at every moment, and no hard link needed.
made create_renamed(const char* path, int& fd)
{
    const int folder = folder_of(path);
    if (folder < 0)
        return made::unsupported;
    char* scratch = name_buffer;
    fd = -1;
    for (unsigned attempt = 0; fd < 0; ++attempt) {
        (void)std::snprintf(scratch + folder, sizeof name_buffer - static_cast<std::size_t>(folder),
                            ".zerka-%ld-%u", static_cast<long>(getpid()), attempt);
        fd = open_above_standard(scratch, O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0 && (errno != EEXIST || attempt == 100))
            return made::unsupported;
    }
    made outcome = made::locked;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        outcome = made::lock_failed;
    else if (renameat2(AT_FDCWD, scratch, AT_FDCWD, path, RENAME_NOREPLACE) == 0)
        return made::locked;
    else
        outcome = errno == EEXIST ? made::exists : made::unsupported;
    discard_made_file(scratch, fd);
    return outcome;
}

// The file created under its name, then locked: the one way with a moment
// in which the new file stands unlocked, for systems with neither unnamed
// files nor renames that keep a name.
made create_plain(const char* path, int& fd)
{
    fd = open_above_standard(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return errno == EEXIST ? made::exists : made::unsupported;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return made::locked;
    discard_made_file(path, fd);  // made here a moment ago
    return made::lock_failed;
}

// Makes a new, locked, empty file appear as `path` by the first way the
// system offers. The descriptor, or -1 and errno (EEXIST: the name
// appeared meanwhile, or is a dangling symbolic link). A run that fails
// here leaves no file of its making behind.
int create_locked(const char* path)
{
    made (*const ways[])(const char*, int&) = {&create_unnamed, &create_renamed, &create_plain};
    for (const auto way : ways) {
        int fd = -1;
        switch (way(path, fd)) {
        case made::locked:
            return fd;
        case made::exists:
            errno = EEXIST;
            return -1;
        case made::lock_failed:
            return -1;
        case made::unsupported:
            break;
        }
    }
    return -1;  // the last way's reason
}

// SIGPIPE's disposition while a table is written.
struct sigaction pipe_signal_before {};

}  // namespace

int open_table_for_writing(const char* path)
{
    const char* action = "open (for writing)";
    // A table on a pipe whose reader left: the write fails with EPIPE and is
    // reported, instead of the signal ending the run unreported.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    (void)sigaction(SIGPIPE, &ignore, &pipe_signal_before);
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
            fatal_io(action, path);
    }
    // A name that is there but cannot be opened: a dangling symbolic link,
    // whose target the plain create makes.
    const int fd = open_above_standard(path, O_WRONLY | O_CREAT, 0600);
    if (fd < 0)
        fatal_io(action, path);
    lock(fd, LOCK_EX, action, path);
    return fd;
}

void reserve_table_space(int fd, std::uint64_t bytes)
{
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_size) < bytes)
        (void)fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
}

int write_table_words(int fd, std::uint32_t* words, std::uint32_t count)
{
    words_to_file_order(words, count);
    const auto* data = reinterpret_cast<const unsigned char*>(words);
    std::size_t left = 4 * static_cast<std::size_t>(count);
    while (left > 0) {
        const ssize_t done = write(fd, data, left);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return errno;
        if (done == 0)
            return ENOSPC;  // nothing moved and no reason given: the device took no more
        data += done;
        left -= static_cast<std::size_t>(done);
    }
    return 0;
}

void close_written_table(int fd, const char* path)
{
    if (close(fd) != 0)
        fatal_io("write", path);
    (void)sigaction(SIGPIPE, &pipe_signal_before, nullptr);
}
