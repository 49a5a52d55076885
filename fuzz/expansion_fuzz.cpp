// SPDX-License-Identifier: BSD-2-Clause
// Fuzzes the expansion of the mod-30 sieve into table words, every compiled
// version, against the plain meaning of a bit: bit j of byte k is the number
// 30k + RESIDUES[j], which is bit (30k + RESIDUES[j] - 1) / 2 of the table.
#include "table/generate/expand.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace zerka::internal;

namespace {

// Table words from `groups` groups of `bytes`, bit by bit; with 3 and 5,
// which have no bits of their own, where the words start at word 0.
std::vector<std::uint32_t> words_bit_by_bit(const std::uint8_t* bytes, std::uint32_t groups,
                                            bool from_word_0)
{
    std::vector<std::uint32_t> words(std::size_t{groups} * GROUP_WORDS, 0);
    for (std::uint32_t k = 0; k < groups * MOD30_GROUP_BYTES; ++k)
        for (std::uint32_t j = 0; j < 8; ++j)
            if ((bytes[k] >> j & 1u) != 0) {
                const std::uint32_t bit = (30 * k + RESIDUES[j] - 1) / 2;
                words[bit / 32] |= 1u << (bit % 32);
            }
    if (from_word_0 && !words.empty())
        words[0] |= 1u << 1 | 1u << 2;  // the numbers 3 and 5
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte: how many words to make, short of whole groups.
    const std::uint32_t short_of = data[0] % GROUP_WORDS;
    const std::uint8_t* bytes = data + 1;
    const auto groups = static_cast<std::uint32_t>((size - 1) / MOD30_GROUP_BYTES);
    if (groups == 0)
        return 0;
    const std::vector<std::uint32_t> expected = words_bit_by_bit(bytes, groups, false);

    std::vector<std::uint32_t> words(expected.size());
    for (const expansion_version& version : EXPANSION_VERSIONS) {
        bool runs = runs_here(version);
#if defined(ZERKA_X86_64_VERSIONS)
        // A slow pdep is right all the same: only BMI2 itself is needed.
        if (std::strcmp(version.name, "bmi2") == 0)
            runs = __builtin_cpu_supports("bmi2");
#endif
        if (!runs)
            continue;
        std::fill(words.begin(), words.end(), 0xA5A5A5A5u);
        version.loops.expand_groups(bytes, groups, words.data());
        if (words != expected)
            std::abort();
    }
    // The chosen version, from word 0 and ending inside the last group.
    const std::vector<std::uint32_t> from_0 = words_bit_by_bit(bytes, groups, true);
    const std::uint32_t count = groups * GROUP_WORDS - short_of;
    std::vector<std::uint32_t> chosen(count);
    expand_words(bytes, 0, count, chosen.data());
    if (std::memcmp(chosen.data(), from_0.data(), 4 * std::size_t{count}) != 0)
        std::abort();
    return 0;
}
