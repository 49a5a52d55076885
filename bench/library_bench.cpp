// SPDX-License-Identifier: BSD-2-Clause
// libzerka beside primesieve's library on the same CPUs: each figure's two
// sides run in turn, A B A B ..., and the medians of their times compared.
//   library_bench LIMIT-TABLE [ROUNDS]
// The table is the one for 4,100,000,000 (zerka 4100000000 t.o8), read
// once before the first round so that it is cached. The questions about
// one 64-bit number, with no table, beside GMP where libgmp-dev is
// installed, and one side of the next primes that bench/library.py runs
// in turn with PARI's:
//   library_bench --primality64 [ROUNDS]
//   library_bench --next-prime64 NUMBERS-FILE
// The range sieve beside primesieve's count, and the peak memory of a
// count near 10^19 beyond the open table:
//   library_bench --range64 LIMIT-TABLE [ROUNDS]
//   library_bench --range-peak LIMIT-TABLE
#include "lib/zerka.h"

#include <primesieve.h>
#include <primesieve.hpp>

#if defined(ZERKA_HAVE_GMP)
#include <gmp.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <sched.h>
#include <vector>

namespace {

// Times zerka and primesieve on the same questions and prints one Markdown table row for each
// figure. The helpers turn a pair of callables into two medians; main feeds them eight groups of
// figures and reuses z and p for each pair of times. One handle, opened near the start and closed
// at the end, serves the per-call figures, while figures that include opening, indexing or sieving
// make their own. Where both sides yield comparable totals, a mismatch ends the run with status 1
// before that row is printed. The inputs come from one seeded generator, so the order of the draws
// decides them.
constexpr std::uint32_t LIMIT = 4100000000u;
// One 32-bit word for each 64 numbers, plus one word: 4,100,000,000 / 64 = 64,062,500, so
// 64,062,501 words or 256,250,004 bytes. The memory figures are shares of this.
constexpr std::uint64_t TABLE_BYTES = 4 * (std::uint64_t{LIMIT} / 64 + 1);

// Uses the steady clock, which adjustments of the system time cannot move, and returns seconds as
// a double.
double seconds_of(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes its own copy, so sorting leaves the caller's order alone. An even number of times gives
// the mean of the middle two: 1, 2, 4, 9 gives 3. At least one time is needed.
double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    return n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

// The medians of `rounds` interleaved runs of each side.
void interleaved(int rounds, const std::function<void()>& zerka, const std::function<void()>& peer,
                 double& zerka_median, double& peer_median)
{
    std::vector<double> zerka_times;
    std::vector<double> peer_times;
    // Both sides run once in each round, so a slow drift in the machine's speed falls on both
    // rather than on whichever ran last.
    for (int round = 0; round < rounds; ++round) {
        zerka_times.push_back(seconds_of(zerka));
        peer_times.push_back(seconds_of(peer));
    }
    zerka_median = median(zerka_times);
    peer_median = median(peer_times);
}

// Writes to a volatile must happen, so the compiler cannot drop the timed loops whose totals end
// here.
volatile std::uint64_t sink;

// The medians of interleaved rounds of counts of the ranges lows[i] ...
// highs[i], a count each: zerka's of all of them, the peer's of the first
// `peer_counts`. False when the two differ on those.
template <typename Zerka, typename Peer>
bool time_counts(int rounds, const std::vector<std::uint32_t>& lows,
                 const std::vector<std::uint32_t>& highs, std::size_t peer_counts, Zerka zerka,
                 Peer peer, double& zerka_each, double& peer_each)
{
    // Each round overwrites these two, so the comparison at the end sees the last round's sums.
    std::uint64_t zerka_sampled = 0;
    std::uint64_t peer_sampled = 0;
    interleaved(
        rounds,
        [&] {
            std::uint64_t total = 0;
            std::uint64_t sampled = 0;
            for (std::size_t i = 0; i < lows.size(); ++i) {
                const std::uint64_t count = zerka(lows[i], highs[i]);
                total += count;
                // Only the ranges that the peer also counts enter the compared sum, while total
                // keeps the rest of the work alive.
                sampled += i < peer_counts ? count : 0;
            }
            sink = total;
            zerka_sampled = sampled;
        },
        [&] {
            std::uint64_t sampled = 0;
            // Reads the same leading ranges as zerka's side, so peer_counts must not exceed the
            // number of ranges.
            for (std::size_t i = 0; i < peer_counts; ++i)
                sampled += peer(lows[i], highs[i]);
            peer_sampled = sampled;
        },
        zerka_each, peer_each);
    // The two sides did different amounts of work, so each median is divided by its own number of
    // counts. With 100,000 ranges and 20 peer counts, 0.1 s and 2 s become 1 us and 100 ms.
    zerka_each /= static_cast<double>(lows.size());
    peer_each /= static_cast<double>(peer_counts);
    return zerka_sampled == peer_sampled;
}

// Zero means success; any other error is printed in the library's words and ends the process, so
// callers go on without a test of their own.
void check(int error, const char* what)
{
    if (error != 0) {
        (void)std::fprintf(stderr, "%s: %s\n", what, zerka_strerror(error));
        std::exit(1);
    }
}

// The kilobytes of a line of /proc/self/status ("VmHWM:", "VmRSS:").
long status_kib(const char* field)
{
    long kib = 0;
    char line[256];
    FILE* status = std::fopen("/proc/self/status", "r");
    // The field includes its colon, so the text after it is blanks and the number; strtol skips
    // the blanks and stops at the unit. The result stays 0 when the file cannot be opened or has
    // no such line.
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, field, std::strlen(field)) == 0)
            kib = std::strtol(line + std::strlen(field), nullptr, 10);
    if (status != nullptr)
        (void)std::fclose(status);
    return kib;
}

