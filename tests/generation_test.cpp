// SPDX-License-Identifier: BSD-2-Clause
// Generation mode end to end: the table bytes for known bounds, known prime
// counts, writing over existing files, and every way the write can fail.
#include "reference/literal_sieve.hpp"
#include "support/child.hpp"
#include "support/harness.hpp"
#include "support/oracles.hpp"
#include "table/generate/tuning.hpp"
#include "table/generate/write_parts.hpp"
#include "table/tuning.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bitset>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iterator>
#include <thread>

using namespace zerka::internal;

namespace {

using zt::banner;
using zt::read_file;

// Output of a generation run is the banner, "<n> msec", then what follows.
std::string after_elapsed_line(const zt::Outcome& r)
{
    const std::string head = banner();
    std::size_t at = head.size();
    const std::size_t digits_start = at;
    while (at < r.out.size() && r.out[at] >= '0' && r.out[at] <= '9')
        ++at;
    if (r.out.compare(0, head.size(), head) != 0 || at == digits_start ||
        r.out.compare(at, 6, " msec\n") != 0)
        return "<no banner and elapsed time line in: " + r.out + ">";
    return r.out.substr(at + 6);
}

class Generation : public zt::ScratchDir {};

zt::Options with_faults(const std::string& faults)
{
    zt::Options options;
    options.binary = ZERKA_INJECTED_FAULTS_BINARY;
    options.env = {"ZERKA_INJECT=" + faults};
    return options;
}

// A run on `cpus` CPUs (0: all) that takes a thread for each, however busy
// the machine is (the count of running threads unread), with the other
// `faults` where given: a run that writes while it sieves takes only the
// CPUs that other work leaves free.
zt::Options on_cpus(int cpus, const std::string& faults = "")
{
    zt::Options options = with_faults(faults.empty() ? "loadavg=EIO" : faults + ",loadavg=EIO");
    options.cpus = cpus;
    return options;
}

// The file holds no block past its end: its blocks are no more than its
// size rounded up to the file system's block.
void expect_no_space_past_end(const std::string& file, const std::string& what)
{
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0) << what;
    const auto block = static_cast<std::uint64_t>(st.st_blksize);
    const std::uint64_t rounded =
        (static_cast<std::uint64_t>(st.st_size) + block - 1) / block * block;
    EXPECT_LE(512 * static_cast<std::uint64_t>(st.st_blocks), rounded)
        << what << ": " << st.st_size << " bytes hold " << 512 * st.st_blocks;
}

TEST_F(Generation, TableSizeIsFourBytesPerBlockOf64UpToMax)
{
    ASSERT_EQ(zerka({"4096", "big.o8"}).status, 0);
    const std::string big = read_file(path("big.o8"));
    ASSERT_EQ(big.size(), 260u);
    const struct {
        const char* max;
        std::size_t bytes;
    } cases[] = {{"2", 4},    {"63", 4},    {"64", 8},    {"65", 8},    {"127", 8},
                 {"128", 12}, {"1000", 64}, {"1023", 64}, {"1024", 68}, {"4095", 256}};
    for (const auto& c : cases) {
        const zt::Outcome r = zerka({c.max, "t.o8"});
        EXPECT_EQ(r.status, 0) << c.max;
        EXPECT_EQ(after_elapsed_line(r), "") << c.max;
        EXPECT_EQ(r.err, "");
        const std::string table = read_file(path("t.o8"));
        EXPECT_EQ(table.size(), c.bytes) << c.max;
        // Every correct table is a prefix of every longer one.
        EXPECT_EQ(table, big.substr(0, c.bytes)) << c.max;
        zt::remove_file(path("t.o8"));
    }
}

TEST_F(Generation, TableFor1000HoldsTheKnownWords)
{
    const zt::Outcome r = zerka({"1000"});
    ASSERT_EQ(r.status, 0);
    const std::string table = read_file(path("primtab.o8"));
    ASSERT_EQ(table.size(), 64u);
    EXPECT_EQ(table.substr(0, 16),
              zt::words_to_bytes({0x64B4CB6E, 0x816D129A, 0x864A4C32, 0x2196820D}));
    EXPECT_EQ(zt::word_at(table, 15), 0x65048928u);
    EXPECT_EQ(std::bitset<32>(zt::word_at(table, 0)).count(), 17u);

    // Every bound of one block of 64 gives the same file.
    ASSERT_EQ(zerka({"960", "960.o8"}).status, 0);
    ASSERT_EQ(zerka({"1023", "1023.o8"}).status, 0);
    EXPECT_EQ(read_file(path("960.o8")), table);
    EXPECT_EQ(read_file(path("1023.o8")), table);
}

TEST_F(Generation, SetBitsCountThePrimesBelowPowersOfTen)
{
    ASSERT_EQ(zerka({"1000000000", "t.o8"}).status, 0);
    const std::string table = read_file(path("t.o8"));
    ASSERT_EQ(table.size(), 4u * (1000000000 / 64) + 4);
    const std::uint64_t pi[] = {4, 25, 168, 1229, 9592, 78498, 664579, 5761455, 50847534};
    std::uint64_t bound = 10;
    std::uint64_t count = 1;     // the prime 2 has no bit
    std::uint64_t next_bit = 0;  // the bit of the odd number 2*next_bit + 1
    for (std::uint64_t expected : pi) {
        const std::uint64_t end_bit = (bound - 1) / 2 + 1;  // the odd numbers up to bound
        for (; next_bit % 8 != 0 && next_bit < end_bit; ++next_bit)
            count += (static_cast<unsigned char>(table[next_bit / 8]) >> (next_bit % 8)) & 1u;
        for (; next_bit + 8 <= end_bit; next_bit += 8)
            count += std::bitset<8>(static_cast<unsigned char>(table[next_bit / 8])).count();
        for (; next_bit < end_bit; ++next_bit)
            count += (static_cast<unsigned char>(table[next_bit / 8]) >> (next_bit % 8)) & 1u;
        EXPECT_EQ(count, expected) << "pi(" << bound << ")";
        bound *= 10;
    }
}

