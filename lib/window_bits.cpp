// SPDX-License-Identifier: BSD-2-Clause
// The library's loops over the range sieve's windows, compiled for the
// baseline of the target.
#include "lib/window_bits.hpp"

namespace zerka::internal {

ZERKA_WINDOW_LOOPS(portable, )

}  // namespace zerka::internal
