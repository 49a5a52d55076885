// SPDX-License-Identifier: BSD-2-Clause
// The test programs' operator new and delete, over malloc and free.
#include "support/heap_faults.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> allocations_left{-1};
}  // namespace

void zt::limit_allocations(long count)
{
    allocations_left.store(count);
}

void* operator new(std::size_t size)
{
    for (long left = allocations_left.load(); left >= 0;) {
        if (left == 0)
            throw std::bad_alloc();
        if (allocations_left.compare_exchange_weak(left, left - 1))
            break;
    }
    if (void* memory = std::malloc(size != 0 ? size : 1))
        return memory;
    throw std::bad_alloc();
}

// Memory from malloc, given back by free; the compiler, which sees only the
// operator's name, would call that a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
#pragma GCC diagnostic pop
