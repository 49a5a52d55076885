// SPDX-License-Identifier: BSD-2-Clause
// Process services: the millisecond counter and its failure, the file-error
// line, the signals held while a moment must not be cut, and the stand-in
// for the system call behind the counter.
#include "platform/os2_sysinfo.hpp"
#include "process/ending.hpp"
#include "process/signals.hpp"
#include "support/child.hpp"
#include "support/harness.hpp"
#include "support/oracles.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

using namespace zerka::internal;

namespace {

using zt::banner;

TEST(MsCounterStandIn, ServesOnlyTheMillisecondIndexIntoAWord)
{
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    ASSERT_EQ(DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &first, 4), 0u);
    ASSERT_EQ(DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &second, 4), 0u);
    // Unsigned subtraction keeps this true across a wrap: readings of 4294967290 and then 4 differ
    // by 10. A counter that ran backwards by even one would give 4294967295 and fail.
    EXPECT_LT(second - first, 1000u) << "readings a moment apart, modulo 2^32";

    // A counter of seconds, or of microseconds, would stand out here.
    const auto start = std::chrono::steady_clock::now();
    // sleep_for sleeps at least the time asked, so the difference cannot fall below 300; it may
    // well sleep longer on a busy machine, which is why the upper bound comes from the measured
    // time and not from 300.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto slept = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
    ASSERT_EQ(DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &second, 4), 0u);
    const std::uint32_t counted = second - first;
    EXPECT_GE(counted, 300u) << "the counter counts milliseconds";
    // The counted span is a little wider than the measured one: it begins at the first reading,
    // before start is taken, and ends after slept is computed. The 50 ms absorb that.
    EXPECT_LE(counted, static_cast<std::uint32_t>(slept) + 50u)
        << "the counter counts milliseconds";

    // A pattern that no refused call should disturb. Each call below breaks one condition: an
    // index range starting too low, one ending too high, a buffer of 3 bytes for a 4-byte word,
    // and a null buffer.
    std::uint32_t word = 0xAAAAAAAAu;
    EXPECT_NE(DosQuerySysInfo(QSV_MS_COUNT - 1, QSV_MS_COUNT, &word, 4), 0u);
    EXPECT_NE(DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT + 1, &word, 4), 0u);
    EXPECT_NE(DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &word, 3), 0u);
    EXPECT_NE(DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, nullptr, 4), 0u);
    EXPECT_EQ(word, 0xAAAAAAAAu) << "a refused call leaves the buffer alone";
}

TEST(EndingSignals, AreHeldUntilReleasedAndThenEndTheRun)
{
    // Each signal that ends a run from outside, sent while held: the process
    // lives on until the release, and the signal then ends it as it would
    // have.
    const int ending[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                          SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR,  SIGRTMIN};
    for (const int sent : ending) {
        zt::Child child = zt::fork_with_pipe(zt::Pipe::from_child, [sent](int alive) {
            const rlimit no_core{0, 0};
            (void)setrlimit(RLIMIT_CORE, &no_core);
            (void)std::signal(sent, SIG_DFL);
            sigset_t before;
            hold_ending_signals(before);
            (void)raise(sent);
            (void)!write(alive, "held", 4);
            release_ending_signals(before);
            return 0;
        });
        ASSERT_GE(child.pid, 0);
        char said[4] = {};
        const ssize_t got = read(child.end, said, sizeof said);
        const int status = zt::wait_for(child);
        ASSERT_NE(status, -1);
        EXPECT_EQ(got, 4) << strsignal(sent) << " was not held";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sent)
            << strsignal(sent) << " did not end the process once released";
    }
}

TEST(EndingSignals, AreCaughtWhileATableIsWrittenAndThenEndTheRun)
{
    // A signal that ends a run from outside, sent while caught: only noted,
    // the process lives on, and once the run is done with its table the
    // signal ends it as it would have. One that the run found ignored stays
    // ignored; without one, the run goes on.
    const struct {
        int sent;  // 0: none
        bool ignored;
    } cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false},
                 {SIGUSR1, false}, {SIGHUP, true},  {0, false}};
    for (const auto& c : cases) {
        zt::Child child = zt::fork_with_pipe(zt::Pipe::from_child, [&c](int alive) {
            (void)std::signal(c.sent != 0 ? c.sent : SIGTERM, c.ignored ? SIG_IGN : SIG_DFL);
            catch_ending_signals();
            if (c.sent != 0)
                (void)raise(c.sent);
            const char said = caught_ending_signal() == c.sent && !c.ignored ? 'c' : 'i';
            (void)!write(alive, &said, 1);
            end_caught_signals();
            return 7;
        });
        ASSERT_GE(child.pid, 0);
        char said = 0;
        const ssize_t got = read(child.end, &said, 1);
        const int status = zt::wait_for(child);
        ASSERT_NE(status, -1);
        ASSERT_EQ(got, 1) << c.sent << " was not caught";
        if (c.sent == 0 || c.ignored) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << c.sent;
            EXPECT_EQ(said, c.sent == 0 ? 'c' : 'i') << c.sent;
        } else {
            EXPECT_EQ(said, 'c') << strsignal(c.sent) << " was not noted";
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sent)
                << strsignal(c.sent) << " did not end the process once the table was done";
        }
    }
}

