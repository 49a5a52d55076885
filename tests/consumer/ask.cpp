// SPDX-License-Identifier: BSD-2-Clause
// Asks a prime table each question through libzerka's C++ interface, and
// some about the numbers past it and past any table.
#include <cstdint>
#include <iostream>
#include <system_error>
#include <zerka.hpp>

int main(int argc, char** argv)
{
    try {
        const zerka::table t(argc > 1 ? argv[1] : "primtab.o8");
        try {
            (void)t.count(2, t.covers() + 1);  // past the table: thrown, never short
            return 1;
        } catch (const std::system_error& e) {
            if (e.code() != std::errc::result_out_of_range)
                return 1;
        }
        // Past it, and with no table: the primes 1021 + 1031 + 1033 + 1039,
        // pi(2 * 10^6) - pi(10^6 - 1).
        std::uint64_t sum = 0;
        for (std::uint64_t p : zerka::primes(t, 1020, 1040))
            sum += p;
        if (sum != 4124 || zerka::next_prime(t, 1024) != 1031 || !zerka::is_prime(1031) ||
            zerka::count(1000000, 2000000) != 70435)
            return 1;
        std::cout << "covers " << t.covers() << "; 97 prime " << t.is_prime(97) << "; pi(1000) "
                  << t.count(2, 1000) << "; p(100) " << t.nth_prime(100) << "; next(1000) "
                  << t.next_prime(1000) << "; prev(1000) " << t.prev_prime(1000) << ";";
        int shown = 0;
        for (std::uint32_t p : t.primes(90, 110))
            if (shown++ < 4)
                std::cout << ' ' << p;
        std::cout << '\n';
    } catch (const std::system_error& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
