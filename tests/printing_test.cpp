// SPDX-License-Identifier: BSD-2-Clause
// Printing mode end to end: the listing formats, short and long files, the
// bad files, and the round trip from generation to listing.
#include "reference/literal_sieve.hpp"
#include "support/harness.hpp"
#include "support/oracles.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <sstream>

namespace {

using zt::banner;
using zt::expected_listing;
using zt::primes_between;

// A correct table for 1023: 64 bytes, the words of the numbers 1 ... 1023.
class Printing : public zt::ScratchDir {
  protected:
    void SetUp() override
    {
        ScratchDir::SetUp();
        ASSERT_EQ(zerka({"1000", "t1000"}).status, 0);
        table_ = zt::read_file(path("t1000"));
        ASSERT_EQ(table_.size(), 64u);
    }
    // Writes the first `bytes` bytes of the 1023 table as the default file.
    void default_file_of(std::size_t bytes)
    {
        zt::write_file(path("primtab.o8"), table_.substr(0, bytes));
    }
    std::string table_;
};

TEST_F(Printing, ListingFormats)
{
    default_file_of(64);
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"-p", "2", "30"},
         "prime numbers from 2 to 30\n2\n3\n5\n7\n11\n13\n17\n19\n23\n29\nend\n"},
        {{"-p5", "2", "60"},
         "prime numbers from 2 to 60\n"
         "          2          3          5          7         11\n"
         "         13         17         19         23         29\n"
         "         31         37         41         43         47\n"
         "         53         59\n"
         "end\n"},
        {{"-p8", "100", "200"},
         "prime numbers from 100 to 200\n"
         "        101        103        107        109        113        127        131        "
         "137\n"
         "        139        149        151        157        163        167        173        "
         "179\n"
         "        181        191        193        197        199\n"
         "end\n"},
        {{"-p3", "24", "28"}, "prime numbers from 24 to 28\n\nend\n"},
        {{"-p", "24", "28"}, "prime numbers from 24 to 28\nend\n"},
        {{"-p", "2", "2"}, "prime numbers from 2 to 2\n2\nend\n"},
        {{"-p3", "2", "2"}, "prime numbers from 2 to 2\n          2\nend\n"},
        {{"-p", "3", "3"}, "prime numbers from 3 to 3\n3\nend\n"},
        {{"-p1", "2", "7"},
         "prime numbers from 2 to 7\n          2\n          3\n          5\n          7\nend\n"},
        // A negative count breaks before every scanned number, not before 2.
        {{"-p-1", "2", "7"},
         "prime numbers from 2 to 7\n          2\n          3\n          5\n          7\nend\n"},
        {{"-p-3", "3", "7"},
         "prime numbers from 3 to 7\n\n          3\n          5\n          7\nend\n"},
        // Rows that fill exactly get no empty line before the closing line.
        {{"-p4", "2", "19"},
         "prime numbers from 2 to 19\n"
         "          2          3          5          7\n"
         "         11         13         17         19\n"
         "end\n"},
        {{"-pfoo", "2", "5"}, "prime numbers from 2 to 5\n2\n3\n5\nend\n"},
        {{"-p12x", "2", "5"},
         "prime numbers from 2 to 5\n          2          3          5\nend\n"},
        {{"-p2147483647", "2", "5"},
         "prime numbers from 2 to 5\n          2          3          5\nend\n"},
        {{"-p", "5", "5"}, "prime numbers from 5 to 5\n5\nend\n"},
        {{"-p", "1000", "1023"}, "prime numbers from 1000 to 1023\n1009\n1013\n1019\n1021\nend\n"},
    };
    for (const auto& c : cases) {
        const zt::Outcome r = zerka(c.args);
        EXPECT_EQ(r.out, banner() + c.out) << c.args[0] << " " << c.args[1] << " " << c.args[2];
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(Printing, ReadsTheWordsLeastSignificantByteFirstOnEveryHost)
{
    // Words 0 to 3 of every table, as bytes: the numbers up to 255.
    zt::write_file(path("primtab.o8"),
                   zt::words_to_bytes({0x64B4CB6E, 0x816D129A, 0x864A4C32, 0x2196820D}));
    const zt::Outcome r = zerka({"-p6", "2", "255"});
    EXPECT_EQ(r.out, banner() + expected_listing(2, 255, 6, primes_between(2, 255)));
    EXPECT_EQ(r.status, 0);
}

TEST_F(Printing, ShortFileCutsTheRangeBackWithANotice)
{
    const std::string notice64 = "'primtab.o8' contains only the primes until 64\n";
    const std::string notice128 = "'primtab.o8' contains only the primes until 128\n";
    const std::string notice1024 = "'primtab.o8' contains only the primes until 1024\n";
    const struct {
        std::size_t file_bytes;
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {8, {"-p", "2", "1000"}, notice128 + expected_listing(2, 128, 0, primes_between(2, 127))},
        {8,
         {"-p4", "100", "1000"},
         notice128 + expected_listing(100, 128, 4, primes_between(100, 127))},
        {8, {"-p", "200", "1000"}, notice128},
        {8, {"-p", "128", "1000"}, notice128 + "prime numbers from 128 to 128\nend\n"},
        {64,
         {"-p", "1000", "1024"},
         notice1024 + "prime numbers from 1000 to 1024\n1009\n1013\n1019\n1021\nend\n"},
        // A trailing part-word is ignored.
        {5, {"-p", "2", "1000"}, notice64 + expected_listing(2, 64, 0, primes_between(2, 61))},
        {6, {"-p", "50", "1000"}, notice64 + "prime numbers from 50 to 64\n53\n59\n61\nend\n"},
        {7, {"-p", "65", "100"}, notice64},
        // max a multiple of 64 asks for a word whose numbers all lie above it.
        {8,
         {"-p", "100", "128"},
         notice128 + expected_listing(100, 128, 0, primes_between(100, 128))},
        // A file longer than the request: no notice.
        {64, {"-p", "2", "30"}, expected_listing(2, 30, 0, primes_between(2, 30))},
    };
    for (const auto& c : cases) {
        default_file_of(c.file_bytes);
        const zt::Outcome r = zerka(c.args);
        EXPECT_EQ(r.out, banner() + c.out)
            << c.file_bytes << " bytes, " << c.args[1] << " " << c.args[2];
        EXPECT_EQ(r.status, 0);
    }
}

TEST_F(Printing, BadFilesEndWithTheirMessageAndStatus)
{
    ASSERT_EQ(mkdir(path("dir").c_str(), 0700), 0);
    const std::string signature = table_.substr(0, 4);
    const std::string wrong = zt::words_to_bytes({0x64B4CB6F});
    const struct {
        std::string name;
        std::string bytes;  // the file's content; "-" for no file
        std::string message;
        int status;
    } cases[] = {
        {"empty", "", "FATAL: 'empty' is too short.\n", 3},
        {"one", signature.substr(0, 1), "FATAL: 'one' is too short.\n", 3},
        {"three", signature.substr(0, 3), "FATAL: 'three' is too short.\n", 3},
        {"junk3", "xyz", "FATAL: 'junk3' is too short.\n", 3},
        {"zero", std::string(4, '\0'), "FATAL: 'zero' is not a prime table.\n", 4},
        {"short", wrong, "FATAL: 'short' is not a prime table.\n", 4},
        {"long", wrong + table_.substr(4) + table_, "FATAL: 'long' is not a prime table.\n", 4},
        {"missing", "-", "FATAL: Cannot open (for reading) 'missing' : No such file or directory\n",
         2},
        {"", "-", "FATAL: Cannot open (for reading) '' : No such file or directory\n", 2},
        {"dir", "-", "FATAL: Cannot read 'dir' : Is a directory\n", 2},
        // Files whose size reads 0 get the one read all the same.
        {"/proc/version", "-", "FATAL: '/proc/version' is not a prime table.\n", 4},
        {"/proc/self/mem", "-", "FATAL: Cannot read '/proc/self/mem' : Input/output error\n", 2},
    };
    for (const auto& c : cases) {
        if (c.bytes != "-")
            zt::write_file(path(c.name), c.bytes);
        const zt::Outcome r = zerka({"-p8", "2", "1000", c.name});
        EXPECT_EQ(r.out, banner() + c.message) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
    }
}

TEST_F(Printing, ATableThatIsAlsoStandardOutputIsRefused)
{
    // Under its name or through standard output's own: the file that takes
    // the listing is busy, whatever it holds (here the table itself, and
    // the empty file that a shell's redirection leaves), and then holds the
    // refusal, which is no table.
    for (const std::string name : {"t.o8", "/dev/stdout", "/proc/self/fd/1"})
        for (const bool emptied : {false, true}) {
            zt::write_file(path("t.o8"), emptied ? "" : table_);
            zt::Options options;
            options.stdout_file = path("t.o8");
            options.append_stdout = !emptied;
            const zt::Outcome r = zerka({"-p", "2", "100", name}, options);
            EXPECT_EQ(r.status, 2) << name;
            EXPECT_EQ(zt::read_file(path("t.o8")), (emptied ? "" : table_) + banner() +
                                                       "FATAL: Cannot open (for reading) '" + name +
                                                       "' : Device or resource busy\n")
                << name << (emptied ? ", emptied" : "");
        }
}

TEST_F(Printing, AFileOver2GiBIsATableLikeAnyOther)
{
    // Sparse: the table for 1023, then nothing up to 3 GiB. On a 32-bit host
    // its size needs 64-bit file offsets, even to open it.
    default_file_of(64);
    ASSERT_EQ(truncate(path("primtab.o8").c_str(), off_t{3} << 30), 0);
    EXPECT_EQ(zerka({"-p", "1000", "1023"}).out,
              banner() + "prime numbers from 1000 to 1023\n1009\n1013\n1019\n1021\nend\n");
    const zt::Outcome r = zerka({"100"});
    EXPECT_EQ(r.status, 0) << r.out;
    struct stat st {};
    ASSERT_EQ(stat(path("primtab.o8").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, off_t{3} << 30);
}

TEST_F(Printing, AFileCutWhileItIsListedEndsWithCannotRead)
{
    // The table is cut once the listing's first 100 KB are out; the parts
    // read after the cut find nothing, so the listing ends after the parts
    // before them, and says why on a line of its own. (A part read while
    // the cut happens may find zeros where its numbers were: what is listed
    // is the whole listing's numbers, in order, some perhaps left out.)
    ASSERT_EQ(zerka({"10000000", "t.o8"}).status, 0);
    const auto numbers_of = [](const std::string& text) {
        std::vector<std::uint64_t> numbers;
        std::istringstream in(text);
        for (std::uint64_t n = 0; in >> n;)
            numbers.push_back(n);
        return numbers;
    };
    for (const std::string cols : {"-p", "-p8"}) {
        const std::string header = banner() + "prime numbers from 2 to 10000000\n";
        const std::string whole = zerka({cols, "2", "10000000", "t.o8"}).out;
        ASSERT_EQ(whole.compare(0, header.size(), header), 0) << whole.substr(0, 200);
        const std::vector<std::uint64_t> all = numbers_of(whole.substr(header.size()));

        zt::write_file(path("cut.o8"), zt::read_file(path("t.o8")));
        zt::Options cut;
        cut.cut_when_output = path("cut.o8");
        cut.cut_after_bytes = 100000;
        const zt::Outcome r = zerka({cols, "2", "10000000", "cut.o8"}, cut);
        EXPECT_EQ(r.status, 2) << cols;
        const std::string fatal = "FATAL: Cannot read 'cut.o8' : Input/output error\n";
        ASSERT_GT(r.out.size(), 100000u + fatal.size()) << cols;
        ASSERT_EQ(r.out.compare(0, header.size(), header), 0) << cols;
        ASSERT_EQ(r.out.compare(r.out.size() - fatal.size(), fatal.size(), fatal), 0)
            << cols << ": " << r.out.substr(r.out.size() - 200);
        // A row of columns is ended before the FATAL line.
        const std::string listed =
            r.out.substr(header.size(), r.out.size() - header.size() - fatal.size());
        ASSERT_EQ(listed.back(), '\n') << cols << ": a FATAL line starts a line of its own";
        const std::vector<std::uint64_t> numbers = numbers_of(listed);
        ASSERT_FALSE(numbers.empty());
        EXPECT_LT(numbers.back(), all.back()) << cols << ": cut late";
        std::size_t at = 0;
        for (const std::uint64_t n : numbers) {
            while (at < all.size() && all[at] < n)
                ++at;
            ASSERT_TRUE(at < all.size() && all[at] == n)
                << cols << ": " << n << " is not listed in order from the whole table";
        }
    }
}

TEST_F(Printing, APipeOrADeviceGetsOneRead)
{
    // Whatever the one read returns is the table: 8 bytes from a pipe.
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = open(path("fifo").c_str(), O_WRONLY);
        const ssize_t done = write(fd, table_.data(), 8);
        _exit(done == 8 ? 0 : 1);
    }
    const zt::Outcome r = zerka({"-p", "100", "1000", "fifo"});
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_EQ(r.out, banner() + "'fifo' contains only the primes until 128\n" +
                         expected_listing(100, 128, 0, primes_between(100, 127)));
    EXPECT_EQ(r.status, 0);

    const zt::Outcome zeros = zerka({"-p", "2", "1000", "/dev/zero"});
    EXPECT_EQ(zeros.out, banner() + "FATAL: '/dev/zero' is not a prime table.\n");
    EXPECT_EQ(zeros.status, 4);
}

TEST_F(Printing, ReadersShareAFileAWriterExcludes)
{
    default_file_of(64);
    const int fd = open(path("primtab.o8").c_str(), O_RDONLY);
    ASSERT_EQ(flock(fd, LOCK_SH), 0);
    EXPECT_EQ(zerka({"-p", "2", "7"}).out,
              banner() + "prime numbers from 2 to 7\n2\n3\n5\n7\nend\n");

    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    const zt::Outcome r = zerka({"-p", "2", "7"});
    close(fd);
    EXPECT_EQ(r.out, banner() + "FATAL: Cannot open (for reading) 'primtab.o8' : "
                                "Resource temporarily unavailable\n");
    EXPECT_EQ(r.status, 2);
}

// One table for 10^8, shared by the round-trip cases. A failed set-up
// fails every case (an assertion in SetUpTestSuite would only skip them).
class RoundTrip : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        char name[] = "/tmp/zerka-roundtrip-XXXXXX";
        if (mkdtemp(name) == nullptr)
            return;
        dir_ = name;
        zt::Options options;
        options.cwd = dir_;
        made_ = zt::run({"100000000"}, options).status == 0;
    }
    static void TearDownTestSuite()
    {
        if (!dir_.empty())
            zt::remove_tree(dir_);
    }
    void SetUp() override { ASSERT_TRUE(made_) << "the 10^8 table could not be made"; }
    static zt::Outcome list(const std::vector<std::string>& args)
    {
        zt::Options options;
        options.cwd = dir_;
        return zt::run(args, options);
    }
    static std::string dir_;
    static bool made_;
};

