// SPDX-License-Identifier: BSD-2-Clause
// The millisecond counter, read through the platform's system-information
// call.
#include "process/clock.hpp"

#include "platform/os2_sysinfo.hpp"
#include "process/ending.hpp"
#include "process/output.hpp"

namespace zerka::internal {

std::uint32_t read_ms_count(std::uint32_t& ms)
{
    // A failed call leaves the buffer untouched, so ms is then 0, not a stale value.
    ms = 0;
    return DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &ms, sizeof ms);
}

void end_by_counter_failure(std::uint32_t code)
{
    print("FATAL: DosQuerySysInfo returned %d\n", static_cast<int>(code));
    // Writes out the buffered message; STATUS_CLOCK stands even if that write fails, since only
    // STATUS_OK gets replaced.
    end_process(STATUS_CLOCK);
}

std::uint32_t ms_count()
{
    std::uint32_t ms = 0;
    // A non-zero code never comes back from here, so only a successful reading is returned.
    if (const std::uint32_t code = read_ms_count(ms))
        end_by_counter_failure(code);
    return ms;
}

}  // namespace zerka::internal
