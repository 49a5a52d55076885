// SPDX-License-Identifier: BSD-2-Clause
// The command-line grammar: the column count and bound readings, and every
// rejection with its exact bytes and status.
#include "cli/command_line.hpp"
#include "lib/zerka.h"
#include "support/command_line_cases.hpp"
#include "support/harness.hpp"
#include "support/oracles.hpp"

#include <string_view>

using namespace zerka::internal;

namespace {

// The tool's bound and its table file when none is named are those that the
// library's header gives its programs.
static_assert(LIMIT == ZERKA_LIMIT && std::string_view(DEFAULT_TABLE_FILE) == ZERKA_DEFAULT_TABLE,
              "the tool and the library's header disagree");

using zt::banner;
using zt::usage_text;

TEST(ColumnCount, ReadsLikeASignedDecimalThatWraps)
{
    for (const zt::column_count_case& c : zt::COLUMN_COUNT_CASES)
        EXPECT_EQ(parse_cols(c.text), c.cols) << "text \"" << c.text << "\"";
}

TEST(BoundReading, AcceptsLeadingDigitsInRangeAndIgnoresTheRest)
{
    // A bound of 0 in a case marks a text that read_bound must refuse: it has to return false, and
    // the value it leaves is not checked. parse_bound is asked only about the texts that are
    // accepted, and must give the same number.
    for (const zt::bound_case& c : zt::BOUND_CASES) {
        std::uint32_t value = 0;
        EXPECT_EQ(read_bound(c.text, value), c.bound != 0) << "text \"" << c.text << "\"";
        if (c.bound != 0) {
            EXPECT_EQ(value, c.bound) << "text \"" << c.text << "\"";
            EXPECT_EQ(parse_bound("zerka", c.text), c.bound) << "text \"" << c.text << "\"";
        }
    }
}

// The cases of one test share a scratch folder, so a single look for primtab.o8 after the loop
// covers every run before it.
class Rejection : public zt::ScratchDir {};

TEST_F(Rejection, EveryMalformedCommandLinePrintsTheUsageWithStatus1)
{
    // Two forms of rejection: no argument, or five and more, gets the usage text alone; one to
    // four arguments with a wrong value or order get the banner first. The numbers include
    // 4294967295, the largest that 32 bits hold, and 4294967296, which would wrap to 0 there.
    const std::string full = banner() + usage_text();
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{}, usage_text()},
        {{"1", "2", "3", "4", "5"}, usage_text()},
        {{"-p", "2", "3", "x", "y"}, usage_text()},
        {{"1000", "a", "b", "c", "d", "e"}, usage_text()},
        {{"1"}, full},
        {{"0"}, full},
        {{""}, full},
        {{"-"}, full},
        {{"4100000001"}, full},
        {{"4294967295"}, full},
        {{"4294967296"}, full},
        {{"99999999999999999999999"}, full},
        {{"0x10"}, full},
        {{"+100"}, full},
        {{"-5"}, full},
        {{" 100"}, full},
        {{"abc", "mytab"}, full},
        {{"-P8", "100", "200"}, full},
        {{"-p"}, full},
        {{"-p8", "100"}, full},
        {{"-p", "200", "100"}, full},
        {{"-p", "1", "10"}, full},
        {{"-p", "2", "4100000001"}, full},
        {{"-p", "x", "10"}, full},
        {{"-p", "10", "+20"}, full},
        {{"-p", "4100000000", "2"}, full},
        {{"-p", "", "10", "tab"}, full},
    };
    for (const auto& c : cases) {
        // Brackets keep an empty argument or a leading space visible in a failure's message: "
        // 100" shows as [ 100], and "" as [].
        std::string shown;
        for (const auto& a : c.args)
            shown += "[" + a + "]";
        const zt::Outcome r = zerka(c.args);
        EXPECT_EQ(r.out, c.out) << shown;
        EXPECT_EQ(r.status, 1) << shown;
        EXPECT_EQ(r.err, "") << shown;
    }
    // A rejection never touches the table file.
    EXPECT_FALSE(zt::file_exists(path("primtab.o8")));
}

TEST_F(Rejection, ProgramNameIsPrintedUnchanged)
{
    zt::Options options;
    // The spaces, quotes and %s would come out changed if the name were split, quoted or used as a
    // format. The bounds 9 and 3, in falling order, bring up the usage text that carries it.
    options.program = "my zerka 'x' %s";
    const zt::Outcome r = zerka({"-p", "9", "3"}, options);
    EXPECT_EQ(r.out, banner() + usage_text("my zerka 'x' %s"));
    EXPECT_EQ(r.status, 1);
}

}  // namespace
