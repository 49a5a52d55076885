// SPDX-License-Identifier: BSD-2-Clause
// The listing's loops with POPCNT and BMI1 (x86-64, chosen at start): a step's count, each lowest
// set bit and its clearing take one instruction each, and the count of trailing zeros needs no top
// bit.
#include "table/list/versions.hpp"

namespace zerka::internal {

#if defined(ZERKA_X86_64_VERSIONS)

namespace {

// tzcnt gives 64 for 0, so the loops need no top bit to keep the count
// defined. The compiler's builtin is undefined for 0 whatever the target,
// hence the instruction itself.
inline __attribute__((always_inline)) std::uint32_t trailing_zeros_tzcnt(std::uint64_t bits)
{
    std::uint64_t zeros;
    asm("tzcnt %1, %0" : "=r"(zeros) : "r"(bits) : "cc");
    return static_cast<std::uint32_t>(zeros);
}

}  // namespace

__attribute__((target("popcnt,bmi"))) std::uint32_t
gather_words_bmi(const std::uint32_t* words, std::int32_t first, std::int32_t count,
                 std::uint32_t first_mask, std::uint32_t last_mask, std::uint32_t* numbers)
{
    return gather_words_inline<trailing_zeros_tzcnt>(words, first, count, first_mask, last_mask,
                                                     numbers);
}

__attribute__((target("popcnt,bmi"))) char*
put_plain_words_bmi(const std::uint32_t* words, std::int32_t first, std::int32_t count,
                    std::uint32_t first_mask, std::uint32_t last_mask, listing_state& state,
                    char* out)
{
    return put_plain_words_inline<trailing_zeros_tzcnt>(words, first, count, first_mask, last_mask,
                                                        state, out);
}

__attribute__((target("popcnt,bmi"))) std::uint32_t count_words_bmi(const std::uint32_t* words,
                                                                    std::int32_t count,
                                                                    std::uint32_t first_mask,
                                                                    std::uint32_t last_mask)
{
    return count_words_inline(words, count, first_mask, last_mask);
}

#endif

}  // namespace zerka::internal
