// SPDX-License-Identifier: BSD-2-Clause
// The plain sieve the fast one must agree with, word for word: the fill of
// three repeating words, then crossing off by addition with carry.
#pragma once

#include <cstdint>
#include <vector>

// Words 0 ... (max >> 6) of the table for `max`, computed step by step.
std::vector<std::uint32_t> literal_sieve(std::uint32_t max);
