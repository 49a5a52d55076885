// SPDX-License-Identifier: BSD-2-Clause
// Table files: creating and writing them under the sharing rule.
#include "table/table_write.hpp"

#include "process/signals.hpp"
#include "process/write_loop.hpp"
#include "table/layout.hpp"
#include "table/table_read.hpp"
#include "table/tuning.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zerka::internal {

namespace {

// Room for a scratch name or a descriptor's name beside any path that open
// can take.
constexpr std::size_t NAME_BYTES = PATH_MAX + 32;

// The folder part of `path`, with its slash, in `name`; its length, or -1
// and ENAMETOOLONG.
int folder_of(const char* path, char (&name)[NAME_BYTES])
{
    const std::size_t length = std::strlen(path);
    if (length >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const char* slash = std::strrchr(path, '/');
    const std::size_t folder = slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
    std::memcpy(name, path, folder);
    name[folder] = '\0';
    return static_cast<int>(folder);
}

// The outcome of one maker of a new table file.
enum class made { locked, exists, lock_failed, unsupported };

// An unnamed file in the folder of `path`, opened by `access` (O_WRONLY,
// or O_RDWR to be read back), locked, into `fd`.
made open_unnamed(const char* path, int access, int& fd)
{
    char name[NAME_BYTES];
    const int folder = folder_of(path, name);
    if (folder < 0)
        return made::unsupported;
    if (folder == 0)
        std::memcpy(name, ".", 2);
    fd = open_above_standard(name, access | O_TMPFILE, 0600);
    if (fd < 0)
        return made::unsupported;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close_keeping_errno(fd);
        return made::lock_failed;
    }
    return made::locked;
}

// Gives the unnamed file `fd` the name `path`: true, or false and errno
// (EEXIST: the name is taken). The descriptor's name under /proc links
// without privileges; AT_EMPTY_PATH, where /proc is missing, with them.
bool link_unnamed(int fd, const char* path)
{
    char name[NAME_BYTES];
    (void)std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, name, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0 ||
           (errno == ENOENT && linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0);
}

// An unnamed file in the folder, locked, then given its name: until the
// link it has no name at all, so a run that ends there leaves nothing.
made create_unnamed(const char* path, int& fd)
{
    const made opened = open_unnamed(path, O_WRONLY, fd);
    if (opened != made::locked)
        return opened;
    if (link_unnamed(fd, path))
        return made::locked;
    const made outcome = errno == EEXIST ? made::exists : made::unsupported;
    close_keeping_errno(fd);
    return outcome;
}

// The scratch file of create_renamed made, locked and renamed; `scratch`
// holds the folder part of `path`, `folder` bytes long.
made make_and_rename(const char* path, char (&scratch)[NAME_BYTES], int folder, int& fd)
{
    fd = -1;
    for (unsigned attempt = 0; fd < 0; ++attempt) {
        (void)std::snprintf(scratch + folder, sizeof scratch - static_cast<std::size_t>(folder),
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
    char scratch[NAME_BYTES];
    const int folder = folder_of(path, scratch);
    if (folder < 0)
        return made::unsupported;
    // From just before the scratch file is made until it has the table's
    // name or is gone, a signal that ends the run waits: it would leave the
    // scratch name behind. Neither call changes errno, the reason of a
    // failure for the caller.
    sigset_t before;
    hold_ending_signals(before);
    const made outcome = make_and_rename(path, scratch, folder, fd);
    release_ending_signals(before);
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

// An existing file opened by `open_flags`, then locked; the descriptor, or
// -1 and errno.
int open_locked(const char* path, int open_flags, mode_t mode)
{
    const int fd = open_above_standard(path, open_flags, mode);
    if (fd < 0)
        return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close_keeping_errno(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int open_table_writer(table_writer& writer, const char* path)
{
    writer = table_writer{};
    writer.path = path;
    // Twice at most: a name that appears while it is being created is then
    // opened as the existing file it now is.
    for (int attempt = 0; attempt < 2; ++attempt) {
        writer.fd = open_locked(path, O_WRONLY, 0);
        if (writer.fd >= 0)
            return 0;
        if (errno != ENOENT)
            return errno;
        writer.fd = create_locked(path);
        if (writer.fd >= 0)
            return 0;
        if (errno != EEXIST)
            return errno;
    }
    // A name that is there but cannot be opened: a dangling symbolic link,
    // whose target the plain create makes.
    writer.fd = open_locked(path, O_WRONLY | O_CREAT, 0600);
    return writer.fd >= 0 ? 0 : errno;
}

int open_unnamed_table_writer(table_writer& writer, const char* path)
{
    writer = table_writer{};
    writer.path = path;
    const std::size_t length = std::strlen(path);
    if (length == 0 || path[length - 1] == '/')
        return ENOENT;
    struct stat st {};
    if (lstat(path, &st) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    int fd = -1;
    if (open_unnamed(path, O_RDWR, fd) != made::locked)
        return errno;
    writer.fd = fd;
    return 0;
}

int open_existing_table_writer(table_writer& writer, const char* path)
{
    writer = table_writer{};
    writer.path = path;
    // A path descriptor opens nothing: no fifo waits for a reader, no device
    // sees an open. The file it names is then opened through it, the same
    // file whatever the name comes to meanwhile.
    const int found = open_above_standard(path, O_PATH, 0);
    if (found < 0)
        return errno;
    struct stat st {};
    int error = 0;
    if (fstat(found, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = ENODEV;
    if (error == 0) {
        char name[NAME_BYTES];
        (void)std::snprintf(name, sizeof name, "/proc/self/fd/%d", found);
        writer.fd = open_locked(name, O_WRONLY, 0);
        error = writer.fd < 0 ? errno : refuse_standard_output(writer.fd);
    }
    (void)close(found);
    return error;
}

namespace {

// Bytes copied at a time from an unnamed table into its named file, whose
// blocks are then given back: the copy needs the table's space once over,
// and a caught signal waits for one piece at most, as for one write.
constexpr off_t COPY_BYTES = off_t{1} << 20;

// Moves the piece of `from` at `at`, at most `piece` bytes, into `to` where
// it stands, through `scratch` (`scratch_bytes`): for a target that takes
// write(2) but not sendfile(2) (a device such as /dev/full). Returns 0 or
// the error number of what failed; `at` is past what was moved.
int copy_piece_by_write(int from, int to, off_t& at, off_t piece, void* scratch,
                        std::size_t scratch_bytes)
{
    const std::size_t size = static_cast<std::size_t>(piece) < scratch_bytes
                                 ? static_cast<std::size_t>(piece)
                                 : scratch_bytes;
    ssize_t got = -1;
    do
        got = pread(from, scratch, size, at);
    while (got < 0 && errno == EINTR);
    if (got <= 0)
        return got < 0 ? errno : EIO;  // the unnamed file is no shorter than it said
    if (const int error =
            full_write(to, scratch, static_cast<std::size_t>(got), static_cast<std::size_t>(got)))
        return error;
    at += got;
    return 0;
}

// Copies the whole of the unnamed file `from` into `to` where it stands,
// by sendfile(2), or by write(2) through `scratch` once the target refuses
// it; `stop`, where given, is asked before each piece. Into a regular file
// the blocks of `from` behind the copy are freed (where the file system
// can): sendfile has copied them. Into anything else they stay, since a
// pipe that sendfile fed holds the pages themselves until its reader takes
// them, and a page freed under it would reach the reader as zeros. Returns
// 0, EINTR where `stop` said so, or the error number of what failed.
int copy_file(int from, int to, void* scratch, std::size_t scratch_bytes, bool (*stop)())
{
    struct stat st {};
    struct stat target {};
    if (fstat(from, &st) != 0 || fstat(to, &target) != 0)
        return errno;
    const bool free_behind = S_ISREG(target.st_mode);
    bool by_write = false;
    off_t at = 0;
    while (at < st.st_size) {
        if (stop != nullptr && stop())
            return EINTR;
        const off_t start = at;
        const off_t piece = st.st_size - at < COPY_BYTES ? st.st_size - at : COPY_BYTES;
        if (by_write) {
            if (const int error = copy_piece_by_write(from, to, at, piece, scratch, scratch_bytes))
                return error;
        } else {
            const ssize_t moved = sendfile(to, from, &at, static_cast<std::size_t>(piece));
            if (moved < 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) &&
                scratch_bytes > 0) {
                by_write = true;  // a target without splice: its own write says why it fails
                continue;
            }
            if (moved < 0 && errno == EINTR)
                continue;  // the note is seen above
            if (moved <= 0)
                return moved < 0 ? errno : ENOSPC;
        }
        if (free_behind)
            (void)fallocate(from, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, start, at - start);
    }
    return 0;
}

}  // namespace

int name_unnamed_table(table_writer& writer, bool& open_failed, void* scratch,
                       std::size_t scratch_bytes, bool (*stop)())
{
    open_failed = false;
    if (link_unnamed(writer.fd, writer.path))
        return 0;
    table_writer named{};
    int error = open_table_writer(named, writer.path);
    if (error == 0)  // a name that appeared meanwhile as what the run prints to
        error = refuse_standard_output(named.fd);
    if (error != 0) {
        open_failed = true;
        (void)close(writer.fd);
        writer.fd = -1;
        return error;
    }
    error = copy_file(writer.fd, named.fd, scratch, scratch_bytes, stop);
    (void)close(writer.fd);
    writer = named;
    return error;
}

void reserve_table_space(table_writer& writer, std::uint64_t bytes)
{
    struct stat st {};
    if (bytes >= RESERVE_TABLE_BYTES && fstat(writer.fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_size) < bytes)
        writer.space_reserved =
            fallocate(writer.fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) == 0;
}

int write_table_words(table_writer& writer, std::uint32_t* words, std::uint32_t count)
{
    words_to_file_order(words, count);
    return full_write(writer.fd, words, 4 * static_cast<std::size_t>(count), SIZE_MAX);
}

int write_table_words_through(table_writer& writer, const std::uint32_t* words, std::uint32_t count,
                              std::uint32_t* buffer, std::uint32_t buffer_words)
{
    if (HOST_IS_LITTLE_ENDIAN)
        return full_write(writer.fd, words, 4 * static_cast<std::size_t>(count), SIZE_MAX);
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t part = count - done < buffer_words ? count - done : buffer_words;
        std::memcpy(buffer, words + done, 4 * static_cast<std::size_t>(part));
        if (const int error = write_table_words(writer, buffer, part))
            return error;
        done += part;
    }
    return 0;
}

void abandon_table_write(table_writer& writer)
{
    const int reason = errno;
    // Truncating the file to its own size frees the blocks past its end,
    // reserved ones included, and keeps every byte written.
    struct stat st {};
    if (writer.space_reserved && fstat(writer.fd, &st) == 0)
        (void)!ftruncate(writer.fd, st.st_size);
    (void)close(writer.fd);
    writer.fd = -1;
    errno = reason;
}

int close_table_writer(table_writer& writer)
{
    // Only a table written whole is closed, and it reaches at least as far
    // as the space reserved for it: nothing is left past its end to free.
    const int fd = writer.fd;
    writer.fd = -1;
    return close(fd) == 0 ? 0 : errno;
}

}  // namespace zerka::internal
