// SPDX-License-Identifier: BSD-2-Clause
// The CPU checks, from the compiler's built-in processor detection.
#include "table/cpu.hpp"

namespace zerka::internal {

#if defined(ZERKA_X86_64_VERSIONS)

bool cpu_has_avx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

bool cpu_has_fast_pdep()
{
    __builtin_cpu_init();
    // Zen 1 and 2 report BMI2 too, so the feature bit alone would let them through.
    return __builtin_cpu_supports("bmi2") &&
           !(__builtin_cpu_is("znver1") || __builtin_cpu_is("znver2"));
}

bool cpu_has_popcnt_bmi()
{
    __builtin_cpu_init();
    // Without BMI1, tzcnt's encoding runs as bsf instead of faulting.
    return __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
}

#endif

}  // namespace zerka::internal
