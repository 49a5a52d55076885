// SPDX-License-Identifier: BSD-2-Clause
// The table for the largest bound: its exact bytes, and the top of the
// range, where numbers pass 2^31 and the last word reaches above the bound.
#include "support/harness.hpp"
#include "support/oracles.hpp"

#include <cstdio>
#include <unistd.h>

namespace {

std::string sha256_of(const std::string& file)
{
    const std::string command = "sha256sum '" + file + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "";
    char digest[65] = {};
    const std::size_t got = std::fread(digest, 1, 64, pipe);
    pclose(pipe);
    return std::string(digest, got);
}

class LimitTable : public zt::ScratchDir {};

TEST_F(LimitTable, HasTheKnownBytesAndListsItsTopCorrectly)
{
    ASSERT_EQ(zerka({"4100000000", "limit.o8"}).status, 0);
    const std::string file = path("limit.o8");
    EXPECT_EQ(zt::read_file(file).size(), 256250004u);
    EXPECT_EQ(sha256_of(file), "f56c065aa674e8bdb7a95aa1f74cf2e5e5b52733077f7f7ce7d54795dc58b836");

    // The last word holds primes above LIMIT; they are never listed.
    ASSERT_FALSE(zt::primes_between(4100000001u, 4100000063u).empty());
    const struct {
        std::uint32_t min;
        std::int32_t cols;
    } cases[] = {{4099990000u, 0}, {4099999000u, 6}, {2147483000u, 0}, {4100000000u, 3}};
    for (const auto& c : cases) {
        const std::uint32_t max = c.min == 2147483000u ? 2147484000u : 4100000000u;
        const zt::Outcome r = zerka({"-p" + std::to_string(c.cols), std::to_string(c.min),
                                     std::to_string(max), "limit.o8"});
        EXPECT_EQ(r.out, zt::banner() + zt::expected_listing(c.min, max, c.cols,
                                                             zt::primes_between(c.min, max)))
            << c.min;
        EXPECT_EQ(r.status, 0);
    }

    // The top of the range against primesieve, an independent sieve.
    std::vector<std::uint32_t> primes;
    if (!zt::have_primesieve())
        GTEST_SKIP() << "primesieve is not installed (apt-get install primesieve-bin)";
    ASSERT_TRUE(zt::primesieve_primes(4098000000u, 4100000000u, primes));
    const zt::Outcome r = zerka({"-p7", "4098000000", "4100000000", "limit.o8"});
    EXPECT_EQ(r.out, zt::banner() + zt::expected_listing(4098000000u, 4100000000u, 7, primes));
}

}  // namespace
