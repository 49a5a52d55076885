// SPDX-License-Identifier: BSD-2-Clause
// Table files: opening them for reading under the sharing rule, reading
// their words and checking their head. Everything here returns its failure,
// so the library links it without the tool's ways of ending a run.
#include "table/table_read.hpp"

#include "table/layout.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zerka::internal {

void close_keeping_errno(int fd, const char* made)
{
    const int reason = errno;
    if (made != nullptr)
        (void)unlink(made);
    close(fd);
    errno = reason;
}

int open_above_standard(const char* path, int flags, mode_t mode)
{
    const int fd = open(path, flags | O_CLOEXEC, mode);
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close_keeping_errno(fd);
    return moved;
}

int open_table_for_reading(const char* path, int& fd)
{
    fd = open_above_standard(path, O_RDONLY, 0);
    if (fd < 0)
        return errno;
    if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
        close_keeping_errno(fd);
        fd = -1;
        return errno;
    }
    return 0;
}

bool is_standard_output(int fd)
{
    struct stat table {};
    struct stat output {};
    return fstat(fd, &table) == 0 && S_ISREG(table.st_mode) && fstat(STDOUT_FILENO, &output) == 0 &&
           table.st_dev == output.st_dev && table.st_ino == output.st_ino;
}

int refuse_standard_output(int& fd)
{
    if (!is_standard_output(fd))
        return 0;
    (void)close(fd);
    fd = -1;
    return EBUSY;
}

std::int64_t trusted_size(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return -1;
    return st.st_size;
}

int read_table_part_or_error(int fd, std::uint32_t* words, std::uint32_t offset, std::uint32_t size,
                             std::uint32_t& got)
{
    auto* at = reinterpret_cast<unsigned char*>(words);
    got = 0;
    int error = 0;
    while (got < size) {
        const ssize_t done = pread(fd, at + got, size - got, static_cast<off_t>(offset) + got);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0) {
            error = errno;
            break;
        }
        if (done == 0)
            break;
        got += static_cast<std::uint32_t>(done);
    }
    words_from_file_order(words, got / 4);
    return error;
}

namespace {

// One read of up to `request` bytes from where the file stands (again when
// a signal interrupted it before any byte came), the whole words read
// turned into host order; `count` is the read's count.
int read_table_once(int fd, std::uint32_t* words, std::int32_t request, std::int32_t& count)
{
    ssize_t done = read(fd, words, static_cast<std::size_t>(request));
    while (done < 0 && errno == EINTR)  // a signal's handler ran before anything was read
        done = read(fd, words, static_cast<std::size_t>(request));
    count = done < 0 ? 0 : static_cast<std::int32_t>(done);
    if (done < 0)
        return errno;
    words_from_file_order(words, static_cast<std::size_t>(done) / 4);
    return 0;
}

}  // namespace

int read_table_stream(int fd, std::uint32_t* window, std::int32_t window_bytes,
                      std::int32_t request, bool signature_first, reserve_for_stream reserve,
                      void* context, streamed_table& streamed)
{
    streamed = streamed_table{window, 0, false};
    int error = read_table_once(fd, window, request < window_bytes ? request : window_bytes,
                                streamed.extent_bytes);
    if (error != 0 || streamed.extent_bytes < window_bytes || request <= window_bytes)
        return error;
    if (signature_first && window[0] != TABLE_SIGNATURE)
        return 0;
    auto* words = reserve(static_cast<std::size_t>(request), context);
    if (words == nullptr)
        return errno;
    std::memcpy(words, window, static_cast<std::size_t>(window_bytes));
    streamed.words = words;
    streamed.reserved = true;
    std::int32_t more = 0;
    error = read_table_once(fd, words + window_bytes / 4, request - window_bytes, more);
    streamed.extent_bytes += more;
    return error;
}

table_head check_table_head(std::int64_t extent, std::int64_t request, std::uint32_t word0)
{
    // The signature first: a file of four bytes or more with the wrong word
    // 0 is no table, however short it is.
    if (extent >= 4 && word0 != TABLE_SIGNATURE)
        return table_head::not_a_table;
    if (extent >= request)
        return table_head::complete;
    return extent / 4 == 0 ? table_head::too_short : table_head::cut_back;
}

}  // namespace zerka::internal
