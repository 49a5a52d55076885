// SPDX-License-Identifier: BSD-2-Clause
// The millisecond counter, read through the platform's system-information
// call.
#include "process/clock.hpp"

#include "platform/os2_sysinfo.hpp"
#include "process/ending.hpp"
#include "process/output.hpp"

namespace zerka::internal {

std::uint32_t ms_count()
{
    std::uint32_t ms = 0;
    const std::uint32_t rc = DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &ms, sizeof ms);
    if (rc != 0) {
        print("FATAL: DosQuerySysInfo returned %d\n", static_cast<int>(rc));
        end_process(STATUS_CLOCK);
    }
    return ms;
}

}  // namespace zerka::internal
