// The compiled versions of the listing's loops (steps.hpp): the portable
// one, and on x86-64 one for the processors with POPCNT and BMI1. The
// listing uses the one chosen at start; the tests take every one.
#pragma once

#include "table/cpu.hpp"
#include "table/list/steps.hpp"

#include <cstdint>

// The loops, compiled for the baseline of the target.
std::uint32_t gather_words_portable(const std::uint32_t* words, std::int32_t first,
                                    std::int32_t count, std::uint32_t first_mask,
                                    std::uint32_t last_mask, std::uint32_t* numbers);
char* put_plain_words_portable(const std::uint32_t* words, std::int32_t first, std::int32_t count,
                               std::uint32_t first_mask, std::uint32_t last_mask,
                               listing_state& state, char* out);
std::uint32_t count_words_portable(const std::uint32_t* words, std::int32_t count,
                                   std::uint32_t first_mask, std::uint32_t last_mask);
#if defined(ZERKA_X86_64_VERSIONS)
// The loops with the POPCNT and BMI1 instructions.
std::uint32_t gather_words_bmi(const std::uint32_t* words, std::int32_t first, std::int32_t count,
                               std::uint32_t first_mask, std::uint32_t last_mask,
                               std::uint32_t* numbers);
char* put_plain_words_bmi(const std::uint32_t* words, std::int32_t first, std::int32_t count,
                          std::uint32_t first_mask, std::uint32_t last_mask, listing_state& state,
                          char* out);
std::uint32_t count_words_bmi(const std::uint32_t* words, std::int32_t count,
                              std::uint32_t first_mask, std::uint32_t last_mask);
#endif
