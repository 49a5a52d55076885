// SPDX-License-Identifier: BSD-2-Clause
// Reserving the run's memory from the system.
#include "process/memory.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace zerka::internal {

void* reserve_memory(std::size_t bytes, page_making making)
{
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    // Huge pages save most of the page faults of a large area's first touch;
    // only a hint.
    if (making != page_making::small_on_first_touch)
        (void)madvise(memory, bytes, MADV_HUGEPAGE);
    if (making == page_making::all_at_once)
        populate_memory(memory, bytes);
    return memory;
}

void populate_memory(void* memory, std::size_t bytes)
{
#if defined(MADV_POPULATE_WRITE)
    // Only a hint: where the system cannot, the first touch does it. From
    // the page that holds the first byte.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t into_page = reinterpret_cast<std::uintptr_t>(memory) % page;
    char* const start = static_cast<char*>(memory) - into_page;
    (void)madvise(start, bytes + into_page, MADV_POPULATE_WRITE);
#else
    (void)memory;
    (void)bytes;
#endif
}

}  // namespace zerka::internal
