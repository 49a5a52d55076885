// SPDX-License-Identifier: BSD-2-Clause
// zerka-query end to end: tables of command lines with their exact
// standard output, standard error and status, on a table of 10^6, tables
// sieved in memory and none (an empty folder); every number's spellings
// and every refused one, every refused command line, each failure's status
// and what to do about it, the failed and left outputs; and the bytes each
// question reads of a large file that holds little but holes. The largest
// table's cases are slow.
#include "lib/zerka.h"
#include "lib/zerka.hpp"
#include "support/harness.hpp"
#include "support/oracles.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Word 0 of a table. Bit i of a word stands for its odd number 2i + 1, as the loop over `ones`
// below reads it: bit 3 is set for 7, bit 4 is clear for 9. The number 2 has no bit, so code that
// lists from the bits has to add it by itself.
constexpr std::uint32_t SIGNATURE = 0x64B4CB6E;

// A command line and what it must give.
struct query_case {
    // The arguments after the program's name, in order. They reach the run as they stand, so an
    // empty string is a real, empty argument.
    std::vector<std::string> args;
    std::string out;
    std::string err;  // without the "zerka-query: " of each line
    // The exit status: 0 for an answer, 1 for a command line refused, 2 for a question without an
    // answer or an output that failed.
    int status;
};

// The line for a command line with no question in it. An unknown option gives the same text after
// its own complaint, so a change of wording here moves both kinds of case.
const std::string USAGE =
    "usage: zerka-query [-t FILE | --sieve MAX] QUESTION ARGUMENT... (zerka-query --help)";

// Builds the refusal of an unknown question, quoting the word as typed. The names must stand in
// the tool's own order, since the whole line is compared.
std::string no_question(const std::string& text)
{
    return "'" + text +
           "' is no question: count, nth, is-prime, next, prev, primes, tuplets, twins, "
           "triplets, quadruplets, quintuplets or sextuplets";
}

// Builds the refusal of a number: the spelling as typed, the one reason that differs, and a tail
// common to all reasons. A new reason in the tool needs only a new `why` in the tables below.
std::string refused_number(const std::string& text, const std::string& why)
{
    return "'" + text + "' is not a number: " + why +
           " (numbers are digits, or such forms as 1e9, 4.1e9 and 2^32, from 0 to 2^64 - 1)";
}

// The limit is 2^64 - 1, so 18446744073709551615 is still a number and 18446744073709551616 is the
// first refused with this reason.
const std::string TOO_LARGE = "it is above 18446744073709551615";

// Gives each test a scratch folder that already holds primtab.o8, the table the tool takes when
// neither -t nor --sieve is given. Tests therefore ask without naming a table, and those that want
// another one name it, overwrite it or run in another folder.
class Query : public zt::ScratchDir {
  protected:
    void SetUp() override
    {
        // The base sets up first, because the next line saves into the folder that path() names.
        zt::ScratchDir::SetUp();
        // A table is made of whole words of 64 numbers. 1000000 / 64 is 15625 exactly, so the last
        // word is number 15625 and covers 1000000 to 1000063. That is why the cases below treat
        // 1000063 as the last number inside the table and 1000064 as the first one past it.
        zerka::table::sieve(1000000).save(path("primtab.o8"));
    }
    // Runs zerka-query through the fixture's runner. The options come by value and only the binary
    // and the program name are replaced, so a caller's folder, limits and kind of output hold. A
    // test that needs another binary must call zerka() itself, as the one for writes that move
    // nothing does.
    zt::Outcome ask(const std::vector<std::string>& args, zt::Options options = {})
    {
        options.binary = ZERKA_QUERY_BINARY;
        options.program = "zerka-query";
        return zerka(args, options);
    }
    // Runs the cases one after another, a new process for each, and compares all three results
    // exactly. The checks are EXPECT, so one wrong case does not hide those after it.
    void expect_cases(const std::vector<query_case>& cases)
    {
        for (const query_case& c : cases) {
            // Brackets around the arguments keep an empty one, or one with spaces, visible in a
            // failure: count, an empty string and 1 show as [count][][1].
            std::string shown;
            for (const std::string& a : c.args)
                shown += "[" + a + "]";
            const zt::Outcome r = ask(c.args);
            EXPECT_EQ(r.out, c.out) << shown;
            // An empty `err` demands that standard error be empty. Otherwise exactly one line is
            // expected, with the program's name put before it and the newline after it.
            EXPECT_EQ(r.err, c.err.empty() ? "" : "zerka-query: " + c.err + "\n") << shown;
            EXPECT_EQ(r.status, c.status) << shown;
        }
    }
};

