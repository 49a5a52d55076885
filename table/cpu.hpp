// SPDX-License-Identifier: BSD-2-Clause
// The CPU checks behind the one way the tool chooses code for the processor
// it runs on: each place with a specialised version keeps a pointer,
// set once when the program starts from the check below, to it or to the
// portable version beside it. Each check may be called from any static
// initialiser. Where the target has no specialised version, there is no
// check and the portable code is the only code.
#pragma once

namespace zerka::internal {

#if defined(__x86_64__) && defined(__GNUC__)
// x86-64: the versions for AVX2 (the presieve), BMI2 (the expansion) and
// POPCNT with BMI1 (the listing) are built.
#define ZERKA_X86_64_VERSIONS 1

// AVX2's 32-byte integer operations.
bool cpu_has_avx2();

// BMI2's pdep as one fast instruction: Intel from Haswell and AMD from Zen 3
// on; on Zen 1 and 2 it is microcode, slower than a table.
bool cpu_has_fast_pdep();

// POPCNT and BMI1's tzcnt.
bool cpu_has_popcnt_bmi();
#endif

}  // namespace zerka::internal