TEST_F(Generation, ATableOfSeveralWritePartsIsThePlainSieveWordForWord)
{
    // Counts cannot see words moved within a part, nor a part written twice
    // or out of order: only the words themselves can. On one CPU and more,
    // with more sieving threads than writers and slabs, and fewer.
    constexpr std::uint32_t max = 60000000;
    static_assert(max / 16 > 3 * WRITE_BYTES, "the table spans more than three write parts");
    const std::string expected = zt::words_to_bytes(literal_sieve(max));
    for (const int cpus : {1, 2, 3, 7, 0}) {
        ASSERT_EQ(zerka({std::to_string(max), "t.o8"}, on_cpus(cpus)).status, 0);
        const std::string table = read_file(path("t.o8"));
        ASSERT_EQ(table.size(), expected.size());
        for (std::size_t word = 0; 4 * word < table.size(); ++word)
            ASSERT_EQ(zt::word_at(table, word), zt::word_at(expected, word))
                << cpus << " CPUs: word " << word;
        zt::remove_file(path("t.o8"));
    }
}

TEST_F(Generation, ThreadsThatCannotBeStartedLeaveFewerWorkersAndTheSameTable)
{
    // None started, one, two: the sieve and the writers run on the threads
    // there are; and every start tried on a heap that is full, which a
    // start needs nothing of.
    constexpr std::uint32_t max = 60000000;
    const std::string expected = zt::words_to_bytes(literal_sieve(max));
    for (const std::string faults : {"pthread_create=0,loadavg=EIO", "pthread_create=1,loadavg=EIO",
                                     "pthread_create=2,loadavg=EIO", "new=0,loadavg=EIO"}) {
        zt::Options options;
        options.binary = ZERKA_INJECTED_FAULTS_BINARY;
        options.env = {"ZERKA_INJECT=" + faults};
        const zt::Outcome r = zerka({std::to_string(max), "t.o8"}, options);
        EXPECT_EQ(r.status, 0) << faults;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(read_file(path("t.o8")) == expected) << faults;
        zt::remove_file(path("t.o8"));
    }
}

TEST_F(Generation, AWriteThatFailsMidTableOnSeveralThreadsLeavesACorrectPrefix)
{
    // The disk takes a part and a half: the writer whose turn meets the
    // limit says why, once, and what is written is the table's start.
    constexpr std::uint32_t max = 60000000;
    const std::string expected = zt::words_to_bytes(literal_sieve(max));
    const long limit = static_cast<long>(WRITE_BYTES) * 3 / 2;
    for (const int cpus : {1, 3}) {
        zt::Options options = on_cpus(cpus);
        options.file_size_limit = limit;
        options.ignore_sigxfsz = false;
        const zt::Outcome r = zerka({std::to_string(max), "t.o8"}, options);
        EXPECT_EQ(after_elapsed_line(r), "FATAL: Cannot write 't.o8' : File too large\n") << cpus;
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(read_file(path("t.o8")) == expected.substr(0, static_cast<std::size_t>(limit)))
            << cpus << " CPUs: the file is not the table's start";
        zt::remove_file(path("t.o8"));
    }
}

TEST_F(Generation, WritesOverExistingFilesFromTheStartWithoutTruncating)
{
    ASSERT_EQ(zerka({"1000", "full.o8"}).status, 0);
    const std::string full = read_file(path("full.o8"));

    // A shorter table over a longer correct one leaves it as it was.
    zt::write_file(path("long.o8"), full);
    ASSERT_EQ(zerka({"100", "long.o8"}).status, 0);
    EXPECT_EQ(read_file(path("long.o8")), full);

    // A 2-byte file grows to the table's size.
    zt::write_file(path("tiny.o8"), "ab");
    ASSERT_EQ(zerka({"1000", "tiny.o8"}).status, 0);
    EXPECT_EQ(read_file(path("tiny.o8")), full);

    // A foreign file keeps its tail behind the new table.
    const std::string foreign(100, 'x');
    zt::write_file(path("foreign"), foreign);
    ASSERT_EQ(zerka({"100", "foreign"}).status, 0);
    EXPECT_EQ(read_file(path("foreign")), full.substr(0, 8) + foreign.substr(8));
}

