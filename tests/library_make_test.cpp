// SPDX-License-Identifier: BSD-2-Clause
// libzerka making tables: zerka_sieve against the plain sieve and the tool's
// file, word for word, at the sizes that reach its parts' edges and on any
// number of CPUs; zerka_save by the tool's rules and through every failure
// the tool's writer meets, returned, with the process alive and its signals
// as they were.
#include "lib/handle.hpp"
#include "lib/tuning.hpp"
#include "lib/zerka.h"
#include "reference/literal_sieve.hpp"
#include "support/harness.hpp"
#include "support/oracles.hpp"
#include "table/tuning.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace zerka::internal;

namespace {

class Making : public zt::ScratchDir {};

// The words of a handle, as its questions see them.
std::vector<std::uint32_t> words_of(const zerka_table* table)
{
    return std::vector<std::uint32_t>(table->words, table->words + table->word_count);
}

// The CPUs of this process, to be given back after a test narrows them.
struct all_cpus {
    cpu_set_t set;
    std::vector<int> each;
    all_cpus()
    {
        CPU_ZERO(&set);
        (void)sched_getaffinity(0, sizeof set, &set);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                each.push_back(cpu);
    }
    void narrow_to(std::size_t count) const
    {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (std::size_t i = 0; i < count && i < each.size(); ++i)
            CPU_SET(each[i], &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    }
    ~all_cpus() { (void)sched_setaffinity(0, sizeof set, &set); }
};

TEST_F(Making, ASievedTableIsThePlainSieveWordForWordOnAnyNumberOfCpus)
{
    // Bounds within one word, at a group's and a part's edges (a part is
    // about OPEN_PART_WORDS words), over several parts and slabs, and at
    // random.
    const unsigned seed = zt::test_seed();
    SCOPED_TRACE(zt::seed_trace(seed));
    std::mt19937 random(seed);
    std::vector<std::uint32_t> bounds = {2,
                                         63,
                                         64,
                                         959,
                                         960,
                                         1023,
                                         4095,
                                         4096,
                                         64 * OPEN_PART_WORDS - 1,
                                         64 * OPEN_PART_WORDS + 60 * 64,
                                         100000000};
    std::uniform_int_distribution<std::uint32_t> any(2, 30000000);
    for (int i = 0; i < 6; ++i)
        bounds.push_back(any(random));
    const all_cpus cpus;
    for (const std::uint32_t max : bounds) {
        const std::vector<std::uint32_t> plain = literal_sieve(max);
        for (const std::size_t count : {std::size_t{1}, std::size_t{3}, cpus.each.size()}) {
            cpus.narrow_to(count);
            zerka_table* table = nullptr;
            const int error = zerka_sieve(max, &table);
            (void)sched_setaffinity(0, sizeof cpus.set, &cpus.set);
            ASSERT_EQ(error, 0) << max;
            EXPECT_EQ(zerka_covers(table), (max | 63u)) << max;
            EXPECT_TRUE(words_of(table) == plain) << max << " on " << count << " CPUs";
            zerka_close(table);
        }
    }
}

TEST_F(Making, ASievedTableAnswersAsTheToolsFile)
{
    ASSERT_EQ(zerka({"10000000", "t.o8"}).status, 0);
    zerka_table* opened = nullptr;
    zerka_table* sieved = nullptr;
    ASSERT_EQ(zerka_open(path("t.o8").c_str(), &opened), 0);
    ASSERT_EQ(zerka_sieve(10000000, &sieved), 0);
    EXPECT_EQ(zerka_covers(sieved), zerka_covers(opened));
    EXPECT_TRUE(words_of(sieved) == words_of(opened));
    EXPECT_EQ(
        std::vector<std::uint32_t>(sieved->before, sieved->before + sieved->section_count + 1),
        std::vector<std::uint32_t>(opened->before, opened->before + opened->section_count + 1));
    std::uint32_t p = 0;
    ASSERT_EQ(zerka_nth_prime(sieved, 664579, &p), 0);
    EXPECT_EQ(p, 9999991u);
    zerka_close(opened);
    zerka_close(sieved);
}

TEST_F(Making, ASieveOutOfBoundsIsRefused)
{
    zerka_table* table = reinterpret_cast<zerka_table*>(&table);
    zerka_table* const untouched = table;
    for (const std::uint32_t max : {0u, 1u, 4100000001u, 0xFFFFFFFFu})
        EXPECT_EQ(zerka_sieve(max, &table), EINVAL) << max;
    EXPECT_EQ(table, untouched);
    EXPECT_EQ(zerka_sieve(1000, nullptr), EINVAL);
    EXPECT_STREQ(zerka_version(), ZERKA_VERSION);
    EXPECT_STREQ(zerka_version(), "1.3.0");
}

TEST_F(Making, ASavedTableIsTheToolsFileByTheToolsRules)
{
    ASSERT_EQ(zerka({"1000000", "tool.o8"}).status, 0);
    const std::string tool = zt::read_file(path("tool.o8"));
    zerka_table* sieved = nullptr;
    ASSERT_EQ(zerka_sieve(1000000, &sieved), 0);
    zerka_table* small = nullptr;
    ASSERT_EQ(zerka_sieve(1000, &small), 0);

    // A new file: the table, with the tool's mode; the folder holds it alone.
    ASSERT_EQ(mkdir(path("new").c_str(), 0700), 0);
    ASSERT_EQ(zerka_save(sieved, path("new/t.o8").c_str()), 0);
    EXPECT_TRUE(zt::read_file(path("new/t.o8")) == tool);
    struct stat st {};
    ASSERT_EQ(stat(path("new/t.o8").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(zt::names_in(path("new")), std::vector<std::string>{"t.o8"});

    // Over a longer file: written from its first byte, never shortened.
    ASSERT_EQ(zerka_save(small, path("new/t.o8").c_str()), 0);
    EXPECT_TRUE(zt::read_file(path("new/t.o8")) == tool);
    zt::write_file(path("foreign"), std::string(100, 'x'));
    ASSERT_EQ(zerka_save(small, path("foreign").c_str()), 0);
    EXPECT_EQ(zt::read_file(path("foreign")), tool.substr(0, 64) + std::string(36, 'x'));

    // A handle that zerka_open made saves alike.
    zerka_table* opened = nullptr;
    ASSERT_EQ(zerka_open(path("tool.o8").c_str(), &opened), 0);
    ASSERT_EQ(zerka_save(opened, path("again.o8").c_str()), 0);
    EXPECT_TRUE(zt::read_file(path("again.o8")) == tool);
    zerka_close(opened);
    zerka_close(small);
    zerka_close(sieved);
}

TEST_F(Making, ASaveReturnsEveryFailureOfTheToolsWriter)
{
    zerka_table* table = nullptr;
    ASSERT_EQ(zerka_sieve(100000, &table), 0);
    ASSERT_EQ(mkdir(path("dir").c_str(), 0700), 0);
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {path("nodir/t.o8"), ENOENT},
        {"", ENOENT},
        {path("dir"), EISDIR},
        {"/dev/full", ENOSPC},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zerka_save(table, c.path.c_str()), c.error) << c.path;
    EXPECT_FALSE(zt::file_exists(path("nodir")));
    EXPECT_EQ(zerka_save(nullptr, path("t.o8").c_str()), EINVAL);
    EXPECT_EQ(zerka_save(table, nullptr), EINVAL);

    // Held by a zerka run, a save or an open: the file is left as it was.
    zt::write_file(path("held.o8"), "old bytes");
    for (const int lock : {LOCK_EX, LOCK_SH}) {
        const int fd = open(path("held.o8").c_str(), O_RDONLY);
        ASSERT_EQ(flock(fd, lock), 0);
        EXPECT_EQ(zerka_save(table, path("held.o8").c_str()), EAGAIN);
        close(fd);
        EXPECT_EQ(zt::read_file(path("held.o8")), "old bytes");
    }
    zerka_close(table);
}

TEST_F(Making, ASaveOverAFileSizeLimitIsTooLargeAndHoldsNoSpacePastItsEnd)
{
    // In a child, whose file-size limit takes 100 KiB of a table whose space
    // is reserved, with SIGXFSZ at its default: the save says EFBIG, the
    // process lives, and the file is a correct start of the table with no
    // block past its end.
    constexpr std::uint32_t max = 1000000000;
    static_assert(4 * std::uint64_t{max / 64} + 4 >= RESERVE_TABLE_BYTES,
                  "the table's space is reserved");
    zerka_table* table = nullptr;
    ASSERT_EQ(zerka_sieve(max, &table), 0);
    const std::string file = path("t.o8");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        (void)std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{100 << 10, 100 << 10};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(10);
        _exit(zerka_save(table, file.c_str()) == EFBIG ? 0 : 11);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 100 << 10);
    const auto block = static_cast<std::uint64_t>(st.st_blksize);
    const std::uint64_t rounded =
        (static_cast<std::uint64_t>(st.st_size) + block - 1) / block * block;
    EXPECT_LE(512 * static_cast<std::uint64_t>(st.st_blocks), rounded);
    const std::string written = zt::read_file(file);
    EXPECT_TRUE(written == zt::words_to_bytes(words_of(table)).substr(0, 100 << 10));
    zerka_close(table);
}

// Saves `table` into a fifo whose reader takes its first bytes and leaves.
int save_to_a_reader_that_leaves(const zerka_table* table, const std::string& fifo)
{
    std::thread reader([&fifo] {
        const int fd = open(fifo.c_str(), O_RDONLY);
        char first[10];
        (void)!read(fd, first, sizeof first);
        close(fd);
    });
    const int error = zerka_save(table, fifo.c_str());
    reader.join();
    return error;
}

bool sigpipe_pending()
{
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

TEST_F(Making, ASaveIntoAPipeWhoseReaderLeftIsBrokenAndTheProcessLives)
{
    // SIGPIPE at its default: were it let through, this test would end here.
    zerka_table* table = nullptr;
    ASSERT_EQ(zerka_sieve(10000000, &table), 0);
    ASSERT_EQ(mkfifo(path("ff").c_str(), 0600), 0);
    ASSERT_EQ(std::signal(SIGPIPE, SIG_DFL), SIG_DFL);
    EXPECT_EQ(save_to_a_reader_that_leaves(table, path("ff")), EPIPE);

    // The caller's own: with SIGPIPE blocked, the one the save raised is
    // taken back, and one that was pending before stays.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigset_t before;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &pipe_signal, &before), 0);
    EXPECT_EQ(save_to_a_reader_that_leaves(table, path("ff")), EPIPE);
    EXPECT_FALSE(sigpipe_pending()) << "the save left its SIGPIPE pending";
    ASSERT_EQ(raise(SIGPIPE), 0);
    EXPECT_EQ(save_to_a_reader_that_leaves(table, path("ff")), EPIPE);
    EXPECT_TRUE(sigpipe_pending()) << "the save took the caller's SIGPIPE";
    int taken = 0;
    ASSERT_EQ(sigwait(&pipe_signal, &taken), 0);
    ASSERT_EQ(pthread_sigmask(SIG_SETMASK, &before, nullptr), 0);
    zerka_close(table);
}

}  // namespace