bool RoundTrip::made_ = false;
std::string RoundTrip::dir_;

TEST_F(RoundTrip, ListedPrimesCountPiOfPowersOfTen)
{
    const std::size_t pi[] = {4, 25, 168, 1229, 9592, 78498, 664579, 5761455};
    std::string bound = "10";
    for (std::size_t expected : pi) {
        const zt::Outcome r = list({"-p", "2", bound});
        ASSERT_EQ(r.status, 0);
        std::size_t lines = 0;
        for (char c : r.out)
            lines += c == '\n';
        EXPECT_EQ(lines - 3, expected) << "banner, header and end aside, up to " << bound;
        bound += "0";
    }
}

TEST_F(RoundTrip, RangesAgreeWithTrialDivision)
{
    const struct {
        std::uint32_t min, max;
        std::int32_t cols;
    } cases[] = {
        {2, 1000, 7},     {99999000, 100000000, 8}, {65536, 70000, 0},
        {4096, 8192, -2}, {1000000, 1001000, 10},   {99999989, 99999989, 0},
    };
    for (const auto& c : cases) {
        const zt::Outcome r =
            list({"-p" + std::to_string(c.cols), std::to_string(c.min), std::to_string(c.max)});
        EXPECT_EQ(r.out,
                  banner() + expected_listing(c.min, c.max, c.cols, primes_between(c.min, c.max)))
            << c.min << " ... " << c.max;
    }
}

