// SPDX-License-Identifier: BSD-2-Clause
// Fuzzes the library: opens any bytes as a table file and asks it random
// questions, against a plain model of what the bytes say (too short, not a
// table, or 2 and the numbers 64i + 2k + 1 of the set bits of word i).
//
// Input: byte 0 and 1 give the words that follow the file's own bytes
// (byte 0 times 16) and what they hold (byte 1: none, all, random, few), so
// that small inputs make tables of many index sections and samples; bytes 2
// and 3 the length of the file's own bytes, which follow; the rest are
// questions of 9 bytes: which, and two numbers (whose first bytes also give
// a k-tuplet's k and a walk's buffer).
#include "lib/zerka.h"
#include "support/oracles.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// Builds a file in memory from the input, reads it once into this model and once through
// zerka_open, and compares the two on each question. The model keeps 2 and the numbers of the set
// bits as one ascending list, so its answers come from binary searches and indexing, apart from
// the library's own loops. A file that the model rejects must be refused with the same error,
// which ends the run. Otherwise one open table answers all questions, and expect stops the process
// at the first difference.
struct plain_model {
    int error = 0;
    std::uint32_t covers = 0;
    std::vector<std::uint32_t> primes;

    // Both ends are included: with the list 2, 3, 5, 7, 11, count(3, 7) is 4 - 1 = 3. Crossed ends
    // return early, since the difference could be negative and would become a huge unsigned count.
    std::uint64_t count(std::uint32_t min, std::uint32_t max) const
    {
        if (min > max)
            return 0;
        return static_cast<std::uint64_t>(std::upper_bound(primes.begin(), primes.end(), max) -
                                          std::lower_bound(primes.begin(), primes.end(), min));
    }
    bool is_prime(std::uint64_t n) const
    {
        return std::binary_search(primes.begin(), primes.end(), n);
    }
    // The first members of the k-tuplets all of whose members lie in
    // [min, max], by the patterns written out.
    std::vector<std::uint32_t> tuplet_firsts(int k, std::uint32_t min, std::uint32_t max) const
    {
        std::vector<std::uint32_t> firsts;
        for (auto at = std::lower_bound(primes.begin(), primes.end(), min);
             at != primes.end() && *at <= max; ++at)
            for (const auto& pattern : zt::tuplet_patterns(k)) {
                bool all = std::uint64_t{*at} + pattern.back() <= max;
                for (const std::uint32_t offset : pattern)
                    all = all && is_prime(std::uint64_t{*at} + offset);
                if (all) {
                    firsts.push_back(*at);
                    // A number that begins two patterns is listed once: with 101, 103, 105 and 107
                    // all set, both (0, 2, 6) and (0, 4, 6) fit 101 for k = 3.
                    break;
                }
            }
        return firsts;
    }
};

