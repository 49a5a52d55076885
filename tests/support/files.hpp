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

}  // namespace zt