// The peak resident memory that zerka_sieve(LIMIT) adds, in a process of
// its own (started as `library_bench --sieve-peak`), as a share of the
// table's bytes.
int print_sieve_peak()
{
    // What the process holds before sieving is taken off the peak. The high-water mark covers the
    // whole life of a process and would include earlier work, hence the separate run.
    const long before = status_kib("VmRSS:");
    zerka_table* table = nullptr;
    check(zerka_sieve(LIMIT, &table), "zerka_sieve");
    const long peak = status_kib("VmHWM:") - before;
    zerka_close(table);
    std::printf("| peak memory of zerka_sieve(LIMIT) | %.1f MB | | %.4f x the table's bytes | "
                "<= 1.6 |\n",
                static_cast<double>(peak) * 1024 / 1e6,
                static_cast<double>(peak) * 1024 / static_cast<double>(TABLE_BYTES));
    return 0;
}

// Primality of 10^6 random odd 64-bit numbers with no table, against GMP's
// mpz_probab_prime_p(n, 25) on the same numbers (what gmpy2's is_prime
// runs), and zerka's time for the primes and the composites among them.
int print_primality64(int rounds)
{
    constexpr int NUMBERS = 1000000;
    std::mt19937_64 random(20270101);
    std::vector<std::uint64_t> numbers(NUMBERS);
    for (std::uint64_t& n : numbers)
        n = random() | 1;
    std::uint64_t zerka_primes = 0;
    const auto zerka_pass = [](const std::vector<std::uint64_t>& of, std::uint64_t& primes) {
        std::uint64_t found = 0;
        for (const std::uint64_t n : of) {
            int prime = 0;
            check(zerka_is_prime64(nullptr, n, &prime), "zerka_is_prime64");
            found += static_cast<std::uint64_t>(prime);
        }
        primes = found;
    };
    std::printf("| figure | zerka | GMP | ratio | goal |\n|---|---|---|---|---|\n");
    double z = 0;
#if defined(ZERKA_HAVE_GMP)
    double g = 0;
    std::uint64_t gmp_primes = 0;
    mpz_t big;
    mpz_init(big);
    interleaved(
        rounds, [&] { zerka_pass(numbers, zerka_primes); },
        [&] {
            std::uint64_t found = 0;
            for (const std::uint64_t n : numbers) {
                mpz_import(big, 1, 1, sizeof n, 0, 0, &n);
                found += mpz_probab_prime_p(big, 25) != 0 ? 1 : 0;
            }
            gmp_primes = found;
        },
        z, g);
    mpz_clear(big);
    if (zerka_primes != gmp_primes)
        return 1;
    std::printf(
        "| primality of 10^6 random odd 64-bit numbers, no table | %.1f ns | %.1f ns | %.3f "
        "| <= 0.3 |\n",
        z / NUMBERS * 1e9, g / NUMBERS * 1e9, z / g);
#else
    std::vector<double> times(static_cast<std::size_t>(rounds));
    for (double& time : times)
        time = seconds_of([&] { zerka_pass(numbers, zerka_primes); });
    z = median(times);
    std::printf("| primality of 10^6 random odd 64-bit numbers, no table | %.1f ns | (no GMP: "
                "apt-get install libgmp-dev) | | <= 0.3 |\n",
                z / NUMBERS * 1e9);
#endif
    // The primes and the composites among them on their own.
    std::vector<std::uint64_t> kinds[2];
    for (const std::uint64_t n : numbers) {
        int prime = 0;
        check(zerka_is_prime64(nullptr, n, &prime), "zerka_is_prime64");
        kinds[prime].push_back(n);
    }
    for (const int prime : {1, 0}) {
        std::vector<double> times(static_cast<std::size_t>(rounds));
        std::uint64_t found = 0;
        for (double& time : times)
            time = seconds_of([&] { zerka_pass(kinds[prime], found); });
        std::printf("| of them the %zu %s | %.1f ns | | | none |\n", kinds[prime].size(),
                    prime != 0 ? "primes" : "composites",
                    median(times) / static_cast<double>(kinds[prime].size()) * 1e9);
    }
    return 0;
}

