// SPDX-License-Identifier: BSD-2-Clause
// The largest bound the tool accepts, shared by the grammar and the engine.
#pragma once

#include <cstdint>

namespace zerka::internal {

// A multiple of 64, so the largest table ends with a whole word; its
// numbers reach LIMIT + 63. The library's header gives it to programs as
// ZERKA_LIMIT (lib/handle.hpp checks that the two agree).
constexpr std::uint32_t LIMIT = 4100000000u;
static_assert(LIMIT % 64 == 0, "the last table word must be a whole block");

}  // namespace zerka::internal
