// SPDX-License-Identifier: BSD-2-Clause
// The run's memory: a listing needs only its window, and what cannot be
// reserved ends the run before any file is touched.
#include "process/threads.hpp"
#include "support/harness.hpp"
#include "support/oracles.hpp"

#include <sys/stat.h>

#include <csignal>

using namespace zerka::internal;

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
    // A table written once the whole sieve is done holds it, 137 MB for the
    // largest: a device takes that order. The one read of a device is 256
    // MB.
    const zt::Outcome held = with_address_space(100000000, {"4100000000", "/dev/null"});
    EXPECT_EQ(held.out,
              banner() + "FATAL: Cannot reserve memory for '/dev/null' : Cannot allocate memory\n");
    EXPECT_EQ(held.status, 2);
    const zt::Outcome read = with_address_space(100000000, {"-p", "2", "4100000000", "/dev/zero"});
    EXPECT_EQ(read.out,
              banner() + "FATAL: Cannot reserve memory for '/dev/zero' : Cannot allocate memory\n");
    EXPECT_EQ(read.status, 2);

    // A regular file, new or existing, is written while it is sieved, from
    // a few MiB.
    zt::write_file(path("t.o8"), "old bytes");
    for (const char* name : {"new.o8", "t.o8"}) {
        const zt::Outcome streamed = with_address_space(100000000, {"4100000000", name});
        EXPECT_EQ(streamed.status, 0) << name << ": " << streamed.out;
        EXPECT_EQ(zt::read_file(path(name)).size(), 4u * (4100000000u / 64) + 4) << name;
    }

    // Limits from below the least in which the program starts: up to the
    // first that lets the run have its memory, each either starts no
    // program, or says that the memory could not be had and leaves the
    // existing file as it was, opened and locked as it already is then.
    zt::write_file(path("t.o8"), "old bytes");
    zt::Options options;
    options.cpus = 1;
    int refused = 0;
    for (long limit = 4 << 20; limit < (64 << 20); limit += 1 << 20) {
        options.address_space_limit = limit;
        const zt::Outcome r = zerka({"4100000000", "t.o8"}, options);
        if (r.status == 0) {
            EXPECT_EQ(zt::read_file(path("t.o8")).size(), 4u * (4100000000u / 64) + 4) << limit;
            break;
        }
        if (r.out.empty())
            continue;  // too little to start the program at all
        ASSERT_EQ(r.out,
                  banner() + "FATAL: Cannot reserve memory for 't.o8' : Cannot allocate memory\n")
            << limit;
        ASSERT_EQ(r.status, 2) << limit;
        ASSERT_EQ(zt::read_file(path("t.o8")), "old bytes") << limit;
        ++refused;
    }
    EXPECT_GT(refused, 0) << "no limit between the program's start and the run's memory";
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

TEST_F(Memory, ThreadsThatCannotStartUnderAMemoryLimitMeanFewerWorkers)
{
    if (const std::string why = zt::address_space_limit_unfit(); !why.empty())
        GTEST_SKIP() << why;
    if (cpus_to_run_on() < 2)
        GTEST_SKIP() << "one CPU: no thread to start";
    // Just above the least address space in which the program starts, its
    // threads find no room for their stacks, nor anything else: each limit
    // there must give the run's own bytes on however many workers start,
    // or the line that its memory could not be had, never an end by a
    // crash. Below it the program cannot start at all (no byte out, and
    // the loader's status or its fault). Every CPU is taken (the loadavg
    // fault), whatever the machine's load, into a file, which takes as
    // many workers as there are CPUs.
    ASSERT_EQ(zerka({"10000000", "t.o8"}).status, 0);
    const std::string listing =
        banner() + zt::expected_listing(2, 10000000, 8, zt::primes_between(2, 10000000));
    zt::Options options;
    options.binary = ZERKA_INJECTED_FAULTS_BINARY;
    options.env = {"ZERKA_INJECT=loadavg=EIO"};
    options.stdout_file = path("out.txt");
    int listed = 0;
    for (long limit = 4 << 20; limit < (16 << 20); limit += 96 << 10) {
        options.address_space_limit = limit;
        const zt::Outcome r = zerka({"-p8", "2", "10000000", "t.o8"}, options);
        const std::string out = zt::read_file(path("out.txt"));
        if (out.empty() && (r.status == 121 || r.status == 127 || r.status == 128 + SIGSEGV))
            continue;  // too little to start the program at all
        if (r.status == 0) {
            ASSERT_TRUE(out == listing) << limit << ": another listing";
            ++listed;
        } else {
            ASSERT_EQ(r.status, 2) << limit << ": " << out << r.err;
            ASSERT_EQ(out, banner() + "FATAL: Cannot reserve memory for 't.o8' : Cannot allocate "
                                      "memory\n")
                << limit;
        }
    }
    EXPECT_GT(listed, 0) << "no limit let the listing run";
}

}  // namespace
