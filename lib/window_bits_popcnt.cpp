// SPDX-License-Identifier: BSD-2-Clause
// The library's loops over the range sieve's windows with POPCNT and BMI1
// (x86-64, chosen at load): a count of 8 bytes in one instruction, a
// number's bit in another.
#include "lib/window_bits.hpp"

namespace zerka::internal {

#if defined(ZERKA_X86_64_VERSIONS)
ZERKA_WINDOW_LOOPS(popcnt, __attribute__((target("popcnt,bmi"))))
#endif

}  // namespace zerka::internal
