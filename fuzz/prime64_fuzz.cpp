// SPDX-License-Identifier: BSD-2-Clause
// Fuzzes the questions about one 64-bit number: zerka_is_prime64,
// zerka_next_prime64 and zerka_prev_prime64 with no table, a table sieved
// in memory and a ranged open of a table of any bits, checked against each
// other (the next and previous primes are prime, nothing between them and n
// is, n is one of them exactly when it is prime), against the handle's own
// zerka_is_prime where it holds n, and against no table where it does not.
//
// Input: questions of 9 bytes each, at most MOST_QUESTIONS: a byte that
// picks the handle and where n lies (anywhere, near 2^64, near 2^32, below
// 2^20, or near one of the handle's ends), and 8 bytes of n, little-endian.
#include "lib/zerka.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint64_t TOP = ~std::uint64_t{0};
constexpr std::uint64_t LARGEST_PRIME_64 = TOP - 58;
constexpr std::size_t MOST_QUESTIONS = 64;
// Gaps up to this are walked to see that nothing between is prime: every
// gap below 2^64 between true primes, and most of a table's of any bits.
constexpr std::uint64_t WALKED_GAP = 2000;

void expect(bool holds)
{
    if (!holds)
        __builtin_trap();
}

// The handles, made once: none, the table for 200,000 sieved in memory,
// and a ranged open of words 1000 ... 1499 (64,000 ... 95,999) of a table
// of 3000 words of sparse pseudo-random bits.
struct handles {
    zerka_table* sieved = nullptr;
    zerka_table* ranged = nullptr;

    handles()
    {
        expect(zerka_sieve(200000, &sieved) == 0);
        std::string file;
        std::uint32_t state = 0x2545F491u;
        for (std::uint32_t i = 0; i < 3000; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const std::uint32_t word = i == 0 ? 0x64B4CB6Eu : state & (state >> 9);
            for (int b = 0; b < 4; ++b)
                file.push_back(static_cast<char>(word >> (8 * b)));
        }
        const int fd = memfd_create("table", 0);
        expect(fd >= 0 && write(fd, file.data(), file.size()) == static_cast<ssize_t>(file.size()));
        char name[64];
        (void)std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
        expect(zerka_open_range(name, 64000, 96000 - 1, &ranged) == 0);
        close(fd);
    }
};

// The least number a handle answers about by its bits, and its covers.
struct held {
    std::uint64_t lowest;
    std::uint64_t covers;
};

int prime64(const zerka_table* table, std::uint64_t n)
{
    int prime = -1;
    expect(zerka_is_prime64(table, n, &prime) == 0 && (prime == 0 || prime == 1));
    return prime;
}

void ask(const zerka_table* table, const held& range, std::uint64_t n)
{
    const int is = prime64(table, n);
    if (table != nullptr && n >= range.lowest && n <= range.covers) {
        int bit = -1;
        expect(zerka_is_prime(table, static_cast<std::uint32_t>(n), &bit) == 0 && bit == is);
    } else {
        expect(is == prime64(nullptr, n));
    }
    std::uint64_t next = 0;
    const int e = zerka_next_prime64(table, n, &next);
    if (n > LARGEST_PRIME_64) {
        expect(e == ERANGE && next == 0);
    } else {
        expect(e == 0 && next >= n && (next == n) == (is == 1) && prime64(table, next) == 1);
        if (next - n <= WALKED_GAP)
            for (std::uint64_t m = n + 1; m < next; ++m)
                expect(prime64(table, m) == 0);
    }
    std::uint64_t prev = 0;
    const int f = zerka_prev_prime64(table, n, &prev);
    if (n < 2) {
        expect(f == ERANGE && prev == 0);
    } else {
        expect(f == 0 && prev <= n && (prev == n) == (is == 1) && prime64(table, prev) == 1);
        if (n - prev <= WALKED_GAP)
            for (std::uint64_t m = prev + 1; m < n; ++m)
                expect(prime64(table, m) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const handles made;
    const zerka_table* const tables[3] = {nullptr, made.sieved, made.ranged};
    const held ranges[3] = {{0, 0}, {0, zerka_covers(made.sieved)}, {64000, 96000 - 1}};
    for (std::size_t at = 0, asked = 0; at + 9 <= size && asked < MOST_QUESTIONS;
         at += 9, ++asked) {
        std::uint64_t x = 0;
        for (int b = 0; b < 8; ++b)
            x |= std::uint64_t{data[at + 1 + b]} << (8 * b);
        const std::size_t which = data[at] % 3;
        const held& range = ranges[which];
        std::uint64_t n = x;
        switch ((data[at] / 3) % 6) {
        case 0:
            break;
        case 1:
            n = TOP - x % 5000;
            break;
        case 2:
            n = (std::uint64_t{1} << 32) - 2500 + x % 5000;
            break;
        case 3:
            n = x % (1u << 20);
            break;
        case 4:
            n = range.lowest + x % 3000 - (range.lowest >= 1500 ? 1500 : range.lowest);
            break;
        default:
            n = range.covers - 1500 + x % 3000;
            break;
        }
        ask(tables[which], range, n);
    }
    return 0;
}
