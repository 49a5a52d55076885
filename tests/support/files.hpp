// SPDX-License-Identifier: BSD-2-Clause
// File helpers for the tests: whole files in and out, table words as bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zt {

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);
// Removal where a leftover only costs space in /tmp: the result is not needed.
void remove_file(const std::string& path);
void remove_tree(const std::string& path);
// The names in a folder but . and .., sorted.
std::vector<std::string> names_in(const std::string& folder);

// The bytes of a little-endian word sequence, as a table file holds them.
std::string words_to_bytes(const std::vector<std::uint32_t>& words);
std::uint32_t word_at(const std::string& bytes, std::size_t index);

// A table file of `bytes` bytes all holes but word 0, the signature, and
// `words` from word `at` on: a large table that costs no disk. False where
// it could not be written.
bool write_sparse_table(const std::string& path, std::uint64_t bytes, std::uint64_t at,
                        const std::vector<std::uint32_t>& words);

// The bytes this process and the children it has waited for have read
// (rchar of /proc/self/io), or -1 where the system does not say: what a
// question read of a table.
long long bytes_read_so_far();

}  // namespace zt