// Answers within the table, its last word included. Up to 1000000 there are 78498 primes, and
// 1000003, 1000033, 1000037 and 1000039 in the same word make 78502 up to 1000063.
TEST_F(Query, AnswersEachQuestionFromTheTable)
{
    // Ranges include both ends, and one that runs backwards is empty, not an error: `count 007
    // 0^0` asks from 7 to 1 and gives 0, and a backwards list prints nothing with status 0. next
    // and prev may answer with the number itself, as `prev 3` does. A listed tuplet is shown by
    // its first prime.
    expect_cases({
        {{"count", "2", "100"}, "25\n", "", 0},
        {{"count", "0", "1000000"}, "78498\n", "", 0},
        {{"count", "0", "1000063"}, "78502\n", "", 0},
        {{"count", "1e3", "1e6"}, "78330\n", "", 0},
        {{"count", "1e2", "2^7"}, "6\n", "", 0},
        {{"count", "100", "2"}, "0\n", "", 0},
        {{"count", "18446744073709551615", "0"}, "0\n", "", 0},
        {{"count", "007", "0^0"}, "0\n", "", 0},
        {{"nth", "1"}, "2\n", "", 0},
        {{"nth", "1000"}, "7919\n", "", 0},
        {{"nth", "78498"}, "999983\n", "", 0},
        {{"nth", "78502"}, "1000039\n", "", 0},
        {{"is-prime", "97", "91"}, "97: prime\n91: not prime\n", "", 0},
        {{"is-prime", "0", "1", "2", "3", "4", "999983", "1000039", "1000063"},
         "0: not prime\n1: not prime\n2: prime\n3: prime\n4: not prime\n999983: prime\n"
         "1000039: prime\n1000063: not prime\n",
         "",
         0},
        {{"is-prime", "1000039", "5", "1000037"},
         "1000039: prime\n5: prime\n1000037: prime\n",
         "",
         0},
        {{"next", "0"}, "2\n", "", 0},
        {{"next", "1^999"}, "2\n", "", 0},
        {{"next", "14"}, "17\n", "", 0},
        {{"next", "999984"}, "1000003\n", "", 0},
        {{"prev", "2"}, "2\n", "", 0},
        {{"prev", "3"}, "3\n", "", 0},
        {{"prev", "1000063"}, "1000039\n", "", 0},
        {{"primes", "100", "130"}, "101\n103\n107\n109\n113\n127\n", "", 0},
        {{"primes", "0", "10"}, "2\n3\n5\n7\n", "", 0},
        {{"primes", "999983", "1000063"}, "999983\n1000003\n1000033\n1000037\n1000039\n", "", 0},
        {{"primes", "24", "28"}, "", "", 0},
        {{"primes", "30", "20"}, "", "", 0},
        {{"tuplets", "2", "2", "1e6"}, "8169\n", "", 0},
        {{"tuplets", "1", "2", "100"}, "25\n", "", 0},
        {{"tuplets", "6", "2", "1e6"}, "5\n", "", 0},
        {{"tuplets", "4", "10", "5"}, "0\n", "", 0},
        {{"tuplets", "--list", "6", "2", "1e6"}, "7\n97\n16057\n19417\n43777\n", "", 0},
        {{"tuplets", "--list", "3", "2", "30"}, "5\n7\n11\n13\n17\n", "", 0},
        {{"tuplets", "--list", "1", "20", "30"}, "23\n29\n", "", 0},
        {{"tuplets", "--list", "2", "10", "5"}, "", "", 0},
        {{"twins", "2", "1e6"}, "8169\n", "", 0},
        {{"sextuplets", "2", "1e6"}, "5\n", "", 0},
        {{"sextuplets", "--list", "2", "1e6"}, "7\n97\n16057\n19417\n43777\n", "", 0},
        {{"triplets", "--list", "2", "30"}, "5\n7\n11\n13\n17\n", "", 0},
    });
}

// Each k-tuplet by its name, as `tuplets K`, counted and listed.
TEST_F(Query, NamesEachKOfTheTupletsAsUsersSayThem)
{
    const char* const names[] = {"twins", "triplets", "quadruplets", "quintuplets", "sextuplets"};
    // Starts at 2 because K = 1, the plain primes, has no name of its own among the tuplets.
    for (int k = 2; k <= 6; ++k) {
        // The list starts at K = 2, so the index is k - 2: twins are names[0] and sextuplets
        // names[4].
        const std::string name = names[k - 2];
        const std::string K = std::to_string(k);
        for (const auto& [low, high] : {std::pair{"2", "1e6"}, std::pair{"500000", "900000"}}) {
            // The form with a K is the reference for the form with a name. This shows only that
            // the two agree; the true counts, such as 8169 twins up to 10^6, are pinned in the
            // test above.
            const zt::Outcome counted = ask({"tuplets", K, low, high});
            const zt::Outcome listed = ask({"tuplets", "--list", K, low, high});
            ASSERT_EQ(counted.status, 0);
            EXPECT_EQ(ask({name, low, high}).out, counted.out) << name;
            EXPECT_EQ(ask({name, "--list", low, high}).out, listed.out) << name;
        }
    }
    // --list is not counted among the arguments, so `quadruplets --list 1` still lacks its MAX. A
    // name has its K built in, and its messages ask for MIN and MAX only.
    expect_cases({
        {{"twins"}, "", "twins needs MIN and MAX", 1},
        {{"quadruplets", "--list", "1"}, "", "quadruplets needs MIN and MAX", 1},
        {{"sextuplets", "1", "2", "3"},
         "",
         "'3' is one argument too many: sextuplets takes MIN and MAX",
         1},
        {{"twins", "2", "x"}, "", refused_number("x", "'x' is no digit"), 1},
    });
}