// One pass of zerka_next_prime64 with no table over the numbers of a file,
// one a line, after one pass untimed: its seconds and the sum of the primes
// (mod 2^64), for bench/library.py to set beside PARI's.
int print_next_prime64(const char* file)
{
    std::vector<std::uint64_t> numbers;
    FILE* in = std::fopen(file, "r");
    unsigned long long n = 0;
    while (in != nullptr && std::fscanf(in, "%llu", &n) == 1)
        numbers.push_back(n);
    if (in == nullptr || numbers.empty())
        return 2;
    (void)std::fclose(in);
    std::uint64_t sum = 0;
    const auto pass = [&] {
        std::uint64_t total = 0;
        for (const std::uint64_t m : numbers) {
            std::uint64_t prime = 0;
            check(zerka_next_prime64(nullptr, m, &prime), "zerka_next_prime64");
            total += prime;
        }
        sum = total;
    };
    pass();
    const double seconds = seconds_of(pass);
    std::printf("%.9f %llu\n", seconds, static_cast<unsigned long long>(sum));
    return 0;
}

// The range sieve beside primesieve's count of the same range: with the
// largest table open and with none, near 10^19; with none, 10^10 numbers
// from 2^32, 10^12, 10^15 and 10^18, on every CPU and on one (the process's
// affinity set so, primesieve told one thread); the counts and the n-th
// primes below 2^32 with no table, each call on its own.
int print_range64(const char* path, int rounds)
{
    zerka_table* table = nullptr;
    check(zerka_open(path, &table), path);
    cpu_set_t all;
    if (sched_getaffinity(0, sizeof all, &all) != 0)
        return 2;
    const int cpus = CPU_COUNT(&all);
    std::printf("| figure | zerka | primesieve | ratio | goal |\n|---|---|---|---|---|\n");
    const auto count_figure = [&](const char* what, const zerka_table* t, std::uint64_t lo,
                                  std::uint64_t hi, int threads, const char* goal) {
        primesieve_set_num_threads(threads);
        std::uint64_t zerka_count = 0;
        std::uint64_t peer_count = 0;
        double z = 0;
        double p = 0;
        interleaved(
            rounds, [&] { check(zerka_count64(t, lo, hi, &zerka_count), "zerka_count64"); },
            [&] { peer_count = primesieve_count_primes(lo, hi); }, z, p);
        if (zerka_count != peer_count) {
            (void)std::fprintf(stderr, "%s: %llu against primesieve's %llu\n", what,
                               static_cast<unsigned long long>(zerka_count),
                               static_cast<unsigned long long>(peer_count));
            std::exit(1);
        }
        std::printf("| %s | %.3f s | %.3f s | %.3f | %s |\n", what, z, p, z / p, goal);
        (void)std::fflush(stdout);
    };
    constexpr std::uint64_t E19 = 10000000000000000000ull;
    char what[256];
    (void)std::snprintf(what, sizeof what,
                        "count of 10^19 - 10^9 ... 10^19, the largest table open, %d CPUs", cpus);
    count_figure(what, table, E19 - 1000000000, E19, cpus, "<= 0.25");
    (void)std::snprintf(what, sizeof what, "the same with no table, %d CPUs", cpus);
    count_figure(what, nullptr, E19 - 1000000000, E19, cpus, "<= 0.5");
    const struct {
        std::uint64_t lo;
        const char* name;
    } heights[] = {{std::uint64_t{1} << 32, "2^32"},
                   {1000000000000ull, "10^12"},
                   {1000000000000000ull, "10^15"},
                   {1000000000000000000ull, "10^18"}};
    for (const auto& h : heights) {
        (void)std::snprintf(what, sizeof what, "count of %s ... %s + 10^10, no table, %d CPUs",
                            h.name, h.name, cpus);
        count_figure(what, nullptr, h.lo, h.lo + 10000000000ull, cpus, "<= 0.8");
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    if (sched_setaffinity(0, sizeof one, &one) != 0)
        return 2;
    for (const auto& h : heights) {
        (void)std::snprintf(what, sizeof what, "count of %s ... %s + 10^10, no table, one CPU",
                            h.name, h.name);
        count_figure(what, nullptr, h.lo, h.lo + 10000000000ull, 1, "<= 0.8");
    }
    (void)sched_setaffinity(0, sizeof all, &all);
    primesieve_set_num_threads(cpus);
    // Each call on its own, with no table: the n-th prime of random n up to
    // pi(2^32), and the primes up to random x below 2^32.
    std::mt19937_64 random(20270104);
    constexpr int CALLS = 2000;
    std::vector<std::uint64_t> ranks(CALLS);
    std::vector<std::uint64_t> tops(CALLS);
    for (int i = 0; i < CALLS; ++i) {
        ranks[static_cast<std::size_t>(i)] = 1 + random() % 203280221;
        tops[static_cast<std::size_t>(i)] = random() % (std::uint64_t{1} << 32);
    }
    std::vector<double> nth_times;
    std::vector<double> count_times;
    for (int round = 0; round < rounds; ++round) {
        nth_times.push_back(seconds_of([&] {
            std::uint64_t total = 0;
            for (const std::uint64_t n : ranks) {
                std::uint64_t prime = 0;
                check(zerka_nth_prime64(nullptr, n, &prime), "zerka_nth_prime64");
                total += prime;
            }
            sink = total;
        }));
        count_times.push_back(seconds_of([&] {
            std::uint64_t total = 0;
            for (const std::uint64_t x : tops) {
                std::uint64_t count = 0;
                check(zerka_count64(nullptr, 2, x, &count), "zerka_count64");
                total += count;
            }
            sink = total;
        }));
    }
    std::printf("| zerka_nth_prime64(NULL, n), random n up to pi(2^32), a call | %.1f us | | | "
                "<= 100 us |\n",
                median(nth_times) / CALLS * 1e6);
    std::printf("| zerka_count64(NULL, 2, x), random x below 2^32, a call | %.1f us | | | "
                "<= 100 us |\n",
                median(count_times) / CALLS * 1e6);
    zerka_close(table);
    return 0;
}

// The peak resident memory that a count near 10^19 adds beyond the open
// table's, in a process of its own (`library_bench --range-peak TABLE`).
int print_range_peak(const char* path)
{
    zerka_table* table = nullptr;
    check(zerka_open(path, &table), path);
    // The peak from here on: what the count adds.
    FILE* clear = std::fopen("/proc/self/clear_refs", "w");
    if (clear != nullptr) {
        (void)std::fputs("5", clear);
        (void)std::fclose(clear);
    }
    const long before = status_kib("VmHWM:");
    std::uint64_t count = 0;
    check(zerka_count64(table, 9999999999000000000ull, 10000000000000000000ull, &count),
          "zerka_count64");
    const long after = status_kib("VmHWM:");
    std::printf("| peak memory of the count of 10^19 - 10^9 ... 10^19 beyond the open table | "
                "%.1f MiB | | | <= 64 MiB |\n",
                static_cast<double>(after - before) / 1024);
    zerka_close(table);
    return 0;
}

// The second field of statm is the resident size in pages, turned into bytes at 4096 a page. A
// failed open or read gives 0.
long resident_bytes()
{
    long pages = 0;
    long resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    if (statm != nullptr)
        (void)std::fclose(statm);
    return resident * 4096;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        (void)std::fprintf(stderr, "usage: library_bench LIMIT-TABLE [ROUNDS]\n");
        return 2;
    }
    if (std::strcmp(argv[1], "--sieve-peak") == 0)
        return print_sieve_peak();
    if (std::strcmp(argv[1], "--primality64") == 0)
        return print_primality64(argc > 2 ? std::atoi(argv[2]) : 7);
    if (std::strcmp(argv[1], "--next-prime64") == 0 && argc > 2)
        return print_next_prime64(argv[2]);
    if (std::strcmp(argv[1], "--range64") == 0 && argc > 2)
        return print_range64(argv[2], argc > 3 ? std::atoi(argv[3]) : 7);
    if (std::strcmp(argv[1], "--range-peak") == 0 && argc > 2)
        return print_range_peak(argv[2]);
    const char* path = argv[1];
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    primesieve_set_num_threads(cpus);

    zerka_table* table = nullptr;
    const long resident_before = resident_bytes();
    check(zerka_open(path, &table), path);
    const long resident_open = resident_bytes() - resident_before;
    if (zerka_covers(table) < LIMIT) {
        (void)std::fprintf(stderr, "%s: not the table for %u\n", path, LIMIT);
        return 1;
    }
    std::printf("| figure | zerka | primesieve | ratio | goal |\n|---|---|---|---|---|\n");

    // 1. Open and count everything, against a count by sieving.
    double z = 0;
    double p = 0;
    std::uint64_t zerka_all = 0;
    std::uint64_t peer_all = 0;
    interleaved(
        rounds,
        [&] {
            zerka_table* t = nullptr;
            check(zerka_open(path, &t), path);
            check(zerka_count(t, 2, LIMIT, &zerka_all), "zerka_count");
            zerka_close(t);
        },
        [&] { peer_all = primesieve_count_primes(2, LIMIT); }, z, p);
    if (zerka_all != peer_all)
        return 1;
    std::printf("| open then count(2, LIMIT), %d CPUs | %.1f ms | %.1f ms | %.3f | <= 1.0 |\n",
                cpus, z * 1e3, p * 1e3, z / p);

    // 2. Counts of random ranges; the peer's on the first few of them.
    std::mt19937_64 random(20261225);
    std::uniform_int_distribution<std::uint32_t> any(2, LIMIT);
    constexpr int COUNTS = 100000;
    constexpr int PEER_COUNTS = 20;
    std::vector<std::uint32_t> lows(COUNTS);
    std::vector<std::uint32_t> highs(COUNTS);
    for (int i = 0; i < COUNTS; ++i) {
        lows[i] = any(random);
        highs[i] = any(random);
        if (lows[i] > highs[i])
            std::swap(lows[i], highs[i]);
    }
    if (!time_counts(
            rounds, lows, highs, PEER_COUNTS,
            [&](std::uint32_t low, std::uint32_t high) {
                std::uint64_t count = 0;
                check(zerka_count(table, low, high, &count), "zerka_count");
                return count;
            },
            [](std::uint32_t low, std::uint32_t high) {
                return primesieve_count_primes(low, high);
            },
            z, p))
        return 1;
    std::printf("| a count of a random range | %.3f us | %.1f ms | %.2e | <= 0.001, <= 1 us |\n",
                z * 1e6, p * 1e3, z / p);

    // 3. Random n-th primes.
    std::uniform_int_distribution<std::uint64_t> any_rank(1, zerka_all);
    std::vector<std::uint64_t> ranks(COUNTS);
    for (auto& n : ranks)
        n = any_rank(random);
    interleaved(
        rounds,
        [&] {
            std::uint64_t total = 0;
            for (const std::uint64_t n : ranks) {
                std::uint32_t prime = 0;
                check(zerka_nth_prime(table, n, &prime), "zerka_nth_prime");
                total += prime;
            }
            sink = total;
        },
        [&] {
            std::uint64_t total = 0;
            for (int i = 0; i < PEER_COUNTS; ++i)
                total += primesieve_nth_prime(static_cast<std::int64_t>(ranks[i]), 0);
            sink = total;
        },
        z, p);
    z /= COUNTS;
    p /= PEER_COUNTS;
    std::printf("| a random n-th prime | %.3f us | %.1f ms | %.2e | <= 0.001, <= 2 us |\n", z * 1e6,
                p * 1e3, z / p);

    // 4. Random primality tests.
    constexpr int TESTS = 10000000;
    std::vector<std::uint32_t> numbers(TESTS);
    for (auto& n : numbers)
        n = any(random);
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(rounds));
    for (int round = 0; round < rounds; ++round)
        times.push_back(seconds_of([&] {
            std::uint64_t primes = 0;
            for (const std::uint32_t n : numbers) {
                int prime = 0;
                (void)zerka_is_prime(table, n, &prime);
                primes += static_cast<std::uint64_t>(prime);
            }
            sink = primes;
        }));
    std::printf("| a random is_prime | %.1f ns | | | <= 100 ns |\n", median(times) / TESTS * 1e9);

    // 5. Every prime up to LIMIT, summed, one thread each.
    std::uint64_t zerka_sum = 0;
    std::uint64_t peer_sum = 0;
    std::vector<std::uint32_t> buffer(65536);
    interleaved(
        rounds < 5 ? rounds : 5,
        [&] {
            std::uint64_t sum = 0;
            std::uint32_t from = 0;
            std::size_t got = 0;
            while (zerka_primes(table, &from, LIMIT, buffer.data(), buffer.size(), &got) == 0 &&
                   got > 0)
                for (std::size_t i = 0; i < got; ++i)
                    sum += buffer[i];
            zerka_sum = sum;
        },
        [&] {
            std::uint64_t sum = 0;
            primesieve::iterator it;
            for (std::uint64_t prime = it.next_prime(); prime <= LIMIT; prime = it.next_prime())
                sum += prime;
            peer_sum = sum;
        },
        z, p);
    if (zerka_sum != peer_sum)
        return 1;
    std::printf("| every prime up to LIMIT summed, 1 thread | %.3f s | %.3f s | %.3f | <= 0.5 |\n",
                z, p, z / p);

    // 6. Prime k-tuplets, k = 2 ... 6: the first count of a handle, which
    // makes k's index (a fresh handle each round, its open not timed), then
    // counts of everything with the index made, and of random ranges.
    using tuplet_peer = std::uint64_t (*)(std::uint64_t, std::uint64_t);
    const tuplet_peer peers[] = {nullptr,
                                 nullptr,
                                 &primesieve_count_twins,
                                 &primesieve_count_triplets,
                                 &primesieve_count_quadruplets,
                                 &primesieve_count_quintuplets,
                                 &primesieve_count_sextuplets};
    const char* names[] = {"", "", "twins", "triplets", "quadruplets", "quintuplets", "sextuplets"};
    const auto count_tuplets = [&](int k, zerka_table* t, std::uint32_t low, std::uint32_t high) {
        std::uint64_t count = 0;
        check(zerka_count_tuplets(t, k, low, high, &count), "zerka_count_tuplets");
        return count;
    };
    for (int k = 2; k <= 6; ++k) {
        std::vector<double> made;
        std::vector<double> peer_times;
        std::uint64_t zerka_count = 0;
        std::uint64_t peer_count = 0;
        for (int round = 0; round < rounds; ++round) {
            zerka_table* fresh = nullptr;
            check(zerka_open(path, &fresh), path);
            made.push_back(seconds_of([&] { zerka_count = count_tuplets(k, fresh, 2, LIMIT); }));
            zerka_close(fresh);
            peer_times.push_back(seconds_of([&] { peer_count = peers[k](2, LIMIT); }));
        }
        if (zerka_count != peer_count)
            return 1;
        z = median(made);
        p = median(peer_times);
        std::printf("| %s, the first count(2, LIMIT), which makes the index, %d CPUs | %.1f ms | "
                    "%.1f ms | %.3f | none |\n",
                    names[k], cpus, z * 1e3, p * 1e3, z / p);
    }
    constexpr std::size_t WHOLE_COUNTS = 10000;
    const std::vector<std::uint32_t> twos(WHOLE_COUNTS, 2);
    const std::vector<std::uint32_t> limits(WHOLE_COUNTS, LIMIT);
    for (int k = 2; k <= 6; ++k) {
        (void)count_tuplets(k, table, 2, 3);  // makes the index
        if (!time_counts(
                rounds, twos, limits, 1,
                [&](std::uint32_t low, std::uint32_t high) {
                    return count_tuplets(k, table, low, high);
                },
                peers[k], z, p))
            return 1;
        std::printf("| %s, count(2, LIMIT) with the index made, %d CPUs | %.3f us | %.1f ms | "
                    "%.2e | <= 0.05 |\n",
                    names[k], cpus, z * 1e6, p * 1e3, z / p);
    }
    std::uniform_int_distribution<std::uint32_t> length(0, 10000000);
    for (int i = 0; i < COUNTS; ++i) {
        lows[i] = any(random);
        highs[i] = lows[i] + std::min(LIMIT - lows[i], length(random));
    }
    if (!time_counts(
            rounds, lows, highs, 200,
            [&](std::uint32_t low, std::uint32_t high) {
                return count_tuplets(2, table, low, high);
            },
            peers[2], z, p))
        return 1;
    std::printf(
        "| twins of a random range up to 10^7 long | %.3f us | %.2f ms | %.2e | <= 0.001 |\n",
        z * 1e6, p * 1e3, z / p);

    // 7. A table sieved in memory, against a count by sieving, on every CPU
    // and on one.
    for (const bool one : {false, true}) {
        if (one) {
            cpu_set_t first;
            CPU_ZERO(&first);
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                if (CPU_ISSET(cpu, &set)) {
                    CPU_SET(cpu, &first);
                    break;
                }
            (void)sched_setaffinity(0, sizeof first, &first);
            primesieve_set_num_threads(1);
        }
        std::uint64_t sieved = 0;
        interleaved(
            rounds,
            [&] {
                zerka_table* t = nullptr;
                check(zerka_sieve(LIMIT, &t), "zerka_sieve");
                check(zerka_count(t, 2, LIMIT, &sieved), "zerka_count");
                zerka_close(t);
            },
            [&] { peer_all = primesieve_count_primes(2, LIMIT); }, z, p);
        if (sieved != peer_all)
            return 1;
        std::printf("| zerka_sieve(LIMIT) vs count_primes(2, LIMIT), %d CPUs | %.1f ms | %.1f ms "
                    "| %.3f | <= 0.8 |\n",
                    one ? 1 : cpus, z * 1e3, p * 1e3, z / p);
    }
    (void)sched_setaffinity(0, sizeof set, &set);
    primesieve_set_num_threads(cpus);

    // 8. Memory of the open table.
    std::printf(
        "| memory of the open LIMIT table | %.1f MB | | %.4f x the table's bytes | <= 1.01 |\n",
        static_cast<double>(resident_open) / 1e6,
        static_cast<double>(resident_open) / static_cast<double>(TABLE_BYTES));
    zerka_close(table);
    return 0;
}
