// Crossing off: the sieving primes above the presieve, each crossing off its
// multiples p*q, q prime to 30, from p*p on, in the held sieve.
#pragma once

#include <cstdint>

// The odd primes below 2^16 are 6,541: enough for every root up to 64,031.
constexpr std::uint32_t MAX_SIEVING_PRIMES = 6541;

// The sieving primes from FIRST_CROSSING_PRIME to the root, ascending, each
// with the held byte of the next multiple it crosses off and the place of
// that multiple's q in the wheel (the index of q mod 30 in RESIDUES).
extern std::uint32_t sieving_prime[MAX_SIEVING_PRIMES];
extern std::uint32_t next_byte[MAX_SIEVING_PRIMES];
extern std::uint8_t next_wheel[MAX_SIEVING_PRIMES];

// Finds the sieving primes up to `root` (at most 64,031), each set to start
// at its square, and returns their count.
std::uint32_t find_sieving_primes(std::uint32_t root);

// Crosses off the multiples of sieving prime k that lie below the held byte
// `end`, from where it stands, and leaves it at its first multiple from
// `end` on.
void cross_off(std::uint8_t* held, std::uint32_t end, std::uint32_t k);