TEST_F(Query, RefusesEveryMalformedNumberBeforeOpeningAnyFile)
{
    // Each form refused where any number stands, with a table that is not
    // there: the refusal comes first, and says what is wrong.
    const std::pair<std::string, std::string> refused[] = {
        {"0x10", "'x' is no digit"},
        {"-1", "it is negative"},
        {"1x", "'x' is no digit"},
        {"", "it is empty"},
        {"18446744073709551616", TOO_LARGE},
        {"99999999999999999999", TOO_LARGE},
        {"2^64", TOO_LARGE},
        {"65536^4", TOO_LARGE},
        {"1e20", TOO_LARGE},
        {"1.9e19", TOO_LARGE},
        {"184467440737095516155e-1", "it is no whole number"},
        {"184467440737095516160e-1", TOO_LARGE},
        {"1e", "no digits after 'e'"},
        {"1E", "no digits after 'E'"},
        {"e5", "'e' is no digit"},
        {"^2", "'^' is no digit"},
        {"2^", "no digits after '^'"},
        {"2^^2", "no digits after '^'"},
        {"+5", "'+' is no digit"},
        {" 5", "' ' is no digit"},
        {"5 ", "' ' is no digit"},
        {"1e5e2", "'e' is no digit"},
        {"1e-3", "it is no whole number"},
        {"4.15e1", "it is no whole number"},
        {"1.5", "it is no whole number"},
        {"1.", "no digits after '.'"},
        {".5", "'.' is no digit"},
        {"1,000", "',' is no digit"},
        {"2.5^2", "'^' is no digit"},
        {"1e2^2", "'^' is no digit"},
        {std::string(70, '7'), "it has more than 64 significant digits"},
    };
    // Some spellings sit right at the limit. 184467440737095516155e-1 is 18446744073709551615.5
    // and is refused as no whole number, while 184467440737095516160e-1 is exactly 2^64 and is too
    // large. 65536^4 is 2^64 too. A power takes plain digits on both sides, so 2.5^2 and 1e2^2 are
    // refused at the '^'.
    for (const auto& [text, why] : refused) {
        const std::string refusal = refused_number(text, why);
        // The bad number stands first, last, alone and after a good one. In `is-prime 5 TEXT`
        // standard output must stay empty, so the arguments are all read before the first answer
        // is printed; answering as they are read would print the line for 5.
        expect_cases({
            {{"-t", "missing.o8", "count", text, "1"}, "", refusal, 1},
            {{"-t", "missing.o8", "count", "1", text}, "", refusal, 1},
            {{"-t", "missing.o8", "nth", text}, "", refusal, 1},
            {{"-t", "missing.o8", "is-prime", "5", text}, "", refusal, 1},
            {{"-t", "missing.o8", "next", text}, "", refusal, 1},
            {{"-t", "missing.o8", "tuplets", "2", text, "9"}, "", refusal, 1},
            {{"--sieve", text, "count", "1", "2"}, "", refusal, 1},
        });
    }
    // Every spelling of a number, up to the largest of each form.
    const std::pair<std::string, std::string> numbers[] = {
        {"18446744073709551615", "18446744073709551615"},
        {"18446744073709551615e0", "18446744073709551615"},
        {"18446744073709551615^1", "18446744073709551615"},
        {"1.8446744073709551615e19", "18446744073709551615"},
        {"1844674407370955161.5E1", "18446744073709551615"},
        {"0e99999999999999999999", "0"},
        {"0.000e-7", "0"},
        {"2^63", "9223372036854775808"},
        {"4.1e9", "4100000000"},
        {"4.1E+9", "4100000000"},
        {"1.5e3", "1500"},
        {"250e-1", "25"},
        {"1.0", "1"},
        {"0^0", "1"},
        {"1^99999999999999999999", "1"},
        {"0000000000000000000000000000000007", "7"},
        {"99999999999^0", "1"},
    };
    // is-prime prints the number it understood in plain digits before the colon, so the text up to
    // there shows how a spelling was read: 4.1E+9 gives 4100000000. Whether it is prime is not
    // checked here. An exponent far beyond 64 bits is accepted when the value stays small, as in
    // 0e99999999999999999999, which is 0.
    for (const auto& [text, value] : numbers) {
        const zt::Outcome r = ask({"is-prime", text});
        EXPECT_EQ(r.out.substr(0, r.out.find(':')), value) << text;
        EXPECT_EQ(r.status, 0) << text;
    }
    // MAX takes the same spellings as other numbers. 4.100000001e9 is 4100000001, one above the
    // largest table, and the refusal repeats it as typed, not as the value it was read as.
    expect_cases({
        {{"--sieve", "4.1e3", "count", "0", "4.1e3"}, "565\n", "", 0},
        {{"--sieve", "4.100000001e9", "count", "1", "2"},
         "",
         "--sieve 4.100000001e9: MAX must be 2 to 4100000000",
         1},
    });
}

TEST_F(Query, RefusesEveryMalformedCommandLineWithStatus1)
{
    // Some cases fix which complaint wins. In `tuplets --list 7 x 2` both K and MIN are bad, and K
    // is reported. Options for the table count only before the question, so a later -t is one
    // argument too many. --list counts only right after the question: placed after K it is read as
    // MIN and refused as a number. --help and --version refuse any argument after them.
    expect_cases({
        {{}, "", USAGE, 1},
        {{"-t", "primtab.o8"}, "", USAGE, 1},
        {{"--sieve", "100"}, "", USAGE, 1},
        {{"-x", "count", "1", "2"}, "", "'-x' is no option; " + USAGE, 1},
        {{"--list", "2", "1", "2"}, "", "'--list' is no option; " + USAGE, 1},
        {{"-t"}, "", "-t needs FILE", 1},
        {{"--sieve"}, "", "--sieve needs MAX", 1},
        {{"-t", "a.o8", "-t", "b.o8", "count", "1", "2"},
         "",
         "one table only: -t FILE or --sieve MAX, once",
         1},
        {{"-t", "a.o8", "--sieve", "100", "count", "1", "2"},
         "",
         "one table only: -t FILE or --sieve MAX, once",
         1},
        {{"--sieve", "1", "count", "1", "2"}, "", "--sieve 1: MAX must be 2 to 4100000000", 1},
        {{"--sieve", "4100000001", "count", "1", "2"},
         "",
         "--sieve 4100000001: MAX must be 2 to 4100000000",
         1},
        {{"frobnicate", "1"}, "", no_question("frobnicate"), 1},
        {{"Count", "1", "2"}, "", no_question("Count"), 1},
        {{"count"}, "", "count needs MIN and MAX", 1},
        {{"count", "1"}, "", "count needs MIN and MAX", 1},
        {{"count", "1", "2", "3"}, "", "'3' is one argument too many: count takes MIN and MAX", 1},
        {{"primes", "1"}, "", "primes needs MIN and MAX", 1},
        {{"primes", "1", "2", "-t", "x"},
         "",
         "'-t' is one argument too many: primes takes MIN and MAX",
         1},
        {{"nth"}, "", "nth needs N", 1},
        {{"nth", "1", "2"}, "", "'2' is one argument too many: nth takes N", 1},
        {{"nth", "0"}, "", "nth 0: N counts from 1, the first prime", 1},
        {{"nth", "0e7"}, "", "nth 0e7: N counts from 1, the first prime", 1},
        {{"next"}, "", "next needs N", 1},
        {{"prev", "1", "2"}, "", "'2' is one argument too many: prev takes N", 1},
        {{"is-prime"}, "", "is-prime needs N, or more", 1},
        {{"tuplets", "2", "1"}, "", "tuplets needs K, MIN and MAX", 1},
        {{"tuplets", "--list"}, "", "tuplets needs K, MIN and MAX", 1},
        {{"tuplets", "2", "1", "2", "3"},
         "",
         "'3' is one argument too many: tuplets takes K, MIN and MAX",
         1},
        {{"tuplets", "0", "1", "2"},
         "",
         "tuplets 0: K must be 1 to 6 (1 primes, 2 twins ... 6 sextuplets)",
         1},
        {{"tuplets", "7", "1", "2"},
         "",
         "tuplets 7: K must be 1 to 6 (1 primes, 2 twins ... 6 sextuplets)",
         1},
        {{"tuplets", "--list", "7", "x", "2"},
         "",
         "tuplets 7: K must be 1 to 6 (1 primes, 2 twins ... 6 sextuplets)",
         1},
        {{"tuplets", "2", "--list", "1"}, "", refused_number("--list", "'-' is no digit"), 1},
        {{"--help", "x"}, "", "'x' is one argument too many: --help takes none", 1},
        {{"--version", "extra"}, "", "'extra' is one argument too many: --version takes none", 1},
        {{"-t", "a.o8", "--help", "count", "1", "2"},
         "",
         "'count' is one argument too many: --help takes none",
         1},
    });
}

