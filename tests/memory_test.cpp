// The run's memory: a listing needs only its window, and what cannot be
// reserved ends the run before any file is touched.
#include "support/harness.hpp"
#include "support/oracles.hpp"

#include <sys/stat.h>

namespace {

using zt::banner;

class Memory : public zt::ScratchDir {
  protected:
    zt::Outcome with_address_space(long bytes, const std::vector<std::string>& args)
    {
        zt::Options options;
        options.address_space_limit = bytes;
        return zerka(args, options);
    }
};

TEST_F(Memory, AListingOfAnyRangeNeedsOnlyItsWindow)
{
    if (const std::string why = zt::address_space_limit_unfit(); !why.empty())
        GTEST_SKIP() << why;
    ASSERT_EQ(zerka({"10000000"}).status, 0);
    // 20 MB of address space: the table is 625 KB, the table for the largest
    // bound 256 MB; a listing reserves neither.
    const zt::Outcome r = with_address_space(20000000, {"-p5", "9000000", "10000000"});
    EXPECT_EQ(r.out, banner() + zt::expected_listing(9000000, 10000000, 5,
                                                     zt::primes_between(9000000, 10000000)));
    EXPECT_EQ(r.status, 0);
}

TEST_F(Memory, WhatCannotBeReservedEndsTheRunWithoutTouchingTheFile)
{
    if (const std::string why = zt::address_space_limit_unfit(); !why.empty())
        GTEST_SKIP() << why;
    // The held sieve for the largest table is 137 MB; the one read of a device
    // 256 MB.
    const zt::Outcome made = with_address_space(100000000, {"4100000000", "t.o8"});
    EXPECT_EQ(made.out,
              banner() + "FATAL: Cannot reserve memory for 't.o8' : Cannot allocate memory\n");
    EXPECT_EQ(made.status, 2);
    EXPECT_FALSE(zt::file_exists(path("t.o8")));

    const zt::Outcome read = with_address_space(100000000, {"-p", "2", "4100000000", "/dev/zero"});
    EXPECT_EQ(read.out,
              banner() + "FATAL: Cannot reserve memory for '/dev/zero' : Cannot allocate memory\n");
    EXPECT_EQ(read.status, 2);

    // A table that fits is made as ever.
    const zt::Outcome small = with_address_space(100000000, {"10000000", "t.o8"});
    EXPECT_EQ(small.status, 0);
    EXPECT_EQ(zt::read_file(path("t.o8")).size(), 4u * (10000000 / 64) + 4);
}

TEST_F(Memory, WhatTheFirstReadShowsDecidesBeforeAnyMemoryIsReserved)
{
    if (const std::string why = zt::address_space_limit_unfit(); !why.empty())
        GTEST_SKIP() << why;
    // An empty file and a folder say nothing of their size; the first read
    // into the window says what they are, and the largest range needs no
    // memory for them.
    zt::write_file(path("empty.o8"), "");
    ASSERT_EQ(mkdir(path("folder").c_str(), 0700), 0);
    const zt::Outcome empty = with_address_space(100000000, {"-p", "2", "4100000000", "empty.o8"});
    EXPECT_EQ(empty.out, banner() + "FATAL: 'empty.o8' is too short.\n");
    EXPECT_EQ(empty.status, 3);
    const zt::Outcome folder = with_address_space(100000000, {"-p", "2", "4100000000", "folder"});
    EXPECT_EQ(folder.out, banner() + "FATAL: Cannot read 'folder' : Is a directory\n");
    EXPECT_EQ(folder.status, 2);
}

}  // namespace