class AgainstPrimesieve : public zt::ScratchDir {};

TEST_F(AgainstPrimesieve, RandomRangesOfA10To8TableListTheSamePrimes)
{
    if (!zt::have_primesieve())
        GTEST_SKIP() << "primesieve is not installed (apt-get install primesieve-bin)";
    ASSERT_EQ(zerka({"100000000"}).status, 0);
    const unsigned seed = zt::test_seed();
    SCOPED_TRACE(zt::seed_trace(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::uint32_t> start(2, 100000000);
    std::uniform_int_distribution<std::uint32_t> width(0, 300000);
    std::uniform_int_distribution<std::int32_t> columns(-3, 12);
    for (int n = 0; n < 25; ++n) {
        const std::uint32_t min = n == 0 ? 2 : start(random);
        const std::uint32_t max = std::min<std::uint32_t>(min + width(random), 100000000);
        const std::int32_t cols = columns(random);
        std::vector<std::uint32_t> primes;
        ASSERT_TRUE(zt::primesieve_primes(min, max, primes));
        const zt::Outcome r =
            zerka({"-p" + std::to_string(cols), std::to_string(min), std::to_string(max)});
        EXPECT_EQ(r.out, banner() + zt::expected_listing(min, max, cols, primes))
            << "-p" << cols << " " << min << " " << max;
    }
}

class Parts : public zt::ScratchDir {};

TEST_F(Parts, EveryCountOfCpusListsTheSameBytes)
{
    // Parts that start mid-row, the last part short, 2 before the first;
    // the expected listings from the plain sieve's words.
    ASSERT_EQ(zerka({"10000000", "t.o8"}).status, 0);
    const std::vector<std::uint32_t> words = literal_sieve(10000000);
    const auto primes_in = [&](std::uint32_t min, std::uint32_t max) {
        std::vector<std::uint32_t> primes;
        if (min <= 2)
            primes.push_back(2);
        for (std::uint32_t n = min | 1; n <= max; n += 2)
            if ((words[n >> 6] >> (n >> 1 & 31) & 1u) != 0)
                primes.push_back(n);
        return primes;
    };
    const struct {
        std::uint32_t min, max;
    } ranges[] = {{2, 10000000}, {123457, 9876543}, {9999000, 10000000}};
    // Into a file, on as many workers as CPUs; into a pipe, whose reader
    // sets the pace, on fewer.
    for (const auto& range : ranges) {
        const std::vector<std::uint32_t> primes = primes_in(range.min, range.max);
        for (const std::int32_t cols : {0, 7, 1, -1})
            for (const int cpus : {1, 2, 3, 5, 0})
                for (const bool into_file : {true, false}) {
                    zt::Options options;
                    options.cpus = cpus;
                    if (into_file) {
                        // A worker for every CPU given, however busy the
                        // machine.
                        options.binary = ZERKA_INJECTED_FAULTS_BINARY;
                        options.env = {"ZERKA_INJECT=loadavg=ENOSYS"};
                        options.stdout_file = path("out");
                    }
                    zt::Outcome r = zerka({"-p" + std::to_string(cols), std::to_string(range.min),
                                           std::to_string(range.max), "t.o8"},
                                          options);
                    if (into_file)
                        r.out = zt::read_file(path("out"));
                    EXPECT_TRUE(r.out ==
                                banner() + expected_listing(range.min, range.max, cols, primes))
                        << "-p" << cols << " " << range.min << " " << range.max << " on " << cpus
                        << " CPUs" << (into_file ? " into a file" : " into a pipe");
                    EXPECT_EQ(r.status, 0);
                }
    }
}

// What a listing that fails may leave: the start of the whole listing,
// then the FATAL line on a line of its own.
::testing::AssertionResult whole_or_cut(const zt::Outcome& r, const std::string& whole,
                                        const std::string& fatal)
{
    if (r.status == 0)
        return r.out == whole ? ::testing::AssertionSuccess()
                              : ::testing::AssertionFailure() << "status 0 with other bytes";
    if (r.status != 2 || r.out.size() < fatal.size() ||
        r.out.compare(r.out.size() - fatal.size(), fatal.size(), fatal) != 0)
        return ::testing::AssertionFailure()
               << "status " << r.status << ", ending "
               << r.out.substr(r.out.size() - std::min<std::size_t>(r.out.size(), 80));
    std::string listed = r.out.substr(0, r.out.size() - fatal.size());
    if (!listed.empty() && listed.back() == '\n' && whole.compare(0, listed.size(), listed) != 0)
        listed.pop_back();  // the line end that put the FATAL line on a line of its own
    if (whole.compare(0, listed.size(), listed) != 0 || listed.size() >= whole.size())
        return ::testing::AssertionFailure() << "the bytes before the FATAL line are not the "
                                                "start of the listing";
    return ::testing::AssertionSuccess();
}

TEST_F(Parts, AFailedReadAtAnyStepEndsWithTheFatalLineNeverWithStatus0AndOtherBytes)
{
    // Once a part's count and its text came from two reads, a count pass
    // that failed to read a part and a text pass that read it well put
    // every later part in the wrong column, and the run ended with status
    // 0. Every read of the run fails in turn, until a run reads all.
    ASSERT_EQ(zerka({"10000000", "t.o8"}).status, 0);
    const std::string fatal =
        "FATAL: Cannot read 't.o8' : " + std::string(std::strerror(EIO)) + "\n";
    for (const std::int32_t cols : {8, 0}) {
        const std::vector<std::string> args = {"-p" + std::to_string(cols), "2", "10000000",
                                               "t.o8"};
        zt::Options plain;
        plain.stdout_file = path("whole");
        ASSERT_EQ(zerka(args, plain).status, 0);
        const std::string whole = zt::read_file(path("whole"));
        for (const int cpus : {1, 3, 0}) {
            int read = 1;
            for (; read < 200; ++read) {
                zt::Options options;
                options.binary = ZERKA_INJECTED_FAULTS_BINARY;
                options.env = {"ZERKA_INJECT=loadavg=ENOSYS,pread=" + std::to_string(read)};
                options.cpus = cpus;
                options.stdout_file = path("out");
                zt::Outcome r = zerka(args, options);
                r.out = zt::read_file(path("out"));
                EXPECT_TRUE(whole_or_cut(r, whole, fatal))
                    << "-p" << cols << " on " << cpus << " CPUs, read " << read << " failed";
                if (r.status == 0)
                    break;
            }
            EXPECT_GT(read, 2) << "-p" << cols << " on " << cpus << " CPUs: too few reads";
            EXPECT_LT(read, 200) << "-p" << cols << " on " << cpus << " CPUs: no run listed all";
        }
    }
}

TEST_F(Parts, ThreadsThatCannotBeStartedLeaveFewerWorkersAndTheSameBytes)
{
    ASSERT_EQ(zerka({"10000000", "t.o8"}).status, 0);
    for (const std::int32_t cols : {7, 0}) {
        const std::vector<std::string> args = {"-p" + std::to_string(cols), "123457", "9876543",
                                               "t.o8"};
        zt::Options plain;
        plain.stdout_file = path("whole");
        ASSERT_EQ(zerka(args, plain).status, 0);
        const std::string whole = zt::read_file(path("whole"));
        // None started, one, two; and every start tried on a heap that is
        // full, which a start needs nothing of.
        for (const std::string faults :
             {"pthread_create=0", "pthread_create=1", "pthread_create=2", "new=0"}) {
            zt::Options options;
            options.binary = ZERKA_INJECTED_FAULTS_BINARY;
            options.env = {"ZERKA_INJECT=loadavg=ENOSYS," + faults};
            options.stdout_file = path("out");
            const zt::Outcome r = zerka(args, options);
            EXPECT_EQ(r.status, 0) << faults;
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(zt::read_file(path("out")) == whole) << "-p" << cols << " with " << faults;
        }
    }
}

}  // namespace