// Numbers past the table are answered as with no table, and a range that
// crosses its end is answered on both sides; what has no answer below
// 2^64 is status 2 and says why.
TEST_F(Query, AnswersPastTheTableAsWithoutOne)
{
    // The sides of the table's end have to join without a gap or an overlap. Up to 2000000 there
    // are 148933 primes, 78502 of them in the table and 70431 past it. `prev 1000080` starts past
    // the table and finds 1000039 inside it, `next 1000040` goes the other way, and `nth 78503` is
    // the first prime beyond. 2^64 itself is a refused number with status 1, whereas a valid
    // number without an answer gives status 2.
    expect_cases({
        {{"is-prime", "1000064", "1000081", "97"},
         "1000064: not prime\n1000081: prime\n97: prime\n",
         "",
         0},
        {{"count", "2", "2000000"}, "148933\n", "", 0},
        {{"count", "2000000", "3000000"}, "67883\n", "", 0},
        {{"primes", "999990", "1000100"},
         "1000003\n1000033\n1000037\n1000039\n1000081\n1000099\n",
         "",
         0},
        {{"tuplets", "--list", "2", "1000000", "1000100"}, "1000037\n", "", 0},
        {{"twins", "1000030", "1000100"}, "1\n", "", 0},
        {{"next", "1000040"}, "1000081\n", "", 0},
        {{"next", "1000064"}, "1000081\n", "", 0},
        {{"prev", "1000080"}, "1000039\n", "", 0},
        {{"prev", "4e9"}, "3999999979\n", "", 0},
        {{"nth", "78503"}, "1000081\n", "", 0},
        {{"nth", "1e8"}, "2038074743\n", "", 0},
        {{"prev", "1"}, "", "no prime at or below 1", 2},
        {{"prev", "0"}, "", "no prime at or below 0", 2},
        {{"next", "18446744073709551557"}, "18446744073709551557\n", "", 0},
        {{"next", "18446744073709551558"},
         "",
         "no prime from 18446744073709551558 up to 2^64 - 1: the last is 18446744073709551557",
         2},
        {{"nth", "425656284035217744"},
         "",
         "there are 425656284035217743 primes below 2^64, not 425656284035217744",
         2},
        {{"primes", "18446744073709551500", "2^64"}, "", refused_number("2^64", TOO_LARGE), 1},
        {{"primes", "18446744073709551500", "18446744073709551615"},
         "18446744073709551521\n18446744073709551533\n18446744073709551557\n",
         "",
         0},
    });
}

