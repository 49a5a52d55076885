// Reserving the run's memory from the system.
#include "process/memory.hpp"

#include <sys/mman.h>

namespace zerka::internal {

void* reserve_memory(std::size_t bytes, bool all_written)
{
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    // Huge pages save most of the page faults of a large area's first touch;
    // only a hint.
    (void)madvise(memory, bytes, MADV_HUGEPAGE);
#if defined(MADV_POPULATE_WRITE)
    // Only a hint too: where the system cannot, the first touch does it.
    if (all_written)
        (void)madvise(memory, bytes, MADV_POPULATE_WRITE);
#else
    (void)all_written;
#endif
    return memory;
}

}  // namespace zerka::internal
