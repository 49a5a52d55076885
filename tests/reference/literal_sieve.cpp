// SPDX-License-Identifier: BSD-2-Clause
// The plain sieve: every candidate from 5 to the word after the root is
// tested, and each prime crosses off its odd multiples from its square on.
#include "reference/literal_sieve.hpp"

#include "table/layout.hpp"

#include <cmath>

using namespace zerka::internal;

std::vector<std::uint32_t> literal_sieve(std::uint32_t max)
{
    const std::int32_t last = word_of(max);
    const auto root = static_cast<std::uint32_t>(std::sqrt(static_cast<double>(max | 63u)));
    const std::int32_t last_scan = word_of(root + 1);

    // The fill of three repeating words, a whole period at a time, so up to
    // two words past `last`.
    std::vector<std::uint32_t> word(static_cast<std::size_t>(last) + 3);
    for (std::int32_t g = 0; g <= last; g += 3) {
        word[g] = 0x6DB6DB6Du;
        word[g + 1] = 0xDB6DB6DBu;
        word[g + 2] = 0xB6DB6DB6u;
    }
    word[0] ^= 3u;

    for (std::int32_t i = 0, j = 2; i <= last_scan;) {
        if ((word[i] & bit_mask[j]) != 0) {
            std::int32_t w = 2 * i * (32 * i + 2 * j + 1) + (2 * j * (j + 1)) / 32;
            std::int32_t b = (2 * j * (j + 1)) % 32;
            while (w <= last) {
                word[w] &= clear_mask[b];
                const std::int32_t t = b + 2 * j + 1;
                w += 2 * i + (t >> 5);
                b = t & 31;
            }
        }
        if (j == 31) {
            ++i;
            j = 0;
        } else {
            ++j;
        }
    }
    word.resize(static_cast<std::size_t>(last) + 1);
    return word;
}
