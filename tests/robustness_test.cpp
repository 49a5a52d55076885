// SPDX-License-Identifier: BSD-2-Clause
// Seeded random command lines and damaged tables held against a model of the
// rules, written out plainly here.
#include "reference/literal_sieve.hpp"
#include "support/harness.hpp"
#include "support/oracles.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

namespace {

using zt::banner;

// What the rules give for a command line, with the scratch folder's files.
struct expectation {
    // For a generation run this holds only what follows the msec line, so it stays empty on
    // success; otherwise it is the whole of standard output, banner included.
    std::string out;
    int status = 0;
    bool generates = false;  // a generation run: the msec line is not fixed
    std::uint32_t max = 0;
    std::string path;
};

// The listing rules for a file, from the bytes it holds.
expectation model_listing(const std::string& dir, std::uint32_t min, std::uint32_t max,
                          const std::string& path, std::int32_t cols)
{
    // The status stays 0 unless a check below sets it, so a table shorter than asked for still
    // counts as success, with a notice before the listing.
    expectation e;
    // An empty path is left empty so that the open fails; joined to the folder it would name the
    // folder itself, which opens for reading. Messages quote the path as typed, not the joined
    // one.
    const std::string full = path.empty() || path[0] == '/' ? path : dir + "/" + path;
    const int fd = open(full.c_str(), O_RDONLY);
    if (fd < 0) {
        e.out = "FATAL: Cannot open (for reading) '" + path + "' : " + std::strerror(errno) + "\n";
        e.status = 2;
        return e;
    }
    close(fd);
    const std::string bytes = zt::read_file(full);
    std::uint32_t last = max >> 6;
    std::uint32_t upper = max;
    // The bytes of words 0 to max >> 6. For max 1000 that is 16 words, 64 bytes; anything the file
    // holds beyond them is ignored.
    const std::size_t request = 4 * static_cast<std::size_t>(last) + 4;
    const std::size_t count = std::min(bytes.size(), request);
    // This check comes before the length check, so a short file with a wrong first word gives
    // status 4, while one of 0 to 3 bytes has no first word to compare and gives status 3.
    if (count >= 4 && zt::word_at(bytes, 0) != 0x64B4CB6Eu) {
        e.out = "FATAL: '" + path + "' is not a prime table.\n";
        e.status = 4;
        return e;
    }
    if (count < request) {
        if (count / 4 == 0) {
            e.out = "FATAL: '" + path + "' is too short.\n";
            e.status = 3;
            return e;
        }
        // Only whole words count. With 10 bytes and max 1000, count / 4 is 2, so last becomes 1,
        // upper becomes 128 and the two odd bytes are dropped. Since count is below the request,
        // upper can't exceed max.
        last = static_cast<std::uint32_t>(count / 4 - 1);
        upper = 64 * static_cast<std::uint32_t>(count / 4);
        e.out = "'" + path + "' contains only the primes until " + std::to_string(upper) + "\n";
        if (min > upper)
            return e;
    }
    std::vector<std::uint32_t> numbers;
    // The table has bits for odd numbers only, so 2 has to be added by hand.
    if (min <= 2)
        numbers.push_back(2);
    // Bit 3 of byte 0 stands for 7, bit 0 of byte 1 for 17. The last word may reach past upper, as
    // with max 100, where it runs to 127, hence the test on both bounds.
    for (std::uint64_t bit = 0; bit < 32ull * (last + 1); ++bit) {
        const auto n = static_cast<std::uint32_t>(2 * bit + 1);
        if ((static_cast<unsigned char>(bytes[bit / 8]) >> (bit % 8) & 1u) != 0 && n >= min &&
            n <= upper)
            numbers.push_back(n);
    }
    e.out += zt::expected_listing(min, upper, cols, numbers);
    return e;
}

// Predicts one run by checking in a fixed order: the argument count, then a leading -p, then the
// bounds. For generation it probes the file system and removes the file it opened, so it must be
// called before the program runs, and a table already under that name is lost.
expectation model(const std::string& dir, const std::vector<std::string>& args)
{
    expectation rejected;
    rejected.status = 1;
    const std::size_t count = args.size() + 1;  // the program name included
    // A wrong count gives the usage text alone; each later rejection puts the banner before it.
    if (count < 2 || count > 5) {
        rejected.out = zt::usage_text();
        return rejected;
    }
    rejected.out = banner() + zt::usage_text();
    const std::string& first = args[0];
    expectation e;
    if (first.size() >= 2 && first[0] == '-' && first[1] == 'p') {
        const std::int32_t cols = zt::model_cols(first.substr(2));
        std::uint32_t min = 0;
        std::uint32_t max = 0;
        // The count is tested first because args[1] and args[2] exist only from a count of 4 on.
        if (count < 4 || !zt::model_bound(args[1], min) || !zt::model_bound(args[2], max) ||
            min > max)
            return rejected;
        e = model_listing(dir, min, max, count == 5 ? args[3] : "primtab.o8", cols);
        e.out = banner() + e.out;
        return e;
    }
    if (!zt::model_bound(first, e.max))
        return rejected;
    // Only a count of exactly 3 names the file; with more arguments the default name is used and
    // the extra ones play no part.
    e.path = count == 3 ? args[1] : "primtab.o8";
    // Whether the table file can be made is the system's answer.
    const std::string full = dir + "/" + e.path;
    // An empty name is not tried, because the joined path would be the folder and fail with a
    // different error than ENOENT.
    const int fd = e.path.empty() ? -1 : open(full.c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0) {
        e.out = "FATAL: Cannot open (for writing) '" + e.path +
                "' : " + std::strerror(e.path.empty() ? ENOENT : errno) + "\n";
        e.status = 2;
        e.path.clear();
    } else {
        close(fd);
        zt::remove_file(full);
    }
    e.generates = true;
    return e;
}

// Random text of the kinds command lines bring: digits of every length,
// signs, blanks, letters, bytes above 127, nothing at all.
std::string random_text(std::mt19937& random, bool bound_like)
{
    // The draws below index this list with 0 to 13, so their upper limit must change along with
    // its length.
    static const char* const pieces[] = {"",         "-",    "+", " ",  "\t", "x", "0x",
                                         "\xc3\xa9", "\xff", "p", "-p", "%s", "'", "/"};
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<int> digit(0, 9);
    std::string text;
    const int k = kind(random);
    // Digit strings come up in 8 of 10 draws for a bound and 5 of 10 otherwise; a second draw
    // gives one in ten of them a stray piece at the end.
    if (k < (bound_like ? 8 : 5)) {
        // Digit strings; long ones exceed every bound, short ones keep the
        // listings and the tables small.
        const int length = bound_like ? std::uniform_int_distribution<int>(1, 6)(random)
                                      : std::uniform_int_distribution<int>(1, 30)(random);
        for (int n = 0; n < length; ++n)
            text += static_cast<char>('0' + digit(random));
        if (kind(random) == 0)
            text += pieces[std::uniform_int_distribution<int>(0, 13)(random)];
    } else {
        const int length = std::uniform_int_distribution<int>(0, 4)(random);
        for (int n = 0; n < length; ++n)
            text += pieces[std::uniform_int_distribution<int>(0, 13)(random)];
        // Lengths of 200 to 300 fall on both sides of the usual limit of 255 bytes for a file
        // name.
        if (k == 9)
            text += std::string(std::uniform_int_distribution<int>(200, 300)(random), 'a');
    }
    return text;
}

class Robustness : public zt::ScratchDir {};

TEST_F(Robustness, RandomCommandLinesDoWhatTheRulesSay)
{
    ASSERT_EQ(zerka({"5000", "table"}).status, 0);
    const std::string table = zt::read_file(path("table"));
    zt::write_file(path("primtab.o8"), table);
    const std::vector<std::uint32_t> reference = literal_sieve(9999999);

    const unsigned seed = zt::test_seed();
    SCOPED_TRACE(zt::seed_trace(seed));
    std::mt19937 random(seed);
    // The weights are for 0 to 6 arguments. Three and four, which a listing needs, are the
    // likeliest; none, five and six are there to reach the usage text.
    std::discrete_distribution<int> arity({1, 3, 3, 6, 6, 1, 1});
    std::uniform_int_distribution<int> mode(0, 2);
    for (int n = 0; n < 300; ++n) {
        std::vector<std::string> args;
        const int count = arity(random);
        const bool printing = mode(random) != 0;
        for (int a = 0; a < count; ++a) {
            // In a listing the second and third arguments are drawn as bounds and the fourth as a
            // file name; in a generation only the first is drawn as a bound.
            if (a == 0 && printing)
                args.push_back("-p" + random_text(random, false));
            else
                args.push_back(random_text(random, printing ? a < 3 : a == 0));
        }
        // Paths stay inside the scratch folder.
        for (std::string& a : args)
            for (char& c : a)
                if (c == '/')
                    c = '_';
        const expectation e = model(dir_, args);
        // Generation beyond 10^7 would only make the run slow.
        if (e.generates && e.max > 9999999)
            continue;
        std::string shown;
        for (const std::string& a : args)
            shown += "[" + a + "]";
        if (e.generates && e.status == 0)
            zt::remove_file(path(e.path));
        const zt::Outcome r = zerka(args);
        EXPECT_EQ(r.err, "") << shown;
        EXPECT_EQ(r.status, e.status) << shown;
        if (!e.generates) {
            EXPECT_EQ(r.out, e.out) << shown;
            continue;
        }
        // The banner, the elapsed time, then what the rules add.
        const std::size_t msec = r.out.find(" msec\n");
        // This must stop the test: the offset taken from msec below means nothing if the line was
        // not found. The 6 added there is the length of " msec\n".
        ASSERT_NE(msec, std::string::npos) << shown;
        EXPECT_EQ(r.out.compare(0, banner().size(), banner()), 0) << shown;
        EXPECT_EQ(r.out.substr(msec + 6), e.out) << shown;
        if (e.status != 0)
            continue;
        // One reference serves every bound, because the last word is sieved up to max | 63
        // whatever max is. For max 100 the table is words 0 and 1 of the longer one.
        const std::vector<std::uint32_t> words(reference.begin(),
                                               reference.begin() + (e.max >> 6) + 1);
        EXPECT_TRUE(zt::read_file(path(e.path)) == zt::words_to_bytes(words))
            << shown << ": the table file differs";
        zt::remove_file(path(e.path));
        // The run replaced the default table and the line above removed it; later listings without
        // a file name need it back.
        if (e.path == "primtab.o8")
            zt::write_file(path("primtab.o8"), table);
    }
}

TEST_F(Robustness, DamagedTablesAreListedAsTheRulesSay)
{
    ASSERT_EQ(zerka({"4095", "table"}).status, 0);
    const std::string table = zt::read_file(path("table"));
    const unsigned seed = zt::test_seed();
    SCOPED_TRACE(zt::seed_trace(seed));
    std::mt19937 random(seed);
    // The table for 4095 has 64 words, so bounds from 4096 on ask for more than even the undamaged
    // file holds. For 4200 the request is 66 words and the listing ends at 4096.
    std::uniform_int_distribution<std::uint32_t> bound(2, 4200);
    std::uniform_int_distribution<std::int32_t> columns(-2, 9);
    std::vector<std::string> files;
    // Every length from nothing to six words, so that cuts inside a word and the step from 3 to 4
    // bytes, where "too short" ends, are all met.
    for (std::size_t cut = 0; cut <= 24; ++cut)
        files.push_back(table.substr(0, cut));
    for (int n = 0; n < 40; ++n) {
        std::string damaged =
            table.substr(0, std::uniform_int_distribution<std::size_t>(0, table.size())(random));
        const int flips = std::uniform_int_distribution<int>(1, 4)(random);
        // A cut to nothing leaves no byte to flip, and size() - 1 would wrap around. A flip in the
        // first four bytes makes the file no table; a later one just changes which numbers are
        // listed.
        for (int f = 0; f < flips && !damaged.empty(); ++f) {
            char& byte =
                damaged[std::uniform_int_distribution<std::size_t>(0, damaged.size() - 1)(random)];
            byte =
                static_cast<char>(byte ^ (1 << std::uniform_int_distribution<int>(0, 7)(random)));
        }
        files.push_back(damaged);
    }
    for (std::size_t f = 0; f < files.size(); ++f) {
        zt::write_file(path("damaged"), files[f]);
        for (int q = 0; q < 3; ++q) {
            std::uint32_t min = bound(random);
            std::uint32_t max = bound(random);
            // Bounds in the wrong order would be answered with the usage text, and the damaged
            // file would never be read.
            if (min > max)
                std::swap(min, max);
            const std::int32_t cols = columns(random);
            const std::vector<std::string> args = {"-p" + std::to_string(cols), std::to_string(min),
                                                   std::to_string(max), "damaged"};
            const expectation e = model(dir_, args);
            const zt::Outcome r = zerka(args);
            EXPECT_EQ(r.out, e.out) << "file " << f << " (" << files[f].size() << " bytes), "
                                    << args[0] << " " << min << " " << max;
            EXPECT_EQ(r.status, e.status);
            EXPECT_EQ(r.err, "");
        }
    }
}

}  // namespace
