// Expanding the held sieve into table words. 32 held bytes are 960 numbers,
// 15 table words: byte k becomes the 15 bits from bit 15k on, at the places
// table_place(j) = 0, 3, 5, 6, 8, 9, 11, 14 of its numbers.
#include "table/held.hpp"

#include <cstddef>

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
                t.field[v] |= static_cast<std::uint16_t>(1u << table_place(j));
    return t;
}
constexpr spread_table SPREAD = make_spread_table();

// The 480 table bits of 32 held bytes, as 15 words.
inline void expand_group(const std::uint8_t* held, std::uint32_t* out)
{
    // Four bytes make one 60-bit piece.
    std::uint64_t piece[8];
    for (std::size_t g = 0; g < 8; ++g) {
        const std::uint8_t* b = held + 4 * g;
        piece[g] = std::uint64_t{SPREAD.field[b[0]]} | std::uint64_t{SPREAD.field[b[1]]} << 15 |
                   std::uint64_t{SPREAD.field[b[2]]} << 30 |
                   std::uint64_t{SPREAD.field[b[3]]} << 45;
    }
    pack_pieces(piece, out);
}

}  // namespace

void expand_groups_portable(const std::uint8_t* held, std::uint32_t groups, std::uint32_t* out)
{
    for (std::size_t g = 0; g < groups; ++g)
        expand_group(held + g * HELD_GROUP_BYTES, out + g * GROUP_WORDS);
}

namespace {

using group_expander = void (*)(const std::uint8_t*, std::uint32_t, std::uint32_t*);

group_expander choose_expander()
{
#if defined(ZERKA_HAVE_BMI2_EXPANSION)
    // pdep is one fast instruction from Intel's Haswell and AMD's Zen 3 on;
    // on Zen 1 and 2 it is microcode, slower than the table.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("bmi2") &&
        !(__builtin_cpu_is("znver1") || __builtin_cpu_is("znver2")))
        return &expand_groups_bmi2;
#endif
    return &expand_groups_portable;
}

const group_expander expand_groups = choose_expander();

}  // namespace

void expand_words(const std::uint8_t* held, std::uint32_t first_word, std::uint32_t count,
                  std::uint32_t* out)
{
    const std::uint8_t* group = held + std::size_t{first_word / GROUP_WORDS} * HELD_GROUP_BYTES;
    const std::uint32_t whole = count / GROUP_WORDS;
    expand_groups(group, whole, out);
    const std::uint32_t done = whole * GROUP_WORDS;
    if (done < count) {
        std::uint32_t last[GROUP_WORDS];
        expand_groups(group + std::size_t{whole} * HELD_GROUP_BYTES, 1, last);
        for (std::uint32_t i = 0; done + i < count; ++i)
            out[done + i] = last[i];
    }
    // 3 and 5 are prime and have no held bits.
    if (first_word == 0 && count > 0)
        out[0] |= 0x6u;
}