std::uint32_t little_endian(const std::uint8_t* bytes)
{
    return bytes[0] | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

plain_model model_of(const std::string& file)
{
    plain_model model;
    if (file.size() < 4) {
        model.error = ZERKA_TOO_SHORT;
        return model;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
    // The first word is both the mark of a table and data: the loop below reads its bits again as
    // numbers below 64.
    if (little_endian(bytes) != 0x64B4CB6Eu) {
        model.error = ZERKA_NOT_A_TABLE;
        return model;
    }
    // Up to 3 bytes after the last whole word are ignored: 10 bytes make 2 words, which cover the
    // numbers up to 127.
    const std::size_t words = file.size() / 4;
    model.covers = static_cast<std::uint32_t>(64 * words - 1);
    // 2 has no bit; going in first, it keeps the list ascending, which the model's binary searches
    // rely on.
    model.primes.push_back(2);
    for (std::size_t i = 0; i < words; ++i) {
        const std::uint32_t word = little_endian(bytes + 4 * i);
        for (std::uint32_t k = 0; k < 32; ++k)
            if ((word >> k) & 1)
                model.primes.push_back(static_cast<std::uint32_t>(64 * i + std::size_t{2} * k + 1));
    }
    return model;
}

void expect(bool holds)
{
    if (!holds)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const std::size_t extra_words = std::size_t{data[0]} * 16;
    const std::uint32_t fill = data[1] % 4;
    std::size_t own = data[2] | std::size_t{data[3]} << 8;
    if (own > size - 4)
        own = size - 4;
    std::string file(reinterpret_cast<const char*>(data + 4), own);
    // The input changes only the low 16 bits of the seed, so it is never 0, the one state these
    // shifts could not leave.
    std::uint32_t state = 0x9E3779B9u ^ data[0] ^ std::uint32_t{data[1]} << 8;
    for (std::size_t i = 0; i < extra_words; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The last kind ANDs three shifted copies, so a low bit is set about once in eight, while
        // bits 18 to 31 stay clear after the shift by 14.
        const std::uint32_t word = fill == 0   ? 0
                                   : fill == 1 ? 0xFFFFFFFFu
                                   : fill == 2 ? state
                                               : state & (state >> 7) & (state >> 14);
        // Low byte first, as model_of reads them. When own is no multiple of 4, each of these
        // words straddles two words of the file.
        for (int b = 0; b < 4; ++b)
            file.push_back(static_cast<char>(word >> (8 * b)));
    }
    const plain_model model = model_of(file);

    // zerka_open takes a name, so the memory file is reached through its /proc entry, which needs
    // fd open until that call returns. Failing to make or fill the file ends the run without a
    // verdict.
    const int fd = memfd_create("table", 0);
    if (fd < 0)
        return 0;
    if (!file.empty() && write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size())) {
        close(fd);
        return 0;
    }
    char name[64];
    (void)std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
    zerka_table* table = nullptr;
    const int error = zerka_open(name, &table);
    close(fd);
    expect(error == model.error);
    if (error != 0)
        return 0;
    expect(zerka_covers(table) == model.covers);

    std::uint32_t buffer[100];
    for (std::size_t at = 4 + own; at + 9 <= size; at += 9) {
        // Questions reach up to 65 past the covered end, so refusals are tested beside answers:
        // with covers 127, a and b lie in 0 ... 192.
        const std::uint32_t reach = model.covers + 66;
        const std::uint32_t a = little_endian(data + at + 1) % reach;
        const std::uint32_t b = little_endian(data + at + 5) % reach;
        const bool a_covered = a <= model.covers;
        std::uint32_t p = 0;
        switch (data[at] % 8) {
        case 0: {
            // -1 equals neither outcome of the comparison below, so a call that returns 0 without
            // setting prime is caught.
            int prime = -1;
            const int e = zerka_is_prime(table, a, &prime);
            expect(a_covered ? e == 0 && prime == (model.count(a, a) == 1) : e == ERANGE);
            break;
        }
        case 1: {
            std::uint64_t count = 0;
            const int e = zerka_count(table, a, b, &count);
            if (a > b)
                expect(e == 0 && count == 0);
            else
                expect(b <= model.covers ? e == 0 && count == model.count(a, b) : e == ERANGE);
            break;
        }
        case 2: {
            // n runs from 0 to one past the last prime, so both refusals can come up: EINVAL for
            // 0, ERANGE beyond the list.
            const std::uint64_t n = b % (model.primes.size() + 2);
            const int e = zerka_nth_prime(table, n, &p);
            if (n == 0)
                expect(e == EINVAL);
            else
                expect(n <= model.primes.size() ? e == 0 && p == model.primes[n - 1] : e == ERANGE);
            break;
        }
        case 3: {
            const int e = zerka_next_prime(table, a, &p);
            const auto at = std::lower_bound(model.primes.begin(), model.primes.end(), a);
            // 0 is never in the list, so it can stand for no prime found; a prime a is its own
            // answer.
            const std::uint32_t next = at == model.primes.end() ? 0 : *at;
            expect(a_covered && next != 0 ? e == 0 && p == next : e == ERANGE);
            break;
        }
        case 4: {
            const int e = zerka_prev_prime(table, a, &p);
            const auto at = std::upper_bound(model.primes.begin(), model.primes.end(), a);
            const std::uint32_t prev = at == model.primes.begin() ? 0 : *(at - 1);
            expect(a_covered && prev != 0 ? e == 0 && p == prev : e == ERANGE);
            break;
        }
        case 5: {
            // A walk with a buffer of 1 to 100.
            const std::size_t capacity = 1 + data[at + 1] % 100;
            const std::uint32_t min = a < b ? a : b;
            const std::uint32_t max = a < b ? b : a;
            std::uint32_t from = min;
            std::size_t got = 0;
            std::vector<std::uint32_t> walked;
            int e = 0;
            while ((e = zerka_primes(table, &from, max, buffer, capacity, &got)) == 0 && got > 0) {
                expect(got <= capacity);
                walked.insert(walked.end(), buffer, buffer + got);
                // from must have moved past the last number given, so the next call cannot repeat
                // it and the loop comes to an end.
                expect(from > walked.back());
            }
            if (max > model.covers) {
                expect(e == ERANGE && walked.empty());
                break;
            }
            // The sizes are compared first because std::equal reads as many model numbers as were
            // walked.
            expect(e == 0 && walked.size() == model.count(min, max));
            expect(std::equal(walked.begin(), walked.end(),
                              std::lower_bound(model.primes.begin(), model.primes.end(), min)));
            break;
        }
        case 6:
        case 7: {
            // The k-tuplets of k = 0 ... 7 (0 and 7 are no k), counted, or
            // walked with a buffer of 1 to 100.
            const int k = data[at + 1] % 8;
            const std::uint32_t min = a < b ? a : b;
            const std::uint32_t max = a < b ? b : a;
            std::vector<std::uint32_t> walked;
            int e = 0;
            if (data[at] % 8 == 6) {
                std::uint64_t count = 0;
                e = zerka_count_tuplets(table, k, min, max, &count);
                // A count yields no numbers, so walked takes only its size, filled with zeros, and
                // the size checks below serve both questions.
                walked.resize(e == 0 ? count : 0);
            } else {
                const std::size_t capacity = 1 + data[at + 2] % 100;
                std::uint32_t from = min;
                std::size_t got = 0;
                while ((e = zerka_tuplets(table, k, &from, max, buffer, capacity, &got)) == 0 &&
                       got > 0) {
                    expect(got <= capacity);
                    walked.insert(walked.end(), buffer, buffer + got);
                    expect(from > walked.back());
                }
            }
            // A wrong k must give EINVAL even when max lies past the table, so this test comes
            // before the range test.
            if (k < 1 || k > 6) {
                expect(e == EINVAL);
                break;
            }
            if (max > model.covers) {
                expect(e == ERANGE && walked.empty());
                break;
            }
            const std::vector<std::uint32_t> firsts = model.tuplet_firsts(k, min, max);
            expect(e == 0 && walked.size() == firsts.size());
            if (data[at] % 8 == 7)
                expect(walked == firsts);
            break;
        }
        }
    }
    zerka_close(table);
    return 0;
}