// With no -t and no primtab.o8 in the folder, every question is answered
// without a table: the same answers as with one, within it and past it.
TEST_F(Query, AnswersEveryQuestionWithoutATableInAnEmptyFolder)
{
    // The new folder stays empty, so a run inside it finds no primtab.o8. If it could not be made
    // the comparisons would mean nothing, hence ASSERT.
    ASSERT_EQ(mkdir(path("empty").c_str(), 0700), 0);
    zt::Options in_empty;
    // Only the runs given these options change folder. A plain ask() still finds the table that
    // SetUp saved.
    in_empty.cwd = path("empty");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"count", "2", "1e6"},
             {"count", "999000", "1001000"},
             {"nth", "78498"},
             {"nth", "1"},
             {"is-prime", "0", "1", "2", "999983", "1000063", "4294967291"},
             {"next", "999984"},
             {"prev", "1000063"},
             {"primes", "2", "1e5"},
             {"primes", "999000", "1001000"},
             {"tuplets", "6", "2", "1e6"},
             {"quadruplets", "--list", "2", "1e6"},
             {"twins", "--list", "999000", "1001000"},
             {"prev", "1"},
         }) {
        // The same arguments run twice, and the run with the table is the reference. `prev 1` is
        // among them so that the message and status of a question without an answer are compared
        // too.
        const zt::Outcome with_table = ask(args);
        const zt::Outcome without = ask(args, in_empty);
        // Compared inside EXPECT_TRUE, so that a mismatch prints the arguments and not two lists
        // of thousands of lines.
        EXPECT_TRUE(without.out == with_table.out) << args[0] << " " << args[1];
        EXPECT_EQ(without.err, with_table.err) << args[0];
        EXPECT_EQ(without.status, with_table.status) << args[0];
    }
    // A known count, checked by value because the comparisons above would pass if both ways were
    // wrong alike.
    const zt::Outcome r = ask({"count", "2", "1e9"}, in_empty);
    EXPECT_EQ(r.out, "50847534\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(Query, AnswersFromATableSievedInMemory)
{
    // A table sieved to MAX also ends with a whole word. MAX 1000 falls in word 15, which covers
    // 960 to 1023, so 1009 to 1021 are listed from the table; MAX 2 makes a single word, and 63 is
    // its last number. The later cases ask past the table, the last of them near 10^12, beyond
    // what 32 bits hold.
    expect_cases({
        {{"--sieve", "1e9", "count", "2", "1e9"}, "50847534\n", "", 0},
        {{"--sieve", "2e7", "nth", "1e6"}, "15485863\n", "", 0},
        {{"--sieve", "1000", "primes", "990", "1023"}, "991\n997\n1009\n1013\n1019\n1021\n", "", 0},
        {{"--sieve", "2", "is-prime", "2", "63"}, "2: prime\n63: not prime\n", "", 0},
        {{"--sieve", "1e6", "tuplets", "--list", "6", "2", "1e6"},
         "7\n97\n16057\n19417\n43777\n",
         "",
         0},
        {{"--sieve", "1e6", "prev", "1"}, "", "no prime at or below 1", 2},
        {{"--sieve", "1e6", "count", "2", "2e6"}, "148933\n", "", 0},
        {{"--sieve", "1e6", "next", "1000040"}, "1000081\n", "", 0},
        {{"--sieve", "1e6", "nth", "78503"}, "1000081\n", "", 0},
        {{"--sieve", "1e3", "primes", "1e12", "1000000000100"},
         "1000000000039\n1000000000061\n1000000000063\n1000000000091\n",
         "",
         0},
    });
}

TEST_F(Query, PrintsItsHelpAndVersion)
{
    const zt::Outcome help = ask({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // rfind with position 0 can match only at the very start, so this asks whether the text begins
    // with the usage line.
    EXPECT_EQ(
        help.out.rfind("Usage: zerka-query [-t FILE | --sieve MAX] QUESTION ARGUMENT...\n", 0), 0u);
    // Checks only that these parts are somewhere in the help, so the text around them may be
    // reworded freely.
    for (const char* word :
         {"count MIN MAX", "nth N", "is-prime N...", "next N", "prev N", "primes MIN MAX",
          "tuplets [--list] K MIN MAX", "-t FILE", "--sieve MAX", "Exit status"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    // --version after `-t missing.o8` still succeeds, so the table named is not opened for it.
    expect_cases({
        {{"--version"}, std::string("zerka-query ") + ZERKA_VERSION + "\n", "", 0},
        {{"-t", "missing.o8", "--version"},
         std::string("zerka-query ") + ZERKA_VERSION + "\n",
         "",
         0},
    });
}

// A failed write is one line and status 2; a reader that leaves ends the
// run as it ends any filter, by SIGPIPE.
TEST_F(Query, ReportsAFailedOutputAndLeavesQuietlyWithItsReader)
{
    // The same long list is written to several kinds of output. With SIGPIPE at its default the
    // broken pipe kills the run silently; with it ignored the write fails instead and is reported
    // with status 2. `primes 24 28` has nothing to print, so even a closed output goes unnoticed
    // and the status is 0.
    const struct {
        zt::Stdout kind;
        bool sigpipe_ignored;
        std::vector<std::string> args;
        // The whole text of standard error, program name and newline included, unlike the `err` of
        // a query_case.
        std::string err;
        int status;
    } cases[] = {
        {zt::Stdout::dev_full,
         false,
         {"count", "2", "100"},
         "zerka-query: cannot write standard output: No space left on device\n",
         2},
        {zt::Stdout::dev_full,
         false,
         {"primes", "2", "1000000"},
         "zerka-query: cannot write standard output: No space left on device\n",
         2},
        {zt::Stdout::closed,
         false,
         {"nth", "5"},
         "zerka-query: cannot write standard output: Bad file descriptor\n",
         2},
        {zt::Stdout::closed, false, {"primes", "24", "28"}, "", 0},
        {zt::Stdout::broken_pipe, false, {"primes", "2", "1000000"}, "", 128 + SIGPIPE},
        {zt::Stdout::broken_pipe,
         true,
         {"primes", "2", "1000000"},
         "zerka-query: cannot write standard output: Broken pipe\n",
         2},
        {zt::Stdout::broken_pipe,
         true,
         {"is-prime", "7"},
         "zerka-query: cannot write standard output: Broken pipe\n",
         2},
    };
    for (const auto& c : cases) {
        zt::Options options;
        options.stdout_kind = c.kind;
        options.sigpipe_ignored = c.sigpipe_ignored;
        // What was written is not compared, only the message and the status.
        const zt::Outcome r = ask(c.args, options);
        EXPECT_EQ(r.err, c.err) << c.args[0];
        EXPECT_EQ(r.status, c.status) << c.args[0];
    }
    zt::Options head;
    // The reader goes away as soon as it has seen one full line.
    head.leave_output_when = [](const std::string& out) { return out.find('\n') != out.npos; };
    // The list has over twenty million lines, far more than a pipe holds, so the run is still
    // writing when its reader leaves. A short answer could be finished by then and end with status
    // 0.
    const zt::Outcome r = ask({"--sieve", "4e8", "primes", "2", "4e8"}, head);
    // The reader left at the first newline, yet 3 must be there as well: the text arrives in
    // blocks, not a line at a time.
    EXPECT_EQ(r.out.rfind("2\n3\n", 0), 0u);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 128 + SIGPIPE);
}

// Under a stack of 40 KiB for every thread (`ulimit -s 40`), every
// question answers as it does with room, into a file (a worker a CPU) and
// into a pipe (one).
TEST_F(Query, AnswersEveryQuestionOnASmallStack)
{
    zt::Options small;
    // In bytes: 40 << 10 is 40960.
    small.stack_limit = 40 << 10;
    // Copied before the file is set, so `small` keeps writing into a pipe and the two differ in
    // nothing but the output.
    zt::Options small_into_file = small;
    small_into_file.stdout_file = path("out.txt");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"count", "2", "1e6"},
             {"nth", "78498"},
             {"is-prime", "999983", "1000001"},
             {"next", "999984"},
             {"prev", "1000000"},
             {"primes", "2", "1e6"},
             {"twins", "--list", "2", "1e6"},
             {"--sieve", "2e7", "primes", "1e7", "2e7"},
         }) {
        // The reference, run without the limit. If it fails there is nothing to compare with, so
        // the test stops here.
        const zt::Outcome roomy = ask(args);
        ASSERT_EQ(roomy.status, 0) << args[0];
        const zt::Outcome piped = ask(args, small);
        EXPECT_EQ(piped.status, 0) << args[0];
        EXPECT_TRUE(piped.out == roomy.out) << args[0];
        // Into a file the text is not in the outcome but in out.txt, which is read back
        // afterwards. The runs share that one file, so it has to be read before the next one
        // starts.
        EXPECT_EQ(ask(args, small_into_file).status, 0) << args[0];
        EXPECT_TRUE(zt::read_file(path("out.txt")) == roomy.out) << args[0];
    }
}

// Under a file-size limit, with SIGXFSZ as a shell leaves it, and into a
// device whose writes move nothing: the one line and status 2 (never the
// signal, never a loop), the bytes within the limit written.
TEST_F(Query, ReportsAFileTooLargeAndAWriteThatMovesNothing)
{
    // The library reads the same file in this process, which gives the expected text without
    // running the tool.
    const zerka::table table(path("primtab.o8"));
    std::string primes;
    for (const std::uint32_t p : table.primes(2, 1000000))
        primes += std::to_string(p) + "\n";
    const struct {
        std::vector<std::string> args;
        std::string out;
        // In bytes, and below the length of the answer in every case, so that the write must fail:
        // the count is 3 bytes long and the list of primes 538,468.
        long limit;
    } cases[] = {
        // No limit of 0: ThreadSanitizer's runtime writes a file of its own
        // before the run starts.
        {{"count", "2", "100"}, "25\n", 1},
        {{"primes", "2", "1e6"}, primes, 1},
        {{"primes", "2", "1e6"}, primes, 1000},
        {{"primes", "2", "1e6"}, primes, 100000},
    };
    for (const auto& c : cases) {
        zt::Options limited;
        limited.stdout_file = path("out.txt");
        limited.file_size_limit = c.limit;
        // SIGXFSZ at its default action would kill a process that writes past the limit. The run
        // has to deal with the signal itself to reach the error line.
        limited.ignore_sigxfsz = false;
        const zt::Outcome r = ask(c.args, limited);
        EXPECT_EQ(r.err, "zerka-query: cannot write standard output: File too large\n") << c.limit;
        EXPECT_EQ(r.status, 2) << c.limit;
        // The write that meets the limit still fills the file up to it. With a limit of 1 the
        // answer 25 leaves just the character 2.
        EXPECT_TRUE(zt::read_file(path("out.txt")) == c.out.substr(0, c.limit)) << c.limit;
    }
    zt::Options nothing_moves;
    // This binary is run through zerka(), since ask() would put the ordinary one back in its
    // place.
    nothing_moves.binary = ZERKA_QUERY_ZERO_WRITES_BINARY;
    nothing_moves.program = "zerka-query";
    // Retrying a write that moves nothing would go on for ever. The deadline turns such a loop
    // into a failed test.
    nothing_moves.deadline_seconds = 60;
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"count", "2", "100"}, {"primes", "2", "1e6"}}) {
        const zt::Outcome r = zerka(args, nothing_moves);
        // A write of zero bytes sets no error, so the tool has to choose the reason itself, and it
        // is this one.
        EXPECT_EQ(r.err, "zerka-query: cannot write standard output: No space left on device\n")
            << args[0];
        EXPECT_EQ(r.status, 2) << args[0];
    }
}

