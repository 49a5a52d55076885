// SPDX-License-Identifier: BSD-2-Clause
// The CPU checks, from the compiler's built-in processor detection, and the
// cap on the levels chosen.
#include "process/cpu.hpp"

#include <atomic>

namespace zerka::internal {

namespace {
// Starts at the highest level, so runs_here rejects nothing by level until cap_cpu_level lowers
// it.
std::atomic<cpu_level> cap{cpu_level::avx512};
}  // namespace

void cap_cpu_level(cpu_level level)
{
    // Relaxed order is enough, since the cap stands alone and publishes no other data.
    cap.store(level, std::memory_order_relaxed);
}

cpu_level cpu_level_cap()
{
    return cap.load(std::memory_order_relaxed);
}

#if defined(ZERKA_X86_64_VERSIONS)

bool cpu_has_avx512()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl");
}

bool cpu_has_avx512_gfni()
{
    __builtin_cpu_init();
    // cpu_level has no step above avx512 for these two, so only this check separates them.
    return cpu_has_avx512() && __builtin_cpu_supports("avx512vbmi") &&
           __builtin_cpu_supports("gfni");
}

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
    // Without BMI1, tzcnt runs as bsf and differs on zero instead of faulting.
    return __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
}

#endif

}  // namespace zerka::internal
