// Table files: creating and writing them under the sharing rule.
#include "table/table_file.hpp"

#include "process/ending.hpp"
#include "process/output.hpp"
#include "process/tuning.hpp"
#include "table/layout.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zerka::internal {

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

// The outcome of one maker of a new table file.
enum class made { locked, exists, lock_failed, unsupported };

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

// The scratch file of create_renamed made, locked and renamed; `folder` is
// the length of the folder part of `path`, in name_buffer.
made make_and_rename(const char* path, int folder, int& fd)
{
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
    close_keeping_errno(fd, scratch);
    return outcome;
}

// A scratch file beside the table, locked, then renamed to the table's name
// where no file has it: one name at every moment, and no hard link needed.
made create_renamed(const char* path, int& fd)
{
    const int folder = folder_of(path);
    if (folder < 0)
        return made::unsupported;
    // From just before the scratch file is made until it has the table's
    // name or is gone, a signal that ends the run waits: it would leave the
    // scratch name behind. Neither call changes errno, the reason of a
    // failure for the caller.
    hold_ending_signals();
    const made outcome = make_and_rename(path, folder, fd);
    release_ending_signals();
    return outcome;
}

// The file created under its name, then locked: the one maker with a moment
// in which the new file stands unlocked, for systems with neither unnamed
// files nor renames that keep a name.
made create_plain(const char* path, int& fd)
{
    fd = open_above_standard(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return errno == EEXIST ? made::exists : made::unsupported;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return made::locked;
    close_keeping_errno(fd, path);  // made here a moment ago
    return made::lock_failed;
}

// Makes a new, locked, empty file appear as `path` by the first maker that
// the system supports. The descriptor, or -1 and errno (EEXIST: the name
// appeared meanwhile, or is a dangling symbolic link). A run that fails
// here leaves no file of its making behind.
int create_locked(const char* path)
{
    made (*const makers[])(const char*, int&) = {&create_unnamed, &create_renamed, &create_plain};
    for (const auto maker : makers) {
        int fd = -1;
        switch (maker(path, fd)) {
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
    return -1;  // the last maker's reason
}

// Whether the run reserved disk space for its table past the file's end.
bool space_reserved = false;

}  // namespace

int open_table_for_writing(const char* path)
{
    const char* action = "open (for writing)";
    // A table on a pipe whose reader left: the write fails with EPIPE and is
    // reported, instead of the signal ending the run unreported.
    ignore_sigpipe();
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
    if (bytes >= RESERVE_TABLE_BYTES && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_size) < bytes)
        space_reserved = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) == 0;
}

int write_table_words(int fd, std::uint32_t* words, std::uint32_t count)
{
    words_to_file_order(words, count);
    return full_write(fd, words, 4 * static_cast<std::size_t>(count), SIZE_MAX);
}

void fail_table_write(int fd, const char* path, int error)
{
    // Truncating the file to its own size frees the blocks past its end,
    // reserved ones included, and keeps every byte written.
    struct stat st {};
    if (space_reserved && fstat(fd, &st) == 0)
        (void)!ftruncate(fd, st.st_size);
    errno = error;
    fatal_io("write", path);
}

void close_written_table(int fd, const char* path)
{
    // Only a table written whole is closed, and it reaches at least as far
    // as the space reserved for it: nothing is left past its end to free.
    if (close(fd) != 0)
        fatal_io("write", path);
    restore_sigpipe();
}

}  // namespace zerka::internal
