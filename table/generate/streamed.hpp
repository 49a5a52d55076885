// SPDX-License-Identifier: BSD-2-Clause
// The table written while it is sieved: the order for a regular file
// opened before the sieve, a new one (still unnamed) or an existing one.
#pragma once

#include "table/generate/write_parts.hpp"
#include "table/table_write.hpp"

#include <cstddef>
#include <cstdint>

namespace zerka::internal {

// The bytes of zeroed memory that a streamed run for `max` on up to
// `threads` threads needs: its state, the engine's, a ring of slabs in
// place of the whole sieve, and the buffers of the parts made ahead.
std::size_t streamed_memory_bytes(std::uint32_t max, std::uint32_t threads);

// Sieves the numbers up to max | 63 on up to `threads` threads in `memory`
// (streamed_memory_bytes of it) and writes the table into `writer`, open
// and locked, while it is sieved: the slabs are sieved in order into the
// ring, each part of the table made from them as soon as they are, and the
// parts written in order by one thread at a time, which goes on with the
// next part where it is ready. A write that fails stops the writes and
// lets the sieve go on to its end; an ending signal caught (where the
// caller catches them) stops everything before the next write. Returns the
// counter read once every slab was sieved and what failed; the caller
// reports it and ends the write.
write_outcome stream_table(table_writer& writer, void* memory, std::uint32_t max,
                           std::uint32_t threads);

}  // namespace zerka::internal
