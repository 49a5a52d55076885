// SPDX-License-Identifier: BSD-2-Clause
// Fuzzes the questions about ranges of 64-bit numbers: zerka_count64,
// zerka_count_tuplets64, zerka_tuplets64 and zerka_primes64 over small
// windows anywhere below 2^64, with no table, a table sieved in memory and
// a ranged open of it, checked against each other and against the numbers
// of the window one by one: a count is the walk's numbers, every walk moves
// *from past its last number or to the end, every first member given has
// its members prime by zerka_is_prime64, and none is missed.
//
// Input: questions of 12 bytes each, at most MOST_QUESTIONS: a byte that
// picks the handle, k and where the window lies (anywhere, near 2^64, near
// 2^32, below 2^20, or near the table's end), a byte of the walk's buffer,
// 2 bytes of the window's width and 8 bytes of its start, little-endian.
#include "lib/zerka.h"
#include "support/oracles.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint64_t TOP = ~std::uint64_t{0};
constexpr std::size_t MOST_QUESTIONS = 16;
constexpr std::uint64_t WIDEST = 4000;

void expect(bool holds)
{
    if (!holds)
        __builtin_trap();
}

struct handles {
    zerka_table* sieved = nullptr;
    zerka_table* ranged = nullptr;

    handles()
    {
        expect(zerka_sieve(300000, &sieved) == 0);
        char name[] = "/tmp/zerka-fuzz-XXXXXX";
        const int fd = mkstemp(name);
        expect(fd >= 0);
        close(fd);
        expect(zerka_save(sieved, name) == 0);
        expect(zerka_open_range(name, 100000, 200000, &ranged) == 0);
        (void)remove(name);
    }
};

bool prime(std::uint64_t n)
{
    int is = 0;
    expect(zerka_is_prime64(nullptr, n, &is) == 0);
    return is == 1;
}

// Whether p is the first member of a k-tuplet whose members are at most hi.
bool first_member(int k, std::uint64_t p, std::uint64_t hi)
{
    for (const std::vector<std::uint32_t>& pattern : zt::tuplet_patterns(k)) {
        bool all = true;
        for (const std::uint64_t d : pattern)
            all = all && p + d >= p && p + d <= hi && prime(p + d);
        if (all)
            return true;
    }
    return false;
}

void ask(const zerka_table* table, int k, std::uint64_t lo, std::uint64_t hi, std::size_t capacity)
{
    std::vector<std::uint64_t> expected;
    for (std::uint64_t n = lo;; ++n) {
        if (first_member(k, n, hi))
            expected.push_back(n);
        if (n == hi)
            break;
    }
    std::uint64_t count = 0;
    expect(zerka_count_tuplets64(table, k, lo, hi, &count) == 0 && count == expected.size());
    if (k == 1)
        expect(zerka_count64(table, lo, hi, &count) == 0 && count == expected.size());
    std::vector<std::uint64_t> out(capacity);
    std::vector<std::uint64_t> walked;
    std::uint64_t from = lo;
    for (;;) {
        std::size_t got = 0;
        const int e = k == 1 ? zerka_primes64(table, &from, hi, out.data(), capacity, &got)
                             : zerka_tuplets64(table, k, &from, hi, out.data(), capacity, &got);
        expect(e == 0 && got <= capacity);
        if (got == 0)
            break;
        walked.insert(walked.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got));
        expect(from > walked.back());
        if (hi == TOP && from >= TOP - 57)
            break;
        if (from > hi)
            break;
        expect(from == walked.back() + 1);
    }
    expect(walked == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const handles made;
    const zerka_table* const tables[3] = {nullptr, made.sieved, made.ranged};
    for (std::size_t at = 0, asked = 0; at + 12 <= size && asked < MOST_QUESTIONS;
         at += 12, ++asked) {
        std::uint64_t x = 0;
        for (int b = 0; b < 8; ++b)
            x |= std::uint64_t{data[at + 4 + b]} << (8 * b);
        const std::uint64_t width = (data[at + 2] | std::uint64_t{data[at + 3]} << 8) % WIDEST;
        const std::size_t which = data[at] % 3;
        const int k = 1 + (data[at] / 3) % 6;
        std::uint64_t lo = x;
        switch ((data[at] / 18) % 5) {
        case 0:
            break;
        case 1:
            lo = TOP - x % 10000;
            break;
        case 2:
            lo = (std::uint64_t{1} << 32) - 5000 + x % 10000;
            break;
        case 3:
            lo = x % (1u << 20);
            break;
        default:
            lo = 300000 - 5000 + x % 10000;
            break;
        }
        const std::uint64_t hi = TOP - lo < width ? TOP : lo + width;
        ask(tables[which], k, lo, hi, 1 + data[at + 1] % 64);
    }
    return 0;
}
