// SPDX-License-Identifier: BSD-2-Clause
// The compiled versions of the listing's loops (steps.hpp), in one table:
// the portable one, and on x86-64 one for the processors with POPCNT and
// BMI1. The listing uses the first that the processor runs, chosen once at
// start; the tests and the fuzz target take every one it runs.
#pragma once

#include "process/cpu.hpp"
#include "table/list/steps.hpp"

#include <cstdint>

namespace zerka::internal {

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

// The loops of one compiled version, chosen together.
struct listing_loops {
    std::uint32_t (*gather_words)(const std::uint32_t* words, std::int32_t first,
                                  std::int32_t count, std::uint32_t first_mask,
                                  std::uint32_t last_mask, std::uint32_t* numbers);
    char* (*put_plain_words)(const std::uint32_t* words, std::int32_t first, std::int32_t count,
                             std::uint32_t first_mask, std::uint32_t last_mask,
                             listing_state& state, char* out);
    std::uint32_t (*count_words)(const std::uint32_t* words, std::int32_t count,
                                 std::uint32_t first_mask, std::uint32_t last_mask);
};
using listing_version = cpu_version<listing_loops>;

// Every version built, the fastest first; the last, the portable one, runs
// on every processor of the target.
inline constexpr listing_version LISTING_VERSIONS[] = {
#if defined(ZERKA_X86_64_VERSIONS)
    {"bmi",
     cpu_level::popcnt_bmi,
     &cpu_has_popcnt_bmi,
     {&gather_words_bmi, &put_plain_words_bmi, &count_words_bmi}},
#endif
    {"portable",
     cpu_level::portable,
     nullptr,
     {&gather_words_portable, &put_plain_words_portable, &count_words_portable}},
};

}  // namespace zerka::internal
