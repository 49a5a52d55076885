// Generation mode: sieves the odd numbers up to the end of the block that
// holds `max` and writes the table file.
#pragma once

#include <cstdint>

// Sieves words 0 ... word_of(max) of the bitmap, so that each bit is set
// exactly when its number is prime. Words past word_of(max) may be changed.
void sieve_table(std::uint32_t max);

// Times the sieve, prints "<ms> msec", then writes words 0 ... word_of(max)
// to `path` with one write. Ends the process on any failure.
void generate_table(std::uint32_t max, const char* path);
