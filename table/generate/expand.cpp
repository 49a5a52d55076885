// SPDX-License-Identifier: BSD-2-Clause
// Expanding the mod-30 sieve into table words, portably with a table of
// spread bytes, and the choice of version.
#include "table/generate/expand.hpp"

#include "table/layout.hpp"

namespace zerka::internal {

namespace {

// Byte value -> its 15-bit field of table bits.
struct spread_table {
    std::uint16_t field[256];
};

constexpr spread_table make_spread_table()
{
    spread_table t{};
    for (std::uint32_t v = 0; v < 256; ++v)
        for (std::uint32_t j = 0; j < 8; ++j)
            if ((v >> j) & 1u)
                t.field[v] |= static_cast<std::uint16_t>(bit_mask[table_place(j)]);
    return t;
}
constexpr spread_table SPREAD = make_spread_table();

// The 480 table bits of a group's 32 bytes, as 15 words.
inline void expand_group(const std::uint8_t* sieve, std::uint32_t* out)
{
    // Four bytes make one 60-bit piece.
    std::uint64_t piece[8];
    for (std::size_t g = 0; g < 8; ++g) {
        const std::uint8_t* b = sieve + 4 * g;
        piece[g] = std::uint64_t{SPREAD.field[b[0]]} | std::uint64_t{SPREAD.field[b[1]]} << 15 |
                   std::uint64_t{SPREAD.field[b[2]]} << 30 |
                   std::uint64_t{SPREAD.field[b[3]]} << 45;
    }
    pack_pieces(piece, out);
}

}  // namespace

void expand_groups_portable(const std::uint8_t* sieve, std::uint32_t groups, std::uint32_t* out)
{
    for (std::size_t g = 0; g < groups; ++g)
        expand_group(sieve + g * MOD30_GROUP_BYTES, out + g * GROUP_WORDS);
}

void expand_words(const std::uint8_t* sieve, std::uint32_t first_word, std::uint32_t count,
                  std::uint32_t* out)
{
    static const group_expander expand_groups =
        choose_version(EXPANSION_VERSIONS).loops.expand_groups;
    const std::uint8_t* group = sieve + std::size_t{first_word / GROUP_WORDS} * MOD30_GROUP_BYTES;
    const std::uint32_t whole_groups = count / GROUP_WORDS;
    expand_groups(group, whole_groups, out);
    const std::uint32_t done = whole_groups * GROUP_WORDS;
    if (done < count) {
        std::uint32_t last[GROUP_WORDS];
        expand_groups(group + std::size_t{whole_groups} * MOD30_GROUP_BYTES, 1, last);
        for (std::uint32_t i = 0; done + i < count; ++i)
            out[done + i] = last[i];
    }
    // 3 and 5 are prime and have no bits in the mod-30 sieve.
    if (first_word == 0 && count > 0)
        out[0] |= bit_mask[1] | bit_mask[2];
}

}  // namespace zerka::internal
