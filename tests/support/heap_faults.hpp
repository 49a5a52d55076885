// SPDX-License-Identifier: BSD-2-Clause
// A heap that can be made full: the test program's own operator new, in
// place of the C++ runtime's (linked in or shared alike), which fails with
// std::bad_alloc once the allocations it is allowed are used up. Built into
// the programs that need it (heap_faults.cpp), not into a library that
// might leave it out.
#pragma once

namespace zt {

// Lets `count` more allocations of operator new through and fails every one
// after; -1 lets all through, as at the start.
void limit_allocations(long count);

}  // namespace zt
