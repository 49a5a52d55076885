// The segmented sieve of Eratosthenes in the mod-30 form (mod30.hpp).
#pragma once

#include <cstdint>

// Sieves the numbers up to max | 63 and returns the mod-30 sieve: a bit is
// set exactly when its number is prime. The memory is reserved once a run;
// `path` names the table in the message when it cannot be.
const std::uint8_t* sieve_table(std::uint32_t max, const char* path);
