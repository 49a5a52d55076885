// SPDX-License-Identifier: BSD-2-Clause
// Linux stand-in for the OS/2 system-information call that serves the
// millisecond counter. Only the one index the tool reads is served.
#pragma once

#include <cstdint>

// The index of the 32-bit millisecond counter, which wraps after 2^32 ms.
constexpr std::uint32_t QSV_MS_COUNT = 14;

// Return codes of this stand-in (0 is success).
constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr std::uint32_t ERROR_BUFFER_OVERFLOW = 111;
constexpr std::uint32_t ERROR_GEN_FAILURE = 31;

// Fills `buffer` with the values of the indexes `first` to `last`, one
// 32-bit word each. Served: first == last == QSV_MS_COUNT with at least
// 4 bytes of buffer. Anything else, or a clock that cannot be read, gives a
// non-zero return code and leaves the buffer untouched.
std::uint32_t DosQuerySysInfo(std::uint32_t first, std::uint32_t last, void* buffer,
                              std::uint32_t buffer_size);
