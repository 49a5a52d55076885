// SPDX-License-Identifier: BSD-2-Clause
// The natural logarithm without libm, which the binaries then need not
// load (their start loads libc alone): for the estimates that size work.
#pragma once

namespace zerka::internal {

// ln x, x >= 1: x = 2^e m, m in [1, 2), ln m = 2 atanh z = 2 (z + z^3/3 +
// ...), z = (m - 1) / (m + 1) <= 1/3, whose terms past the 12th are below
// 10^-12.
inline double natural_log(double x)
{
    int e = 0;
    while (x >= 2) {
        x /= 2;
        ++e;
    }
    const double z = (x - 1) / (x + 1);
    const double z2 = z * z;
    double sum = 0;
    double power = z;
    for (int i = 1; i < 26; i += 2) {
        sum += power / i;
        power *= z2;
    }
    return e * 0.69314718055994530942 + 2 * sum;
}

}  // namespace zerka::internal
