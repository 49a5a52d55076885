// Crossing off: the sieving primes above the presieve, each crossing off its
// multiples p*q, q prime to 30, from p*p on, in the held sieve.
#pragma once

#include <cstdint>

// The root of the largest table's last number: 64031^2 <= 4,100,000,063.
constexpr std::uint32_t MAX_ROOT = 64031;

// The odd primes below 2^16 are 6,541: enough for every root up to MAX_ROOT.
constexpr std::uint32_t MAX_SIEVING_PRIMES = 6541;

// The classes of primes above 5 by their residue mod 30, in RESIDUES' order.
constexpr std::uint32_t PRIME_CLASSES = 8;

// The sieving primes from FIRST_CROSSING_PRIME to the root, by class and
// ascending within a class: class c holds the entries from class_first[c]
// up to class_first[c + 1]. Each has the held byte where its next turn of
// the wheel starts: the multiple p*q with q = 1 mod 30.
extern std::uint32_t sieving_prime[MAX_SIEVING_PRIMES];
extern std::uint32_t next_byte[MAX_SIEVING_PRIMES];
extern std::uint32_t class_first[PRIME_CLASSES + 1];

// Finds the sieving primes up to `root` (at most MAX_ROOT), each set to start
// at the turn that holds its square.
void find_sieving_primes(std::uint32_t root);

// Crosses off the multiples of the sieving primes from entry `first` up to
// entry `last` (none when `last` is not above `first`), all of class c, in
// the turns that start below the held byte `end`, each from where it
// stands, and leaves each at its first turn from `end` on. A prime p writes
// up to p - 1 bytes past `end`, which must be preset by then.
void cross_off(std::uint8_t* held, std::uint32_t end, std::uint32_t c, std::uint32_t first,
               std::uint32_t last);
