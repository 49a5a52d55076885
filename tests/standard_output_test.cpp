// SPDX-License-Identifier: BSD-2-Clause
// Standard output that cannot be written: a full disk, a closed descriptor,
// a pipe whose reader left; the report on standard error and the status.
#include "support/harness.hpp"
#include "support/oracles.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>

namespace {

class StandardOutput : public zt::ScratchDir {
  protected:
    zt::Outcome with_stdout(zt::Stdout kind, const std::vector<std::string>& args)
    {
        zt::Options options;
        options.stdout_kind = kind;
        return zerka(args, options);
    }
};

TEST_F(StandardOutput, FailedWriteEndsWithStatus2AndSaysWhyOnStandardError)
{
    ASSERT_EQ(zerka({"1000"}).status, 0);
    const std::string table = zt::read_file(path("primtab.o8"));
    const struct {
        zt::Stdout kind;
        std::string reason;
    } sinks[] = {{zt::Stdout::dev_full, "No space left on device"},
                 {zt::Stdout::closed, "Bad file descriptor"}};
    for (const auto& sink : sinks) {
        const std::string line = "FATAL: Cannot write 'standard output' : " + sink.reason + "\n";
        for (const auto& args : std::vector<std::vector<std::string>>{
                 {"-p", "2", "1000"}, {"-p8", "100", "200"}, {"1000", "new.o8"}}) {
            const zt::Outcome r = with_stdout(sink.kind, args);
            EXPECT_EQ(r.status, 2) << sink.reason << " " << args[0];
            EXPECT_EQ(r.err, line) << args[0];
        }
        // The table is still written whole, and nothing else lands in it:
        // not even when standard output is a closed descriptor.
        EXPECT_EQ(zt::read_file(path("new.o8")), table) << sink.reason;
        zt::remove_file(path("new.o8"));
    }
}

TEST_F(StandardOutput, IsReportedOnStandardErrorWhateverTheStatus)
{
    zt::write_file(path("zero"), std::string(4, '\0'));
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{}, 1}, {{"1"}, 1}, {{"-p", "2", "9", "missing"}, 2}, {{"-p", "2", "9", "zero"}, 4}};
    for (const auto& c : cases)
        for (zt::Stdout kind : {zt::Stdout::dev_full, zt::Stdout::closed}) {
            const zt::Outcome r = with_stdout(kind, c.args);
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.err, std::string("FATAL: Cannot write 'standard output' : ") +
                                 (kind == zt::Stdout::closed ? "Bad file descriptor"
                                                             : "No space left on device") +
                                 "\n");
        }
}

TEST_F(StandardOutput, AFailedCloseIsAFailedWrite)
{
    // A close can be the first report of data that never reached its place
    // (NFS, FUSE): every run closes standard output last and says so when
    // the close fails, with every byte printed before, whatever the status.
    ASSERT_EQ(zerka({"1000", "t.o8"}).status, 0);
    zt::Options options;
    options.binary = ZERKA_INJECTED_FAULTS_BINARY;
    options.env = {"ZERKA_INJECT=close1=EIO"};
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {{{"-p", "2", "1000", "t.o8"}, 2}, {{"-p8", "100", "200", "t.o8"}, 2},
                 {{"1000", "new.o8"}, 2},          {{}, 1},
                 {{"-p", "2", "9", "missing"}, 2}, {{"-p", "2", "9", "/dev/null"}, 3}};
    for (const auto& c : cases) {
        const zt::Outcome expected = zerka(c.args);
        const zt::Outcome r = zerka(c.args, options);
        const std::string shown = c.args.empty() ? "no arguments" : c.args[0];
        EXPECT_EQ(r.status, c.status) << shown;
        EXPECT_EQ(r.err, "FATAL: Cannot write 'standard output' : Input/output error\n") << shown;
        if (c.args.size() != 2) {
            EXPECT_EQ(r.out, expected.out) << shown;
        }
    }
}

TEST_F(StandardOutput, NeverReachesATableFileOnAStandardDescriptor)
{
    // With /dev empty nothing can stand in for a closed standard output, so
    // the table file would be the next open's descriptor 1.
    ASSERT_EQ(zerka({"1000", "whole.o8"}).status, 0);
    const std::string table = zt::read_file(path("whole.o8"));
    zt::Options options;
    options.stdout_kind = zt::Stdout::closed;
    options.empty_dev = true;
    const std::string line = "FATAL: Cannot write 'standard output' : Bad file descriptor\n";

    const zt::Outcome made = zerka({"1000", "new.o8"}, options);
    if (made.status == zt::NO_MOUNT_NAMESPACE)
        GTEST_SKIP() << "no mount namespace to be had: run as root";
    EXPECT_EQ(made.status, 2);
    EXPECT_EQ(made.err, line);
    EXPECT_EQ(zt::read_file(path("new.o8")), table);

    // A table that another process holds: the failed open is reported to
    // nowhere, and the table keeps every byte.
    zt::write_file(path("held.o8"), table);
    const int fd = open(path("held.o8").c_str(), O_RDONLY);
    ASSERT_EQ(flock(fd, LOCK_SH), 0);
    const zt::Outcome refused = zerka({"1000", "held.o8"}, options);
    close(fd);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, line);
    EXPECT_EQ(zt::read_file(path("held.o8")), table);

    const zt::Outcome listed = zerka({"-p", "2", "1000", "whole.o8"}, options);
    EXPECT_EQ(listed.status, 2);
    EXPECT_EQ(listed.err, line);
    EXPECT_EQ(zt::read_file(path("whole.o8")), table);
}

TEST_F(StandardOutput, ClosedPipeEndsTheListingAsAFilterDoes)
{
    ASSERT_EQ(zerka({"10000000"}).status, 0);
    const zt::Outcome r = with_stdout(zt::Stdout::broken_pipe, {"-p", "2", "10000000"});
    EXPECT_EQ(r.status, 128 + SIGPIPE);
    EXPECT_EQ(r.err, "");
}

TEST_F(StandardOutput, OverAFileSizeLimitIsReportedNotKilled)
{
    // As a log under a file-size limit: the listing is cut where the limit
    // is, and says so, with the signal of the limit at its default.
    ASSERT_EQ(zerka({"1000000", "t.o8"}).status, 0);
    const std::string whole = zerka({"-p", "2", "1000000", "t.o8"}).out;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-p", "2", "1000000", "t.o8"}, {"-p", "2", "9", "missing"}}) {
        zt::Options options;
        options.stdout_file = path("out");
        options.file_size_limit = args[2] == "9" ? 10 : 1000;
        options.ignore_sigxfsz = false;
        const zt::Outcome r = zerka(args, options);
        EXPECT_EQ(r.status, 2) << args[3];
        EXPECT_EQ(r.err, "FATAL: Cannot write 'standard output' : File too large\n") << args[3];
        if (args[2] != "9") {
            EXPECT_EQ(zt::read_file(path("out")), whole.substr(0, 1000));
        }
    }
}

TEST_F(StandardOutput, ANonBlockingPipeIsWaitedOnNotTakenAsBroken)
{
    // A parent that sets O_NONBLOCK and reads slowly: the pipe is full for a
    // while, and then taken again.
    ASSERT_EQ(zerka({"10000000", "t.o8"}).status, 0);
    const zt::Outcome expected = zerka({"-p3", "2", "10000000", "t.o8"});
    zt::Options options;
    options.nonblocking_stdout = true;
    options.first_read_delay_ms = 300;
    const zt::Outcome r = zerka({"-p3", "2", "10000000", "t.o8"}, options);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == expected.out) << r.out.size() << " bytes of " << expected.out.size();
}

}  // namespace
