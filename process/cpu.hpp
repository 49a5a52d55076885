// SPDX-License-Identifier: BSD-2-Clause
// The one way the tool and the library choose code for the processor they
// run on. Each loop with specialised versions keeps them in a table of its
// own (of cpu_version), fastest first and the portable one last, each with
// the level of instructions it needs and its check; choose_version takes
// the first that the processor runs, at most at the cap, once, on the
// loop's first use.
// The tests walk the same tables and compare every version the processor
// runs with the portable one. Where the target has no specialised version,
// the portable code is the only code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zerka::internal {

// The levels of instructions that a version may need, in order.
enum class cpu_level : std::uint8_t {
    portable,    // the target's baseline
    popcnt_bmi,  // x86-64: POPCNT and BMI1's tzcnt
    avx2,        // x86-64: AVX2, or BMI2
    avx512,      // x86-64: AVX-512 F, BW and VL, with VBMI and GFNI where a version says
};

// Caps the levels that choose_version may choose at `level`: for the test
// and benchmark builds, which compare the versions on one machine (the
// tool itself reads no environment, and never caps). Call before the first
// choice: a loop that has chosen keeps its version.
void cap_cpu_level(cpu_level level);
cpu_level cpu_level_cap();

#if defined(__x86_64__) && defined(__GNUC__)
// x86-64: the versions for AVX-512 (the presieve, the expansion), AVX2 (the presieve),
// BMI2 (the expansion) and POPCNT with BMI1 (the listing, the library) are
// built.
#define ZERKA_X86_64_VERSIONS 1

// AVX-512 F, BW and VL: 64-byte integer operations.
bool cpu_has_avx512();

// AVX-512 with VBMI's byte shuffles across a register and GFNI's affine
// transforms of bytes.
bool cpu_has_avx512_gfni();

// AVX2's 32-byte integer operations.
bool cpu_has_avx2();

// BMI2's pdep as one fast instruction: Intel from Haswell and AMD from Zen 3
// on; on Zen 1 and 2 it is microcode, slower than a table.
bool cpu_has_fast_pdep();

// POPCNT and BMI1's tzcnt.
bool cpu_has_popcnt_bmi();
#endif

// One compiled version of a loop, or of a few loops chosen together: its
// name (for the tests' messages), the level of instructions it needs, the
// check that this processor has them (null: every processor of the target
// does), and its loops, a struct of function pointers of the loop's own
// (`presieve_loops`, `expansion_loops`, `listing_loops`, `library_loops`).
template <typename Loops> struct cpu_version {
    const char* name;
    cpu_level level;
    bool (*cpu_check)();
    Loops loops;
};

// Whether this processor runs `version` and the cap allows it.
template <typename Loops> bool runs_here(const cpu_version<Loops>& version)
{
    return version.level <= cpu_level_cap() &&
           (version.cpu_check == nullptr || version.cpu_check());
}

// The first of `versions` that runs here; the last, the portable one,
// always does.
template <typename Loops, std::size_t N>
const cpu_version<Loops>& choose_version(const cpu_version<Loops> (&versions)[N])
{
    for (const cpu_version<Loops>& version : versions)
        if (runs_here(version))
            return version;
    return versions[N - 1];
}

}  // namespace zerka::internal
