// SPDX-License-Identifier: BSD-2-Clause
// File helpers for the tests.
#include "support/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace zt {

// A missing file reads as an empty string, just as an empty one does; file_exists tells the two
// apart.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void remove_file(const std::string& path)
{
    (void)unlink(path.c_str());
}

// Empties the folder first, calling itself for each subfolder, since rmdir takes only an empty
// folder.
void remove_tree(const std::string& path)
{
    if (DIR* dir = opendir(path.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            std::string inner = path;
            inner += "/";
            inner += name;
            // lstat does not follow a symbolic link, so a link to a folder is itself unlinked and
            // the folder it points to stays.
            struct stat st {};
            if (lstat(inner.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                remove_tree(inner);
            else
                remove_file(inner);
        }
        closedir(dir);
    }
    (void)rmdir(path.c_str());
}

std::vector<std::string> names_in(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool file_exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// Lowest byte first, whatever the host's byte order: 0x64B4CB6E becomes 6E CB B4 64.
std::string words_to_bytes(const std::vector<std::uint32_t>& words)
{
    std::string bytes;
    for (std::uint32_t w : words)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<char>((w >> shift) & 0xFF));
    return bytes;
}

std::uint32_t word_at(const std::string& bytes, std::size_t index)
{
    // Built from the top byte down: index 1 takes bytes 7, 6, 5, 4. The cast to unsigned char
    // keeps a byte of 0x80 or more from sign-extending over the others, and at() throws
    // std::out_of_range past the end.
    std::uint32_t w = 0;
    for (int b = 3; b >= 0; --b)
        w = (w << 8) |
            static_cast<unsigned char>(bytes.at(4 * index + static_cast<std::size_t>(b)));
    return w;
}

bool write_sparse_table(const std::string& path, std::uint64_t bytes, std::uint64_t at,
                        const std::vector<std::uint32_t>& words)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    const std::string head = words_to_bytes({0x64B4CB6E});
    const std::string middle = words_to_bytes(words);
    // The size is set first, which leaves holes that read as zeros. `at` counts words, hence the
    // 4: with 1000, the words start at byte 4000. A short write counts as a failure.
    const bool written =
        ftruncate(fd, static_cast<off_t>(bytes)) == 0 &&
        pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
        pwrite(fd, middle.data(), middle.size(), static_cast<off_t>(4 * at)) ==
            static_cast<ssize_t>(middle.size());
    // close stands first so that it runs even after a failed write.
    return close(fd) == 0 && written;
}

long long bytes_read_so_far()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

}  // namespace zt