TEST_F(Generation, NewFileIsReadableAndWritableByTheOwnerOnly)
{
    ASSERT_EQ(zerka({"1000", "new.o8"}).status, 0);
    struct stat st {};
    ASSERT_EQ(stat(path("new.o8").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(Generation, FailedOpenOrWriteReportsAfterTheElapsedTime)
{
    ASSERT_EQ(mkdir(path("dir").c_str(), 0700), 0);
    const struct {
        std::string file;
        long size_limit;
        bool ignore_sigxfsz;
        std::string message;
    } cases[] = {
        {"nodir/t.o8", -1, true,
         "FATAL: Cannot open (for writing) 'nodir/t.o8' : No such file or directory\n"},
        {"", -1, true, "FATAL: Cannot open (for writing) '' : No such file or directory\n"},
        {"dir", -1, true, "FATAL: Cannot open (for writing) 'dir' : Is a directory\n"},
        {"/dev/full", -1, true, "FATAL: Cannot write '/dev/full' : No space left on device\n"},
        // The file may grow by 100 bytes only: the write that goes on past
        // them fails with the system's reason, whether the signal of a
        // file-size limit is ignored or not.
        {"part.o8", 100, true, "FATAL: Cannot write 'part.o8' : File too large\n"},
        {"part2.o8", 100, false, "FATAL: Cannot write 'part2.o8' : File too large\n"},
        {"none.o8", 0, true, "FATAL: Cannot write 'none.o8' : File too large\n"},
    };
    for (const auto& c : cases) {
        zt::Options options;
        options.file_size_limit = c.size_limit;
        options.ignore_sigxfsz = c.ignore_sigxfsz;
        const zt::Outcome r = zerka({"10000", c.file}, options);
        EXPECT_EQ(after_elapsed_line(r), c.message);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.err, "");
    }
    EXPECT_FALSE(zt::file_exists(path("nodir")));
    ASSERT_EQ(zerka({"10000", "whole.o8"}).status, 0);
    // What was written before the failure stays, a correct table prefix.
    const std::string whole = read_file(path("whole.o8"));
    EXPECT_EQ(read_file(path("part.o8")), whole.substr(0, 100));
    EXPECT_EQ(read_file(path("part2.o8")), whole.substr(0, 100));
    EXPECT_EQ(read_file(path("none.o8")), "");
}

TEST_F(Generation, ShortWritesAreContinuedToTheWholeTable)
{
    ASSERT_EQ(zerka({"100000", "whole.o8"}).status, 0);
    zt::Options options;
    options.binary = ZERKA_SHORT_WRITES_BINARY;
    const zt::Outcome r = zerka({"100000", "short.o8"}, options);
    EXPECT_EQ(after_elapsed_line(r), "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(path("short.o8")), read_file(path("whole.o8")));
    // Standard output goes on the same way.
    const zt::Outcome listing = zerka({"-p3", "2", "100000", "whole.o8"}, options);
    EXPECT_EQ(listing.out,
              banner() + zt::expected_listing(2, 100000, 3, zt::primes_between(2, 100000)));
}

TEST_F(Generation, FileLockedByAnotherProcessIsLeftUntouched)
{
    zt::write_file(path("t.o8"), "old bytes");
    for (int lock : {LOCK_EX, LOCK_SH}) {
        const int fd = open(path("t.o8").c_str(), O_RDONLY);
        ASSERT_EQ(flock(fd, lock), 0);
        const zt::Outcome r = zerka({"1000", "t.o8"});
        close(fd);
        EXPECT_EQ(after_elapsed_line(r),
                  "FATAL: Cannot open (for writing) 't.o8' : Resource temporarily unavailable\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(read_file(path("t.o8")), "old bytes");
    }
}

// Polls `name` until `stop` becomes readable, as listings started at every
// moment would. Ends with status 1 if it ever got the shared lock of a file
// that did not hold the whole table of `bytes` bytes.
[[noreturn]] void poll_for_unlocked_file(const std::string& name, off_t bytes, int stop)
{
    bool seen = false;
    for (;;) {
        pollfd done = {stop, POLLIN, 0};
        if (poll(&done, 1, 0) > 0)
            _exit(seen ? 1 : 0);
        const int fd = open(name.c_str(), O_RDONLY);
        if (fd < 0)
            continue;
        struct stat st {};
        if (flock(fd, LOCK_SH | LOCK_NB) == 0 && fstat(fd, &st) == 0 && st.st_size != bytes)
            seen = true;
        close(fd);
    }
}

// The makers of a new table, each forced by making the makers before it
// fail as systems without them do.
const struct {
    const char* faults;
    const char* maker;
} NEW_FILE_MAKERS[] = {
    {"", "an unnamed file given its name"},
    {"linkat=EPERM", "no hard links: a scratch name renamed"},
    {"tmpfile=EOPNOTSUPP", "no unnamed files: a scratch name renamed"},
    {"tmpfile=EOPNOTSUPP,renameat2=EINVAL", "neither: created under its name"},
};

TEST_F(Generation, EveryLevelOfTheLoopsMakesAndListsTheSameBytes)
{
    // The versions chosen at each level the processor runs (a level it lacks
    // falls back to the one below): the same table, the same listing.
    constexpr std::uint32_t max = 60000000;
    const std::string expected = zt::words_to_bytes(literal_sieve(max));
    zt::Options whole;
    whole.stdout_file = path("whole listing");
    ASSERT_EQ(zerka({std::to_string(max), "whole.o8"}).status, 0);
    ASSERT_EQ(zerka({"-p", "2", std::to_string(max), "whole.o8"}, whole).status, 0);
    for (const char* level : {"portable", "popcnt", "avx2", "avx512"}) {
        zt::Options options = with_faults(std::string("loadavg=EIO,cpu=") + level);
        EXPECT_EQ(zerka({std::to_string(max), "t.o8"}, options).status, 0) << level;
        EXPECT_TRUE(read_file(path("t.o8")) == expected) << level;
        options.stdout_file = path("listing");
        EXPECT_EQ(zerka({"-p", "2", std::to_string(max), "t.o8"}, options).status, 0) << level;
        EXPECT_TRUE(read_file(path("listing")) == read_file(path("whole listing"))) << level;
        zt::remove_file(path("t.o8"));
    }
}

// The largest `max` whose sieve is exactly `parts` write parts of mod-30
// bytes (30 numbers a byte), and so ends on a part's end: a slab's, where
// the slabs there are whole parts.
constexpr std::uint32_t max_of_sieve_parts(std::uint32_t parts)
{
    return 30u * PART_SIEVE_BYTES * parts - 1;
}
static_assert(max_of_sieve_parts(8) % 64 == 63, "the table's last word ends there too");

TEST_F(Generation, ATableWrittenWhileItIsSievedIsThePlainSieveAtEverySlabEdge)
{
    // A regular file is written as its slabs are sieved, from a ring of
    // slots: on several threads a part for each thread's first slab, then
    // two parts a slab, shrinking to one toward the end, one slot more than
    // the threads; eight parts a slab on one thread, one slot. The tables
    // end on a slab's end, just past it (a last slab of one group), and
    // inside; they wrap the ring, on one, two and three threads, hold slabs
    // of two parts on two, and every slab at once on all of them. Every
    // other run writes over an existing file. A table that is not written
    // while it is sieved (here a pipe) gets the same bytes from the whole
    // sieve held.
    const struct {
        std::uint32_t max;
        std::vector<int> cpus;
        bool piped;
    } cases[] = {
        {max_of_sieve_parts(8), {2, 3, 0}, false},
        {max_of_sieve_parts(8) + 1, {2, 3}, true},
        {max_of_sieve_parts(9), {2, 3}, false},
        {max_of_sieve_parts(9) + 1, {3, 0}, false},
        {max_of_sieve_parts(10) - 1000000, {2, 3}, false},
        {max_of_sieve_parts(16) + 1, {1}, false},
        {max_of_sieve_parts(12), {2}, true},
    };
    int run = 0;
    for (const auto& c : cases) {
        const std::string expected = zt::words_to_bytes(literal_sieve(c.max));
        for (const int cpus : c.cpus) {
            const bool existing = run++ % 2 == 1;
            const std::string what = std::to_string(c.max) + " on " + std::to_string(cpus) +
                                     " CPUs" + (existing ? ", existing file" : "");
            if (existing)
                zt::write_file(path("t.o8"), "ab");
            const zt::Outcome r = zerka({std::to_string(c.max), "t.o8"}, on_cpus(cpus));
            EXPECT_EQ(after_elapsed_line(r), "") << what;
            ASSERT_EQ(r.status, 0) << what;
            const std::string table = read_file(path("t.o8"));
            ASSERT_EQ(table.size(), expected.size()) << what;
            for (std::size_t word = 0; 4 * word < table.size(); ++word)
                ASSERT_EQ(zt::word_at(table, word), zt::word_at(expected, word))
                    << what << ": word " << word;
            zt::remove_file(path("t.o8"));
        }
        if (c.piped) {
            const zt::Outcome piped = zerka({std::to_string(c.max), "/dev/stdout"});
            EXPECT_TRUE(after_elapsed_line(piped) == expected) << c.max << " through a pipe";
        }
    }
}

TEST_F(Generation, ATableWhoseWriteFailsAtAnyPartHoldsItsStartAfterTheSieve)
{
    // The disk takes the table up to each write part's edge, and to a byte
    // within a part: the sieve still runs to its end and its time is
    // printed, then the file holds what was written (a new one appears
    // under its name only then), and the run says why the write failed.
    // Every other limit is met over an existing file of two bytes.
    constexpr std::uint32_t max = 60000000;
    const std::string expected = zt::words_to_bytes(literal_sieve(max));
    constexpr long part = 4L * WRITE_WORDS;
    std::vector<long> limits;
    for (long edge = 0; edge < static_cast<long>(expected.size()); edge += part)
        limits.push_back(edge);
    limits.push_back(part * 3 + 1001);
    for (const int cpus : {1, 3, 0})
        for (std::size_t n = 0; n < limits.size(); ++n) {
            const long limit = limits[n];
            const bool existing = n % 2 == 1;
            if (existing)
                zt::write_file(path("t.o8"), "ab");
            zt::Options options = on_cpus(cpus);
            options.file_size_limit = limit;
            const zt::Outcome r = zerka({std::to_string(max), "t.o8"}, options);
            const std::string what = std::to_string(limit) + " bytes, " + std::to_string(cpus) +
                                     " CPUs" + (existing ? ", existing file" : "");
            EXPECT_EQ(after_elapsed_line(r), "FATAL: Cannot write 't.o8' : File too large\n")
                << what;
            EXPECT_EQ(r.status, 2) << what;
            EXPECT_TRUE(read_file(path("t.o8")) ==
                        expected.substr(0, static_cast<std::size_t>(limit)))
                << what << ": the file is not the table's start";
            expect_no_space_past_end(path("t.o8"), what);
            zt::remove_file(path("t.o8"));
        }
}

TEST_F(Generation, ANewTableWhoseNameIsTakenMeanwhileIsCopiedUnderIt)
{
    // Where the name cannot be linked at the end (a system that refuses
    // the link), the table is opened by name as an existing file would be
    // and copied into it from the unnamed file; nothing else is left.
    constexpr std::uint32_t max = 60000000;
    const std::string expected = zt::words_to_bytes(literal_sieve(max));
    ASSERT_EQ(mkdir(path("new").c_str(), 0700), 0);
    for (const int cpus : {1, 0}) {
        const zt::Options options = on_cpus(cpus, "linkat=EPERM");
        const zt::Outcome r = zerka({std::to_string(max), "new/t.o8"}, options);
        EXPECT_EQ(after_elapsed_line(r), "") << cpus;
        EXPECT_EQ(r.status, 0) << cpus;
        EXPECT_TRUE(read_file(path("new/t.o8")) == expected) << cpus;
        EXPECT_EQ(zt::names_in(path("new")), std::vector<std::string>{"t.o8"}) << cpus;
        zt::remove_file(path("new/t.o8"));
    }
}

TEST_F(Generation, AnEndingSignalEndsARunWhoseNameAFifoTookMeanwhile)
{
    // Another process makes a fifo under the new table's name while it is
    // sieved. With no reader, the open waits, and a signal that comes
    // meanwhile ends the run there (it is sent again and again from the
    // moment of the link, so that one comes while the open waits); with a
    // reader, a signal that comes as the copy starts ends the run before
    // the next piece, and with none the reader gets the whole table; by
    // sendfile(2) and, where the fifo refuses it, by write(2).
    constexpr std::uint32_t max = 100000000;
    const std::string table = zt::words_to_bytes(literal_sieve(max));
    const struct {
        const char* faults;
        bool reader;
        int signal;  // 0: the run ends as it should, with status 0
    } cases[] = {
        {"linkat=fifo,linkat=term-repeated", false, SIGTERM},
        {"linkat=fifo,linkat=int-repeated", false, SIGINT},
        {"linkat=fifo,linkat=hup-repeated", false, SIGHUP},
        {"linkat=fifo,sendfile=term", true, SIGTERM},
        {"linkat=fifo", true, 0},
        // A fifo that refuses sendfile(2): the copy by write(2), ended by a
        // signal as the other is, or whole.
        {"linkat=fifo,sendfile=term,sendfile=EINVAL", true, SIGTERM},
        {"linkat=fifo,sendfile=EINVAL", true, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string folder = path("new" + std::to_string(n++));
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        const std::string name = folder + "/t.o8";
        std::thread reader;
        std::string got;
        zt::Options options = with_faults(c.faults);
        options.deadline_seconds = 30;
        options.on_output = [&](const std::string& out) {
            if (!c.reader || reader.joinable() || out.find(" msec\n") == std::string::npos)
                return;
            // The fifo appears once the time is out; a read before a writer
            // opens it finds its end, so the reader polls for the table.
            reader = std::thread([&] {
                struct stat st {};
                for (int wait = 0;
                     wait < 30000 && (lstat(name.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode));
                     ++wait)
                    usleep(1000);
                const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                char buffer[1 << 16];
                for (pollfd ready = {fd, POLLIN, 0}; fd >= 0 && poll(&ready, 1, 30000) > 0;) {
                    const ssize_t more = read(fd, buffer, sizeof buffer);
                    if (more <= 0)
                        break;
                    got.append(buffer, static_cast<std::size_t>(more));
                }
                if (fd >= 0)
                    close(fd);
            });
        };
        const zt::Outcome r = zerka({std::to_string(max), name}, options);
        if (reader.joinable())
            reader.join();
        EXPECT_EQ(r.status, c.signal == 0 ? 0 : 128 + c.signal) << c.faults;
        EXPECT_EQ(after_elapsed_line(r), "") << c.faults;
        if (c.signal == 0)
            EXPECT_TRUE(got == table) << c.faults << ": " << got.size() << " bytes";
        else
            EXPECT_LE(got.size(), std::size_t{1} << 20) << c.faults << ": copied on";
    }
}

TEST_F(Generation, ANameTakenMeanwhileByATargetThatRefusesSendfileGetsWriteAndItsReason)
{
    // /dev/full takes write(2) but not sendfile(2): under the new table's
    // name, linked there meanwhile, it says why the write failed as it does
    // when it is named from the start.
    const zt::Outcome given = zerka({"100000", "/dev/full"});
    EXPECT_EQ(after_elapsed_line(given),
              "FATAL: Cannot write '/dev/full' : No space left on device\n");
    ASSERT_EQ(mkdir(path("new").c_str(), 0700), 0);
    for (const int cpus : {1, 0}) {
        const zt::Options options = on_cpus(cpus, "linkat=devfull");
        const zt::Outcome r = zerka({"100000", "new/t.o8"}, options);
        EXPECT_EQ(after_elapsed_line(r),
                  "FATAL: Cannot write 'new/t.o8' : No space left on device\n")
            << cpus;
        EXPECT_EQ(r.status, 2) << cpus;
        zt::remove_file(path("new/t.o8"));
    }
}

TEST_F(Generation, NewFileAppearsAlreadyLocked)
{
    // A listing must find no file, a locked one, or the whole table, never
    // an empty file it can lock; and the generator never loses its lock.
    // The last maker, for systems with neither unnamed files nor renames
    // that keep a name, cannot promise it.
    ASSERT_EQ(zerka({"1000", "whole.o8"}).status, 0);
    const std::string table = read_file(path("whole.o8"));
    for (std::size_t w = 0; w + 1 < std::size(NEW_FILE_MAKERS); ++w) {
        const zt::Options options = with_faults(NEW_FILE_MAKERS[w].faults);
        for (int n = 0; n < (w == 0 ? 100 : 30); ++n) {
            const std::string name = "t" + std::to_string(w) + "-" + std::to_string(n) + ".o8";
            zt::Child reader = zt::fork_with_pipe(zt::Pipe::to_child, [&](int stop) -> int {
                poll_for_unlocked_file(path(name), 64, stop);
            });
            ASSERT_GE(reader.pid, 0);
            const zt::Outcome r = zerka({"1000", name}, options);
            const int status = zt::wait_for(reader);  // the reader told to stop
            ASSERT_NE(status, -1);
            ASSERT_EQ(r.status, 0) << NEW_FILE_MAKERS[w].maker << ": " << r.out;
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << NEW_FILE_MAKERS[w].maker << ", generation " << n
                << ": a reader locked the file before it was whole";
            EXPECT_EQ(read_file(path(name)), table) << NEW_FILE_MAKERS[w].maker;
        }
    }
}

TEST_F(Generation, EveryMakerOfANewTableLeavesTheTableAlone)
{
    ASSERT_EQ(zerka({"100000", "whole.o8"}).status, 0);
    const std::string table = read_file(path("whole.o8"));
    ASSERT_EQ(mkdir(path("new").c_str(), 0700), 0);
    for (const auto& w : NEW_FILE_MAKERS) {
        const zt::Outcome r = zerka({"100000", "new/t.o8"}, with_faults(w.faults));
        EXPECT_EQ(after_elapsed_line(r), "") << w.maker;
        EXPECT_EQ(r.status, 0) << w.maker;
        EXPECT_EQ(read_file(path("new/t.o8")), table) << w.maker;
        struct stat st {};
        ASSERT_EQ(stat(path("new/t.o8").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << w.maker;
        EXPECT_EQ(zt::names_in(path("new")), std::vector<std::string>{"t.o8"}) << w.maker;
        zt::remove_file(path("new/t.o8"));
    }
}

TEST_F(Generation, LocksUnavailableLeaveNoFileOfTheRunsMaking)
{
    // As on NFS without a lock daemon: the run fails, and the folder is as
    // it was, whichever maker the new file was being made by.
    ASSERT_EQ(mkdir(path("new").c_str(), 0700), 0);
    const struct {
        const char* name;
        int number;
    } errors[] = {{"ENOLCK", ENOLCK}, {"EOPNOTSUPP", EOPNOTSUPP}, {"EINVAL", EINVAL}};
    for (const auto& error : errors)
        for (const auto& w : NEW_FILE_MAKERS) {
            const std::string faults =
                std::string(w.faults) + (*w.faults != '\0' ? "," : "") + "flock=" + error.name;
            const zt::Outcome r = zerka({"1000", "new/n.o8"}, with_faults(faults));
            EXPECT_EQ(after_elapsed_line(r), "FATAL: Cannot open (for writing) 'new/n.o8' : " +
                                                 std::string(std::strerror(error.number)) + "\n")
                << faults;
            EXPECT_EQ(r.status, 2) << faults;
            EXPECT_EQ(zt::names_in(path("new")), std::vector<std::string>{}) << faults;
        }
    // An existing file is the user's: it stays as it was.
    zt::write_file(path("new/old.o8"), "old bytes");
    const zt::Outcome r = zerka({"1000", "new/old.o8"}, with_faults("flock=ENOLCK"));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(read_file(path("new/old.o8")), "old bytes");
}

TEST_F(Generation, AKillWhileTheTableIsMadeLeavesNoStrayName)
{
    // Killed at each step of making the file, the run leaves nothing: the
    // file has no name until it is the table's, locked.
    ASSERT_EQ(mkdir(path("new").c_str(), 0700), 0);
    for (const char* faults : {"flock=kill", "linkat=kill"}) {
        const zt::Outcome r = zerka({"1000", "new/t.o8"}, with_faults(faults));
        EXPECT_EQ(r.status, 128 + SIGKILL) << faults;
        EXPECT_EQ(zt::names_in(path("new")), std::vector<std::string>{}) << faults;
    }
}

TEST_F(Generation, AnEndingSignalWhileTheTableIsMadeLeavesNoScratchName)
{
    // A SIGTERM at each step of making the file: where a scratch name
    // stands, the signal waits until the file has the table's name or is
    // gone, and then ends the run. A new table is written unnamed and named
    // once it is whole: a signal while it is linked ends the run once it
    // has its name.
    ASSERT_EQ(mkdir(path("new").c_str(), 0700), 0);
    using names = std::vector<std::string>;
    const struct {
        const char* faults;
        names left;
    } cases[] = {
        {"tmpfile=term", {}},
        {"flock=term", {}},
        {"linkat=term", {"t.o8"}},
        {"linkat=EPERM,renameat2=term", {"t.o8"}},
        {"tmpfile=EOPNOTSUPP,flock=term", {"t.o8"}},
        {"tmpfile=EOPNOTSUPP,renameat2=term", {"t.o8"}},
        // The scratch file is removed, and only then does the signal end
        // the run.
        {"tmpfile=EOPNOTSUPP,flock=term,flock=ENOLCK", {}},
        {"tmpfile=EOPNOTSUPP,renameat2=term,renameat2=EINVAL", {}},
        {"tmpfile=EOPNOTSUPP,renameat2=EINVAL,flock=term", {}},
    };
    // A small table, made on one thread; a larger one, whose sieve's
    // threads wait to write while the file is made: the signal, sent to
    // the process, must find none of them to end the run.
    for (const char* max : {"1000", "100000000"})
        for (const auto& c : cases) {
            const zt::Outcome r = zerka({max, "new/t.o8"}, with_faults(c.faults));
            EXPECT_EQ(r.status, 128 + SIGTERM) << c.faults << ", " << max;
            EXPECT_EQ(zt::names_in(path("new")), c.left) << c.faults << ", " << max;
            for (const std::string& name : zt::names_in(path("new")))
                zt::remove_file(path("new/" + name));
        }
}

TEST_F(Generation, AFailedWriteLeavesNoDiskSpacePastTheFilesEnd)
{
    // A table large enough to have its space reserved, on a disk that takes
    // 100 KiB of it; then a close that fails once the table is written. The
    // file holds no block past its end.
    constexpr std::uint32_t max = 1000000000;
    static_assert(4 * std::uint64_t{max / 64} + 4 >= RESERVE_TABLE_BYTES,
                  "the table's space is reserved");
    const struct {
        const char* binary;
        long size_limit;
        const char* existing;  // the file before the run, or none
        std::string message;
    } cases[] = {
        {ZERKA_BINARY, 100 << 10, nullptr, "FATAL: Cannot write 't.o8' : File too large\n"},
        {ZERKA_BINARY, 100 << 10, "ab", "FATAL: Cannot write 't.o8' : File too large\n"},
        {ZERKA_FAILING_CLOSE_BINARY, -1, nullptr,
         "FATAL: Cannot write 't.o8' : Input/output error\n"},
    };
    for (const auto& c : cases) {
        if (c.existing != nullptr)
            zt::write_file(path("t.o8"), c.existing);
        zt::Options options;
        options.binary = c.binary;
        options.file_size_limit = c.size_limit;
        options.ignore_sigxfsz = false;
        const zt::Outcome r = zerka({std::to_string(max), "t.o8"}, options);
        EXPECT_EQ(after_elapsed_line(r), c.message);
        EXPECT_EQ(r.status, 2) << c.message;
        if (c.size_limit >= 0) {
            EXPECT_EQ(read_file(path("t.o8")).size(), static_cast<std::size_t>(c.size_limit))
                << c.message;
        }
        expect_no_space_past_end(path("t.o8"),
                                 c.message + (c.existing != nullptr ? " over a shorter file" : ""));
        zt::remove_file(path("t.o8"));
    }
}

TEST_F(Generation, AReaderOfStandardOutputThatLeftEndsTheRunBySigpipeWhileTheTableIsWritten)
{
    // The reader of standard output leaves after the elapsed time line; the
    // table's reader, on a fifo, after 100 bytes. The failed write's line
    // then meets the pipe that has no reader: SIGPIPE ends the run, as it
    // would at any other moment, unless the run was started with it
    // ignored. The fifo's reader is this process, with no thread of its
    // own: a fork beside a running thread can hang the child under an
    // emulator.
    for (const bool ignored : {false, true}) {
        const std::string fifo = path(ignored ? "ignored" : "default");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // Open without a writer yet; the run's open then finds its reader.
        const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(fcntl(fd, F_SETFL, 0), 0);
        zt::Options options;
        options.deadline_seconds = 60;
        options.sigpipe_ignored = ignored;
        options.leave_output_when = [](const std::string& out) {
            return out.find(" msec\n") != std::string::npos;
        };
        bool reader_left = false;
        options.on_left = [&] {
            // The time is out before the open, which may not have come yet:
            // until a writer opens the fifo a read finds its end, so the
            // table's first bytes are waited for.
            char first[100];
            for (std::size_t got = 0; got < sizeof first;) {
                pollfd ready = {fd, POLLIN, 0};
                if (poll(&ready, 1, 30000) <= 0)
                    break;
                const ssize_t more = read(fd, first + got, sizeof first - got);
                if (more <= 0)
                    break;
                got += static_cast<std::size_t>(more);
            }
            reader_left = true;
            close(fd);
        };
        const zt::Outcome r = zerka({"10000000", fifo}, options);
        if (!reader_left)
            close(fd);
        EXPECT_TRUE(reader_left) << ignored;
        EXPECT_EQ(r.status, ignored ? 2 : 128 + SIGPIPE) << ignored;
        EXPECT_EQ(r.err, ignored ? "FATAL: Cannot write 'standard output' : Broken pipe\n" : "");
    }
}

TEST_F(Generation, ATableOnAPipeWhoseReaderLeftIsAFailedWrite)
{
    ASSERT_EQ(mkfifo(path("ff").c_str(), 0600), 0);
    std::thread reader([this] {
        const int fd = open(path("ff").c_str(), O_RDONLY);
        char first[10];
        (void)!read(fd, first, sizeof first);
        close(fd);
    });
    zt::Options options;
    options.deadline_seconds = 60;
    const zt::Outcome r = zerka({"10000000", "ff"}, options);
    reader.join();
    EXPECT_EQ(after_elapsed_line(r), "FATAL: Cannot write 'ff' : Broken pipe\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "");
}

TEST_F(Generation, TheElapsedTimeIsOutBeforeTheOpenWaits)
{
    // A fifo without a reader holds the open until one comes: the reader
    // here comes only once the elapsed time line is out.
    ASSERT_EQ(mkfifo(path("ff").c_str(), 0600), 0);
    std::thread reader;
    std::size_t table_bytes = 0;
    zt::Options options;
    options.deadline_seconds = 30;
    options.on_output = [&](const std::string& out) {
        if (reader.joinable() || out.find(" msec\n") == std::string::npos)
            return;
        reader = std::thread([&] {
            const int fd = open(path("ff").c_str(), O_RDONLY);
            char buffer[4096];
            for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
                table_bytes += static_cast<std::size_t>(got);
            close(fd);
        });
    };
    const zt::Outcome r = zerka({"100000", "ff"}, options);
    if (reader.joinable())
        reader.join();
    EXPECT_EQ(after_elapsed_line(r), "");
    EXPECT_EQ(r.status, 0) << "killed after 30 s when the line waits with the open";
    EXPECT_EQ(table_bytes, 4u * (100000 / 64) + 4);
}

TEST_F(Generation, ATableThatIsAlsoStandardOutputIsRefused)
{
    // Under its name or through standard output's own: the file that takes
    // the lines printed is busy, and holds them, no table. A pipe that is
    // both takes the table.
    for (const std::string name : {"t.o8", "/dev/stdout", "/proc/self/fd/1"}) {
        zt::Options options;
        options.stdout_file = path("t.o8");
        zt::Outcome r = zerka({"100", name}, options);
        EXPECT_EQ(r.status, 2) << name;
        r.out = read_file(path("t.o8"));
        EXPECT_EQ(after_elapsed_line(r),
                  "FATAL: Cannot open (for writing) '" + name + "' : Device or resource busy\n")
            << name;
    }
    const zt::Outcome piped = zerka({"100", "/dev/stdout"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(after_elapsed_line(piped), zt::words_to_bytes(literal_sieve(100)).substr(0, 8));

    // A new table whose name standard output's file takes meanwhile, where
    // the link is refused and the name is opened instead: refused as well.
    ASSERT_EQ(mkdir(path("new").c_str(), 0700), 0);
    for (const int cpus : {1, 0}) {
        zt::Options options = on_cpus(cpus, "linkat=stdout,linkat=EPERM");
        options.stdout_file = path("lines");
        zt::Outcome r = zerka({"100000", "new/t.o8"}, options);
        EXPECT_EQ(r.status, 2) << cpus;
        r.out = read_file(path("new/t.o8"));
        EXPECT_EQ(after_elapsed_line(r),
                  "FATAL: Cannot open (for writing) 'new/t.o8' : Device or resource busy\n")
            << cpus;
        EXPECT_EQ(zt::names_in(path("new")), std::vector<std::string>{"t.o8"}) << cpus;
        zt::remove_file(path("new/t.o8"));
    }
}

TEST_F(Generation, AnEndingSignalWhileTheTableIsWrittenLeavesNoDiskSpacePastItsEnd)
{
    // The signal comes just after the space for a large table is reserved:
    // over an existing file, the run frees it, then ends by the signal, as
    // the signal would have ended it; a new file, still unnamed, is gone
    // with the run.
    constexpr std::uint32_t max = 1000000000;
    static_assert(4 * std::uint64_t{max / 64} + 4 >= RESERVE_TABLE_BYTES,
                  "the table's space is reserved");
    const struct {
        const char* action;
        int signal;
    } cases[] = {{"term", SIGTERM}, {"hup", SIGHUP}, {"int", SIGINT}};
    ASSERT_EQ(mkdir(path("new").c_str(), 0700), 0);
    for (const auto& c : cases) {
        zt::write_file(path("t.o8"), "");
        const zt::Outcome r =
            zerka({std::to_string(max), "t.o8"}, with_faults(std::string("fallocate=") + c.action));
        EXPECT_EQ(r.status, 128 + c.signal) << c.action;
        // Noted before the first write, which is then not made.
        EXPECT_EQ(read_file(path("t.o8")), "") << c.action;
        expect_no_space_past_end(path("t.o8"), c.action);
        zt::remove_file(path("t.o8"));

        const zt::Outcome streamed = zerka({std::to_string(max), "new/t.o8"},
                                           with_faults(std::string("fallocate=") + c.action));
        EXPECT_EQ(streamed.status, 128 + c.signal) << c.action;
        EXPECT_EQ(zt::names_in(path("new")), std::vector<std::string>{}) << c.action;
    }
    // A new table whose write failed, and a signal just as it is named: the
    // run frees the space reserved past what was written, then ends by it.
    zt::Options options = with_faults("linkat=term");
    options.file_size_limit = 100 << 10;
    const zt::Outcome named = zerka({std::to_string(max), "new/w.o8"}, options);
    EXPECT_EQ(named.status, 128 + SIGTERM);
    EXPECT_EQ(read_file(path("new/w.o8")).size(), std::size_t{100} << 10);
    expect_no_space_past_end(path("new/w.o8"), "a signal as the table is named");
}

TEST_F(Generation, ASmallStackIsEnoughForEveryRun)
{
    // The runs' state is in the memory they reserve: their frames and their
    // threads' fit a stack of 64 KiB, on one CPU and on every one, in both
    // modes.
    const std::string small = zt::words_to_bytes(literal_sieve(1000));
    const std::string large = zt::words_to_bytes(literal_sieve(60000000));
    ASSERT_EQ(zerka({"60000000", "whole.o8"}).status, 0);
    zt::Options to_file;
    to_file.stdout_file = path("whole listing");
    ASSERT_EQ(zerka({"-p7", "2", "60000000", "whole.o8"}, to_file).status, 0);
    for (const int cpus : {1, 0}) {
        zt::Options options = on_cpus(cpus);
        options.stack_limit = 64 << 10;
        EXPECT_EQ(zerka({"1000", "s.o8"}, options).status, 0) << cpus;
        EXPECT_EQ(read_file(path("s.o8")), small) << cpus;
        EXPECT_EQ(zerka({"60000000", "l.o8"}, options).status, 0) << cpus;
        EXPECT_TRUE(read_file(path("l.o8")) == large) << cpus;
        options.stdout_file = path("listing");
        EXPECT_EQ(zerka({"-p7", "2", "60000000", "l.o8"}, options).status, 0) << cpus;
        EXPECT_TRUE(read_file(path("listing")) == read_file(path("whole listing"))) << cpus;
        zt::remove_file(path("l.o8"));
    }
}

TEST_F(Generation, FailedCloseIsAFailedWrite)
{
    zt::Options options;
    options.binary = ZERKA_FAILING_CLOSE_BINARY;
    const zt::Outcome r = zerka({"1000", "t.o8"}, options);
    EXPECT_EQ(after_elapsed_line(r), "FATAL: Cannot write 't.o8' : Input/output error\n");
    EXPECT_EQ(r.status, 2);
}

}  // namespace