class Counter : public zt::ScratchDir {
  protected:
    // The script is a comma-separated list with one entry for each reading of the counter: a
    // number is the value read, "fail:N" makes that reading fail with code N.
    zt::Outcome with_clock(const std::string& script, const std::vector<std::string>& args)
    {
        zt::Options options;
        options.binary = ZERKA_SCRIPTED_CLOCK_BINARY;
        options.env = {"ZERKA_CLOCK_SCRIPT=" + script};
        return zerka(args, options);
    }
};

TEST_F(Counter, ElapsedTimeIsTheDifferenceModulo2To32)
{
    // The counter wraps between the readings: 4294967040 is 256 short of 2^32, and 16 more make
    // 272.
    const zt::Outcome r = with_clock("4294967040,16", {"1000"});
    EXPECT_EQ(r.out, banner() + "272 msec\n");
    EXPECT_EQ(r.status, 0);
    // One 32-bit word covers 64 numbers, so 1000 lies in word 15 and the table has 16 words, 64
    // bytes.
    EXPECT_EQ(zt::read_file(path("primtab.o8")).size(), 64u);
}

TEST_F(Counter, FailureEndsWithStatus99BeforeAnythingIsWritten)
{
    // The first reading fails in two cases, the second reading in the other. The code is printed
    // as a signed number, so 4294967295 shows as -1.
    const struct {
        std::string script;
        std::string line;
    } cases[] = {
        {"fail:87", "FATAL: DosQuerySysInfo returned 87\n"},
        {"5,fail:31", "FATAL: DosQuerySysInfo returned 31\n"},
        {"fail:4294967295", "FATAL: DosQuerySysInfo returned -1\n"},
    };
    for (const auto& c : cases) {
        const zt::Outcome r = with_clock(c.script, {"1000", "t.o8"});
        EXPECT_EQ(r.out, banner() + c.line) << c.script;
        EXPECT_EQ(r.status, 99) << c.script;
        EXPECT_EQ(r.err, "");
        // Holds for the failed second reading too, so the table file must not be created until the
        // time is known.
        EXPECT_FALSE(zt::file_exists(path("t.o8"))) << c.script;
    }
}

TEST_F(Counter, ASecondReadingThatFailsComesAfterAnExistingFileIsWrittenWhileItIsSieved)
{
    // An existing regular file is written while it is sieved, and the
    // counter is read the second time once the sieve is done: a failure
    // then ends the run over the file written. A file whose open before the
    // sieve fails (here: locked) is opened only after that reading, never
    // when it fails.
    ASSERT_EQ(zerka({"1000", "whole.o8"}).status, 0);
    zt::write_file(path("t.o8"), "old bytes");
    const zt::Outcome r = with_clock("5,fail:31", {"1000", "t.o8"});
    EXPECT_EQ(r.out, banner() + "FATAL: DosQuerySysInfo returned 31\n");
    EXPECT_EQ(r.status, 99);
    EXPECT_EQ(zt::read_file(path("t.o8")), zt::read_file(path("whole.o8")));

    zt::write_file(path("t.o8"), "old bytes");
    const int fd = open(path("t.o8").c_str(), O_RDONLY);
    ASSERT_EQ(flock(fd, LOCK_SH), 0);
    const zt::Outcome locked = with_clock("5,fail:31", {"1000", "t.o8"});
    close(fd);
    EXPECT_EQ(locked.out, banner() + "FATAL: DosQuerySysInfo returned 31\n");
    EXPECT_EQ(locked.status, 99);
    EXPECT_EQ(zt::read_file(path("t.o8")), "old bytes");
}

TEST_F(Counter, PrintingModeNeverReadsTheCounter)
{
    // The table is made with the ordinary clock first; the scripted one would fail on its first
    // reading, so status 0 below proves that there was none.
    ASSERT_EQ(zerka({"100"}).status, 0);
    const zt::Outcome r = with_clock("fail:87", {"-p", "2", "7"});
    EXPECT_EQ(r.out, banner() + "prime numbers from 2 to 7\n2\n3\n5\n7\nend\n");
    EXPECT_EQ(r.status, 0);
}

class FileError : public zt::ScratchDir {};

TEST_F(FileError, NamesTheActionThePathUnchangedAndTheReason)
{
    // Quotes and a %s in the path: they must come out as typed, which they would not if the path
    // were ever used as a format string.
    const zt::Outcome r = zerka({"-p", "2", "10", "my 'odd' \"file\" %s"});
    EXPECT_EQ(r.out, banner() + "FATAL: Cannot open (for reading) 'my 'odd' \"file\" %s' : "
                                "No such file or directory\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "");

    // The longest argument the system passes is printed whole.
    const std::string longest(131000, 'a');
    // Linux caps a single argument at 128 KiB, 131072 bytes with its terminator, so 131000 still
    // gets through. It is far over the limit for a file name, so the open fails.
    const zt::Outcome lengthy = zerka({"1000", longest});
    // The elapsed time varies, so the comparison starts after " msec\n", which is 6 characters
    // long.
    EXPECT_EQ(lengthy.out.substr(lengthy.out.find(" msec\n") + 6),
              "FATAL: Cannot open (for writing) '" + longest + "' : File name too long\n");
    EXPECT_EQ(lengthy.status, 2);
}

}  // namespace
