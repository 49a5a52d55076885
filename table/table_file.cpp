// Opening and closing table files under the tool's sharing rule.
#include "table/table_file.hpp"

#include "cli/process.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

int open_locked(const char* path, int flags, int lock, const char* action)
{
    const int fd = open(path, flags | O_CLOEXEC, 0600);
    if (fd < 0)
        fatal_io(action, path);
    if (flock(fd, lock | LOCK_NB) != 0)
        fatal_io(action, path);
    return fd;
}

}  // namespace

int open_table_for_writing(const char* path)
{
    return open_locked(path, O_WRONLY | O_CREAT, LOCK_EX, "open (for writing)");
}

int open_table_for_reading(const char* path)
{
    return open_locked(path, O_RDONLY, LOCK_SH, "open (for reading)");
}

void close_written_table(int fd, const char* path)
{
    if (close(fd) != 0)
        fatal_io("write", path);
}
