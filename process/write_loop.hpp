// SPDX-License-Identifier: BSD-2-Clause
// The one write loop that every file the tool and the library write goes
// through: standard output, a table.
#pragma once

#include <cstddef>

namespace zerka::internal {

// Writes `size` bytes from `data` to `fd`, in requests of at most
// `request_bytes`, going on after a short write, an interrupted one and a
// full non-blocking descriptor (waited on until it takes more). Returns 0,
// or the error number of the write that failed; a write that moves nothing
// and names no reason is ENOSPC, the device took no more. The bytes before
// a failure are written.
int full_write(int fd, const void* data, std::size_t size, std::size_t request_bytes);

}  // namespace zerka::internal
