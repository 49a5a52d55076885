// SPDX-License-Identifier: BSD-2-Clause
// The floor of a new table file, for bench/run.py: a plain program that
// makes a new file, reserves its space as zerka does (fallocate, keeping the
// size), and writes the given count of bytes into it in 1 MiB writes from
// one buffer, as fast as the system takes them.
//
//     plain_writer FILE BYTES
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        (void)std::fprintf(stderr, "usage: plain_writer FILE BYTES\n");
        return 1;
    }
    const long long bytes = std::atoll(argv[2]);
    const int fd = open(argv[1], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || bytes < 0) {
        std::perror(argv[1]);
        return 1;
    }
    (void)fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
    constexpr std::size_t WRITE_BYTES = std::size_t{1} << 20;
    std::vector<unsigned char> buffer(WRITE_BYTES);
    std::memset(buffer.data(), 0x6e, buffer.size());
    for (long long done = 0; done < bytes;) {
        const std::size_t size = bytes - done < static_cast<long long>(WRITE_BYTES)
                                     ? static_cast<std::size_t>(bytes - done)
                                     : WRITE_BYTES;
        const ssize_t wrote = write(fd, buffer.data(), size);
        if (wrote <= 0) {
            std::perror(argv[1]);
            return 1;
        }
        done += wrote;
    }
    return close(fd) == 0 ? 0 : 1;
}