// A pipe as standard output is enlarged for a long answer to the largest
// the system allows anyone, and one already larger is left as it is.
TEST_F(Query, EnlargesAPipeAndNeverShrinksOne)
{
    // The largest capacity that Linux grants a pipe of an unprivileged process.
    std::ifstream max_size("/proc/sys/fs/pipe-max-size");
    int largest = 0;
    max_size >> largest;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const int larger = 4 * largest;
    // F_SETPIPE_SZ returns the capacity really set, or -1 when it is refused, so one comparison
    // covers both. This pipe only finds out what this process may do, and is closed at once.
    const bool can_be_larger = fcntl(ends[1], F_SETPIPE_SZ, larger) >= larger;
    close(ends[0]);
    close(ends[1]);
    const zt::Outcome enlarged = ask({"primes", "2", "1e6"});
    EXPECT_EQ(enlarged.status, 0);
    // Under an emulator the size of the pipe is not checked, only that the run succeeds.
    if (std::string(ZERKA_EMULATOR).empty()) {
        EXPECT_EQ(enlarged.stdout_pipe_bytes, largest);
    }
    // Skips only what follows. The enlargement above has been checked by then, although the test
    // is reported as skipped.
    if (!can_be_larger)
        GTEST_SKIP() << "only a privileged process makes a pipe larger than " << largest;
    zt::Options large;
    large.stdout_pipe_bytes = larger;
    const zt::Outcome kept = ask({"primes", "2", "1e6"}, large);
    EXPECT_EQ(kept.status, 0);
    // Shrinking would show as a value below `larger`, which is four times the size the tool asks
    // for by itself.
    EXPECT_EQ(kept.stdout_pipe_bytes, larger);
}

