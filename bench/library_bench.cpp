// libzerka beside primesieve's library on the same CPUs: each figure's two
// sides run in turn, A B A B ..., and the medians of their times compared.
//   library_bench LIMIT-TABLE [ROUNDS]
// The table is the one for 4,100,000,000 (zerka 4100000000 t.o8), read
// once before the first round so that it is cached.
#include "zerka.h"

#include <primesieve.h>
#include <primesieve.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <sched.h>
#include <vector>

namespace {

constexpr std::uint32_t LIMIT = 4100000000u;
constexpr std::uint64_t TABLE_BYTES = 4 * (std::uint64_t{LIMIT} / 64 + 1);

double seconds_of(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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
    for (int round = 0; round < rounds; ++round) {
        zerka_times.push_back(seconds_of(zerka));
        peer_times.push_back(seconds_of(peer));
    }
    zerka_median = median(zerka_times);
    peer_median = median(peer_times);
}

volatile std::uint64_t sink;

void check(int error, const char* what)
{
    if (error != 0) {
        (void)std::fprintf(stderr, "%s: %s\n", what, zerka_strerror(error));
        std::exit(1);
    }
}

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
    interleaved(
        rounds,
        [&] {
            std::uint64_t total = 0;
            for (int i = 0; i < COUNTS; ++i) {
                std::uint64_t count = 0;
                check(zerka_count(table, lows[i], highs[i], &count), "zerka_count");
                total += count;
            }
            sink = total;
        },
        [&] {
            std::uint64_t total = 0;
            for (int i = 0; i < PEER_COUNTS; ++i)
                total += primesieve_count_primes(lows[i], highs[i]);
            sink = total;
        },
        z, p);
    z /= COUNTS;
    p /= PEER_COUNTS;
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

    // 6. Memory of the open table.
    std::printf(
        "| memory of the open LIMIT table | %.1f MB | | %.4f x the table's bytes | <= 1.01 |\n",
        static_cast<double>(resident_open) / 1e6,
        static_cast<double>(resident_open) / static_cast<double>(TABLE_BYTES));
    zerka_close(table);
    return 0;
}
