// SPDX-License-Identifier: BSD-2-Clause
// The table written once the whole sieve is done: the order for a table
// that is not opened before the sieve (a device, a fifo, a file whose open
// failed there), in which the time line comes before the open.
#pragma once

#include "table/generate/write_parts.hpp"
#include "table/table_write.hpp"

#include <cstddef>
#include <cstdint>

namespace zerka::internal {

// The bytes of zeroed memory that a run for `max` on up to `threads`
// threads needs: its state, the engine's with the whole sieve, and the
// writers' buffers.
std::size_t whole_sieve_memory_bytes(std::uint32_t max, std::uint32_t threads);

// Sieves the numbers up to max | 63 on up to `threads` threads in `memory`
// (whole_sieve_memory_bytes of it, with its pages made where one thread
// runs); then, on the same threads, the first reads the counter, prints
// the time since `t0` and opens `path` into `writer` (only then), while the
// writers among them expand their first parts, and the writers write the
// table a part at a time in turn. From the open on, the ending signals are
// caught and the space for the table reserved; a caught signal stops the
// writes before the next one. Returns what it came to; the caller reports
// it and ends the write.
write_outcome write_whole_sieve(table_writer& writer, const char* path, std::uint32_t t0,
                                void* memory, std::uint32_t max, std::uint32_t threads);

}  // namespace zerka::internal
