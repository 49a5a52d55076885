// Generation mode: sieves the numbers up to the end of the block that holds
// `max` and writes the table file.
#pragma once

#include <cstdint>

// Sieves the held sieve (held.hpp) for the numbers up to max | 63 and
// returns it: a bit is set exactly when its number is prime. `path` names
// the table in the message when the memory cannot be reserved.
const std::uint8_t* sieve_table(std::uint32_t max, const char* path);

// Times the sieve, prints "<ms> msec", then writes the table words
// 0 ... word_of(max) to `path`. Ends the process on any failure.
void generate_table(std::uint32_t max, const char* path);
