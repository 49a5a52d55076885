// SPDX-License-Identifier: BSD-2-Clause
// A millisecond counter for test programs: serves the readings listed in
// ZERKA_CLOCK_SCRIPT ("4294967040,16", one per call, the last repeating);
// an entry "fail:N" makes that call return the code N.
#include "platform/os2_sysinfo.hpp"

#include <cstdlib>
#include <cstring>

namespace {
const char* next_entry = nullptr;
}

std::uint32_t DosQuerySysInfo(std::uint32_t first, std::uint32_t last, void* buffer,
                              std::uint32_t buffer_size)
{
    if (first != QSV_MS_COUNT || last != QSV_MS_COUNT || buffer_size < 4)
        return ERROR_INVALID_PARAMETER;
    if (next_entry == nullptr) {
        next_entry = std::getenv("ZERKA_CLOCK_SCRIPT");
        if (next_entry == nullptr)
            next_entry = "0";
    }
    const char* entry = next_entry;
    if (const char* comma = std::strchr(entry, ','))
        next_entry = comma + 1;
    if (std::strncmp(entry, "fail:", 5) == 0)
        return static_cast<std::uint32_t>(std::strtoul(entry + 5, nullptr, 10));
    const auto ms = static_cast<std::uint32_t>(std::strtoul(entry, nullptr, 10));
    std::memcpy(buffer, &ms, sizeof ms);
    return 0;
}
