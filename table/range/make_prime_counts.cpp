// SPDX-License-Identifier: BSD-2-Clause
// Makes table/range/prime_count_table.cpp, the primes below every multiple
// of 2^16 up to 2^32, from the range sieve:
//   build/release/table/range/zerka_make_prime_counts > table/range/prime_count_table.cpp
#include "process/threads.hpp"
#include "table/range/prime_counts.hpp"

#include <cstdio>
#include <cstring>

using namespace zerka::internal;

namespace {

std::uint32_t counts[PRIME_COUNT_STRETCHES];

}  // namespace

int main()
{
    const int error = count_prime_stretches(counts, cpus_to_run_on());
    if (error != 0) {
        (void)std::fprintf(stderr, "zerka_make_prime_counts: %s\n", std::strerror(error));
        return 1;
    }
    std::printf("// SPDX-License-Identifier: BSD-2-Clause\n"
                "// The primes below every multiple of 2^16 up to 2^32: made by\n"
                "// table/range/make_prime_counts.cpp; do not edit.\n"
                "#include \"table/range/prime_counts.hpp\"\n\n"
                "namespace zerka::internal {\n\n"
                "// clang-format off\n"
                "const std::uint32_t PRIME_COUNTS[PRIME_COUNT_STRETCHES] = {\n");
    for (std::uint32_t s = 0; s < PRIME_COUNT_STRETCHES; s += 8) {
        std::printf("   ");
        for (std::uint32_t i = s; i < s + 8 && i < PRIME_COUNT_STRETCHES; ++i)
            std::printf(" %u,", counts[i]);
        std::printf("\n");
    }
    std::printf("};\n// clang-format on\n\n}  // namespace zerka::internal\n");
    return std::ferror(stdout) != 0 || std::fflush(stdout) != 0 ? 1 : 0;
}