// A long answer into a file and into a pipe: the walk in parts over the
// CPUs and on one, the same bytes as the library's walk.
TEST_F(Query, ListsALongRangeAlikeIntoAFileAndAPipe)
{
    // The library's own walk, in this process, is the reference for the lists the tool prints.
    const zerka::table table(path("primtab.o8"));
    std::string expected;
    for (const std::uint32_t p : table.primes(3, 1000000))
        expected += std::to_string(p) + "\n";
    std::string twins;
    for (const std::uint32_t p : table.tuplets(2, 3, 1000000))
        twins += std::to_string(p) + "\n";
    zt::Options to_file;
    to_file.stdout_file = path("out.txt");
    for (int cpus : {1, 2, 0}) {
        // The number of CPUs changes how the walk is divided, and the file must come out byte for
        // byte the same, with the parts in their order.
        to_file.cpus = cpus;
        EXPECT_EQ(ask({"primes", "3", "1000000"}, to_file).status, 0);
        EXPECT_TRUE(zt::read_file(path("out.txt")) == expected) << cpus << " CPUs";
        EXPECT_EQ(ask({"tuplets", "--list", "2", "3", "1000000"}, to_file).status, 0);
        EXPECT_TRUE(zt::read_file(path("out.txt")) == twins) << cpus << " CPUs";
    }
    const zt::Outcome piped = ask({"primes", "3", "1000000"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_TRUE(piped.out == expected);

    // A table of all ones after word 0: every odd number's line, a part's
    // text many times what a part of the primes makes.
    std::vector<std::uint32_t> ones(3 * 16384 + 100, 0xFFFFFFFFu);
    // Word 0 keeps its true value while the others claim that all their odd numbers are prime. The
    // tool has to list the bits as it finds them, composites included.
    ones[0] = SIGNATURE;
    // 2 has no bit in the table, so its line is put in by hand.
    std::string all = "2\n";
    // Follows the bits as the tool must. Below 64 the signature decides: 9 is bit 4, which is
    // clear, so it gets no line. From 65 on each odd number gets one. The table has 49252 words,
    // so the loop stops below 3152128.
    for (std::uint32_t n = 1; n < 64 * ones.size(); n += 2)
        if (n >= 64 || ((SIGNATURE >> (n / 2)) & 1) != 0)
            all += std::to_string(n) + "\n";
    zt::write_file(path("ones.o8"), zt::words_to_bytes(ones));
    // The last number of the last word, 3152127, so the question covers the whole table and
    // nothing past it.
    const std::string top = std::to_string(64 * ones.size() - 1);
    for (int cpus : {1, 3, 0}) {
        to_file.cpus = cpus;
        EXPECT_EQ(ask({"-t", "ones.o8", "primes", "0", top}, to_file).status, 0);
        EXPECT_TRUE(zt::read_file(path("out.txt")) == all) << cpus << " CPUs";
    }
    const zt::Outcome ones_piped = ask({"-t", "ones.o8", "primes", "0", top});
    EXPECT_EQ(ones_piped.status, 0);
    EXPECT_TRUE(ones_piped.out == all);
}

// A question reads the table's first word and the words it needs, no
// more: on a file of the largest table's size that holds nothing but word
// 0 and the true words about 4,000,000,007 (all else holes), and on a
// table whose words past those that nth needs are garbage.
TEST_F(Query, ReadsOnlyTheWordsItsQuestionNeeds)
{
    const std::uint32_t low = 4000000007u - 64000;
    const std::uint32_t high = 4000000007u + 64000;
    // Rounded outward to whole words, from 3999936000 to 4000064063, so the list covers exactly
    // the numbers whose words are put into the file.
    const std::vector<std::uint32_t> primes = zt::primes_between(low & ~63u, high | 63);
    // The size is 64062501 words, or 256250004 bytes, and only words 62499000 to 62501000 are
    // written. A hole reads as zeros, which means no primes, so an answer taken from elsewhere in
    // the file would be wrong as well as costly.
    ASSERT_TRUE(zt::write_sparse_table(path("sparse.o8"),
                                       4 * ((std::uint64_t{4100000000u} >> 6) + 1), low / 64,
                                       zt::table_words_between(low / 64, high / 64)));
    // Counts with both ends included, as the tool does. It is right only for ranges inside the
    // words written above.
    const auto count_of = [&](std::uint32_t a, std::uint32_t b) {
        return std::to_string(std::count_if(primes.begin(), primes.end(),
                                            [&](std::uint32_t p) { return p >= a && p <= b; }));
    };
    // The largest prime strictly below n, from the sorted list. The question prev also accepts n
    // itself, but the one n used here is even, so the two agree.
    const auto before = [&](std::uint32_t n) {
        return std::to_string(*(std::lower_bound(primes.begin(), primes.end(), n) - 1));
    };
    std::string listed;
    for (const std::uint32_t p : primes)
        if (p >= 3999999000u && p <= 4000001000u)
            listed += std::to_string(p) + "\n";
    const struct {
        std::vector<std::string> args;
        std::string out;
        // For example, 3999990000 to 4000010000 touches words 62499843 to 62500156. These are 314
        // words of 4 bytes, and word 0 adds 4 more.
        long long most_bytes;  // of the file: word 0 and the range's
    } cases[] = {
        {{"is-prime", "4000000007", "4000000011"}, "4000000007: prime\n4000000011: not prime\n", 8},
        {{"next", "4000000000"}, "4000000007\n", 4 + 4 * 7},
        {{"prev", "4000000006"}, before(4000000006u) + "\n", 4 + 4 * 7},
        {{"count", "3999990000", "4000010000"},
         count_of(3999990000u, 4000010000u) + "\n",
         4 + 4 * 314},
        {{"primes", "3999999000", "4000001000"}, listed, 4 + 4 * 33},
        {{"tuplets", "1", "3999999000", "4000001000"},
         count_of(3999999000u, 4000001000u) + "\n",
         4 + 4 * 33},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"-t", "sparse.o8"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // A running total, so it is read before and after and only the difference counts. A
        // negative value means there is no total to compare, and the check is left out.
        const long long start = zt::bytes_read_so_far();
        const zt::Outcome r = ask(args);
        const long long read = zt::bytes_read_so_far() - start;
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
        // The run's own reads beside the table's: the loader's, the
        // runner's of the pipes, a sanitizer's of /proc; a whole read of
        // the file would be 256 MB.
        if (start >= 0) {
            // The allowance of 1 MiB for other reads is large beside the words needed but small
            // beside the 256 MB file, so reading the whole file fails the check.
            EXPECT_LE(read, c.most_bytes + (1 << 20)) << c.args[0];
        }
    }

    // nth: the words up to a bound of its answer, and none of the garbage
    // past them.
    zerka::table::sieve(20000000).save(path("t.o8"));
    std::string bytes = zt::read_file(path("t.o8"));
    // 1300000 / 64 rounds down to 20312, so 20313 words or 81252 bytes are kept, and the true part
    // reaches to 1300031, just past the answer.
    const std::size_t kept =
        std::size_t{4} * (1300000 / 64 + 1);  // the 100,000th prime is 1,299,709
    // From there on every odd number looks prime, so an answer that drew on those words would come
    // out wrong.
    std::fill(bytes.begin() + static_cast<long>(kept), bytes.end(), '\xFF');
    zt::write_file(path("t.o8"), bytes);
    const long long nth_start = zt::bytes_read_so_far();
    const zt::Outcome nth = ask({"-t", "t.o8", "nth", "100000"});
    EXPECT_EQ(nth.out, "1299709\n");
    if (nth_start >= 0) {
        EXPECT_LE(zt::bytes_read_so_far() - nth_start, static_cast<long long>(kept) + (1 << 20));
        // Checks the test itself. The bound above is 1129828 bytes and the file 1250004, so a read
        // of the whole file could not pass. A smaller table would make that check empty.
        EXPECT_LT(static_cast<long long>(kept) + (1 << 20), static_cast<long long>(bytes.size()));
    }
    // count on a range of a table whose other words are garbage.
    const zt::Outcome counted = ask({"-t", "t.o8", "count", "1000000", "1299709"});
    EXPECT_EQ(counted.out, "21502\n");  // pi(1299709) - pi(999999) = 100000 - 78498
}

// The largest table, made by the tool: its known counts (primesieve's),
// its last primes, and a range near its end as the tool lists it.
class QueryLimit : public Query {};

TEST_F(QueryLimit, KnowsTheLargestTable)
{
    // Replaces the table of 10^6 from SetUp under the same name, so the questions below find this
    // one without -t.
    ASSERT_EQ(zerka({"4100000000", "primtab.o8"}).status, 0);
    // The last word starts at 4100000000 exactly and ends at 4100000063. It holds two primes,
    // 4100000027 and 4100000029, which lift the count from 194481069 to 194481071. 4100000083 is
    // the first prime past the table, so it is both the next one from 4100000030 and number
    // 194481072.
    expect_cases({
        {{"count", "2", "4100000000"}, "194481069\n", "", 0},
        {{"count", "0", "4100000063"}, "194481071\n", "", 0},
        {{"count", "0", "4e9"}, "189961812\n", "", 0},
        {{"count", "2", "999999999"}, "50847534\n", "", 0},
        {{"tuplets", "2", "2", "4100000000"}, "12214163\n", "", 0},
        {{"tuplets", "6", "2", "4100000000"}, "846\n", "", 0},
        {{"nth", "194481071"}, "4100000029\n", "", 0},
        {{"nth", "1e6"}, "15485863\n", "", 0},
        {{"is-prime", "4000000007", "4100000029", "4100000063"},
         "4000000007: prime\n4100000029: prime\n4100000063: not prime\n",
         "",
         0},
        {{"next", "4100000000"}, "4100000027\n", "", 0},
        {{"prev", "4100000063"}, "4100000029\n", "", 0},
        {{"prev", "3842611108"}, "3842610773\n", "", 0},  // across the largest gap, 336
        {{"next", "3842610774"}, "3842611109\n", "", 0},
        {{"next", "4100000030"}, "4100000083\n", "", 0},
        {{"nth", "194481072"}, "4100000083\n", "", 0},
        {{"is-prime", "4100000064", "4100000083"},
         "4100000064: not prime\n4100000083: prime\n",
         "",
         0},
        {{"count", "4e9", "4.2e9"}, "9034291\n", "", 0},
    });
    const zt::Outcome listed = zerka({"-p", "4000000000", "4100000000", "primtab.o8"});
    ASSERT_EQ(listed.status, 0);
    const std::string header = "prime numbers from 4000000000 to 4100000000\n";
    // Whatever the tool prints before the list is skipped by searching for the list's header.
    const std::size_t start = listed.out.find(header);
    ASSERT_NE(start, std::string::npos);
    // Keeps the bare lines of numbers: the 4 taken off at the end are the closing line `end` and
    // its newline.
    const std::string lines =
        listed.out.substr(start + header.size(), listed.out.size() - start - header.size() - 4);
    zt::Options to_file;
    to_file.stdout_file = path("out.txt");
    // Asked once into a file and once into a pipe, as the two are written by different numbers of
    // workers.
    EXPECT_EQ(ask({"primes", "4000000000", "4100000000"}, to_file).status, 0);
    EXPECT_TRUE(zt::read_file(path("out.txt")) == lines);
    EXPECT_TRUE(ask({"primes", "4000000000", "4100000000"}).out == lines);
}

}  // namespace
