// SPDX-License-Identifier: BSD-2-Clause
// The millisecond counter, served from the POSIX monotonic clock: its
// origin is arbitrary, which is fine since callers only subtract readings.
#include "platform/os2_sysinfo.hpp"

#include <cstring>
#include <ctime>

std::uint32_t DosQuerySysInfo(std::uint32_t first, std::uint32_t last, void* buffer,
                              std::uint32_t buffer_size)
{
    if (first != QSV_MS_COUNT || last != QSV_MS_COUNT || buffer == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (buffer_size < sizeof(std::uint32_t))
        return ERROR_BUFFER_OVERFLOW;

    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return ERROR_GEN_FAILURE;

    // Unsigned arithmetic keeps the count modulo 2^32, as the counter wraps.
    const auto ms = static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                               static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
    std::memcpy(buffer, &ms, sizeof ms);
    return 0;
}
