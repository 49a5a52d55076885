// The segmented sieve of Eratosthenes in the mod-30 form (mod30.hpp).
#pragma once

#include <cstdint>

// Sieves the numbers up to max | 63 on up to `threads` threads and returns
// the mod-30 sieve: a bit is set exactly when its number is prime, whatever
// the count of threads. The memory is reserved once a run; `path` names the
// table in the message when it cannot be. `slab_bytes`, a multiple of
// SEGMENT_BYTES, sets the slabs the threads take; 0 chooses them.
const std::uint8_t* sieve_table(std::uint32_t max, const char* path, std::uint32_t threads,
                                std::uint32_t slab_bytes = 0);
