// The presieve: the held bytes preset with the periodic patterns of the
// smallest primes, so that they never cross anything off one by one.
#pragma once

#include <cstdint>

// The first prime that the patterns do not cover: crossing off starts here.
extern const std::uint32_t FIRST_CROSSING_PRIME;

// Sets held bytes first ... first + count - 1 to the AND of the patterns of
// the odd primes from 7 to the last presieve prime: a bit is clear where its
// number is a multiple of one of them. The primes themselves are cleared too,
// and 1 is left set; the caller mends byte 0 (restore_presieve_primes).
void presieve(std::uint8_t* held, std::uint32_t first, std::uint32_t count);

// Sets the bits of the presieve primes and clears the bit of 1; `held`
// holds at least the bytes of the numbers up to the last presieve prime.
void restore_presieve_primes(std::uint8_t* held);
