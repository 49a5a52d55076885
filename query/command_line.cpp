// SPDX-License-Identifier: BSD-2-Clause
// zerka-query's command line: its grammar, its refusals and the help text.
#include "query/command_line.hpp"

#include "lib/zerka.h"
#include "query/output.hpp"

#include <cstdlib>
#include <cstring>

namespace zerka::internal::query {

namespace {

constexpr std::uint64_t LARGEST_NUMBER = 0xFFFFFFFFu;

constexpr const char* USAGE =
    "usage: zerka-query [-t FILE | --sieve MAX] QUESTION ARGUMENT... (zerka-query --help)";

constexpr const char* HELP =
    "Usage: zerka-query [-t FILE | --sieve MAX] QUESTION ARGUMENT...\n"
    "Answers questions about the primes up to 4,100,000,063 from a zerka prime table,\n"
    "reading only the part of it that a question needs.\n"
    "\n"
    "Questions:\n"
    "  count MIN MAX               the number of primes from MIN to MAX\n"
    "  nth N                       the N-th prime (nth 1 is 2)\n"
    "  is-prime N...               \"N: prime\" or \"N: not prime\" for each N\n"
    "  next N                      the least prime >= N\n"
    "  prev N                      the greatest prime <= N\n"
    "  primes MIN MAX              the primes from MIN to MAX, one a line\n"
    "  tuplets [--list] K MIN MAX  the prime k-tuplets within MIN to MAX (K = 1\n"
    "                              primes, 2 twins, 3 triplets ... 6 sextuplets):\n"
    "                              their count, or with --list their first\n"
    "                              members, one a line\n"
    "  twins [--list] MIN MAX      tuplets 2, and so triplets (3), quadruplets (4),\n"
    "                              quintuplets (5) and sextuplets (6)\n"
    "\n"
    "Options:\n"
    "  -t FILE      the table file (primtab.o8 when none is named), as zerka makes it\n"
    "  --sieve MAX  a table sieved in memory for 2 <= MAX <= 4100000000, no file\n"
    "  --help       this text\n"
    "  --version    the version\n"
    "\n"
    "Numbers are decimal digits, 1e9 or 2^32 forms, from 0 to 4294967295.\n"
    "Exit status: 0 answered; 1 the command line was refused; 2 the table cannot\n"
    "answer, or cannot be read, or standard output cannot be written; 3 the table\n"
    "file is too short; 4 it is not a prime table.\n";

// Each question by its name, the k-tuplets also by the name of each k, as
// users say them (`twins` is `tuplets 2`).
struct question_name {
    const char* name;
    question_kind kind;
    int k;  // of a tuplets question named for its k; 0 where K is given
};
constexpr question_name QUESTIONS[] = {
    {"count", question_kind::count, 0},         {"nth", question_kind::nth, 0},
    {"is-prime", question_kind::is_prime, 0},   {"next", question_kind::next, 0},
    {"prev", question_kind::prev, 0},           {"primes", question_kind::primes, 0},
    {"tuplets", question_kind::tuplets, 0},     {"twins", question_kind::tuplets, 2},
    {"triplets", question_kind::tuplets, 3},    {"quadruplets", question_kind::tuplets, 4},
    {"quintuplets", question_kind::tuplets, 5}, {"sextuplets", question_kind::tuplets, 6},
};

// Digits from `at` on, at least one, into `value`, which saturates above
// any number: false where `at` holds no digit.
bool read_digits(const char*& at, std::uint64_t& value)
{
    if (*at < '0' || *at > '9')
        return false;
    value = 0;
    for (; *at >= '0' && *at <= '9'; ++at) {
        value = value * 10 + static_cast<std::uint64_t>(*at - '0');
        if (value > LARGEST_NUMBER)
            value = LARGEST_NUMBER + 1;
    }
    return true;
}

[[noreturn]] void refuse_number(const char* text)
{
    fail(STATUS_REJECTED, "'%s' is not a number from 0 to 4294967295", text);
}

std::uint32_t number_or_refusal(const char* text)
{
    std::uint32_t value = 0;
    if (!read_number(text, value))
        refuse_number(text);
    return value;
}

// What each question takes, for its refusals; a tuplets question named
// for its k takes what count does.
const char* arguments_of(question_kind kind, bool k_given = true)
{
    switch (kind) {
    case question_kind::nth:
    case question_kind::next:
    case question_kind::prev:
        return "N";
    case question_kind::is_prime:
        return "N, or more";
    case question_kind::tuplets:
        return k_given ? "K, MIN and MAX" : "MIN and MAX";
    case question_kind::count:
    case question_kind::primes:
        break;
    }
    return "MIN and MAX";
}

// The question's arguments from argv[at] on, exactly `wanted` of them
// (is-prime: one or more).
void expect_arguments(const char* question, question_kind kind, int argc, char** argv, int at,
                      int wanted, bool k_given = true)
{
    const int given = argc - at;
    if (given < wanted)
        fail(STATUS_REJECTED, "%s needs %s", question, arguments_of(kind, k_given));
    if (given > wanted && kind != question_kind::is_prime)
        fail(STATUS_REJECTED, "'%s' is one argument too many: %s takes %s", argv[at + wanted],
             question, arguments_of(kind, k_given));
}

// --help and --version stand alone after the options, as the synopsis has
// them.
void expect_nothing_after(const char* option, int argc, char** argv, int at)
{
    if (at + 1 < argc)
        fail(STATUS_REJECTED, "'%s' is one argument too many: %s takes none", argv[at + 1], option);
}

}  // namespace

bool read_number(const char* text, std::uint32_t& value)
{
    const char* at = text;
    std::uint64_t base = 0;
    if (!read_digits(at, base))
        return false;
    // Every group of digits is a number: 99999999999^0 is refused too.
    if (base > LARGEST_NUMBER)
        return false;
    std::uint64_t result = base;
    if (*at != '\0') {
        const char form = *at++;
        std::uint64_t exponent = 0;
        if ((form != 'e' && form != '^') || !read_digits(at, exponent) || *at != '\0')
            return false;
        // Powers step by step, so that none overflows: any factor above
        // the largest number is refused as it comes.
        const std::uint64_t factor = form == 'e' ? 10 : base;
        result = form == 'e' ? base : 1;
        if (result != 0 && factor > 1)
            for (std::uint64_t i = 0; i < exponent; ++i) {
                result *= factor;
                if (result > LARGEST_NUMBER)
                    return false;
            }
        else if (factor == 0 && exponent > 0)
            result = 0;  // 0^e, e > 0
    }
    if (result > LARGEST_NUMBER)
        return false;
    value = static_cast<std::uint32_t>(result);
    return true;
}

void read_command_line(int argc, char** argv, command& read)
{
    int at = 1;
    bool table_named = false;
    while (at < argc && argv[at][0] == '-') {
        const char* option = argv[at];
        if (std::strcmp(option, "--help") == 0) {
            expect_nothing_after(option, argc, argv, at);
            put_text(HELP);
            finish_output();
            std::exit(STATUS_ANSWERED);
        }
        if (std::strcmp(option, "--version") == 0) {
            expect_nothing_after(option, argc, argv, at);
            put_text("zerka-query ");
            put_text(zerka_version());
            put_text("\n");
            finish_output();
            std::exit(STATUS_ANSWERED);
        }
        const bool file = std::strcmp(option, "-t") == 0;
        const bool sieve = std::strcmp(option, "--sieve") == 0;
        if (!file && !sieve)
            fail(STATUS_REJECTED, "'%s' is no option; %s", option, USAGE);
        if (at + 1 >= argc)
            fail(STATUS_REJECTED, "%s needs %s", option, file ? "FILE" : "MAX");
        if (table_named)
            fail(STATUS_REJECTED, "one table only: -t FILE or --sieve MAX, once");
        table_named = true;
        if (file) {
            read.file = argv[at + 1];
        } else {
            read.file = nullptr;
            read.sieve_max = number_or_refusal(argv[at + 1]);
            if (read.sieve_max < 2 || read.sieve_max > LARGEST_BOUND)
                fail(STATUS_REJECTED, "--sieve %s: MAX must be 2 to %u", argv[at + 1],
                     LARGEST_BOUND);
        }
        at += 2;
    }
    if (at >= argc)
        fail(STATUS_REJECTED, "%s", USAGE);
    const char* question = argv[at++];
    const question_name* found = nullptr;
    for (const question_name& q : QUESTIONS)
        if (std::strcmp(question, q.name) == 0)
            found = &q;
    if (found == nullptr)
        fail(STATUS_REJECTED,
             "'%s' is no question: count, nth, is-prime, next, prev, primes, tuplets, twins, "
             "triplets, quadruplets, quintuplets or sextuplets",
             question);
    read.question = found->kind;
    switch (read.question) {
    case question_kind::count:
    case question_kind::primes:
        expect_arguments(question, read.question, argc, argv, at, 2);
        read.min = number_or_refusal(argv[at]);
        read.max = number_or_refusal(argv[at + 1]);
        break;
    case question_kind::nth:
    case question_kind::next:
    case question_kind::prev:
        expect_arguments(question, read.question, argc, argv, at, 1);
        read.n = number_or_refusal(argv[at]);
        if (read.question == question_kind::nth && read.n == 0)
            fail(STATUS_REJECTED, "nth %s: N counts from 1, the first prime", argv[at]);
        break;
    case question_kind::is_prime:
        expect_arguments(question, read.question, argc, argv, at, 1);
        read.numbers = argv + at;
        read.number_count = argc - at;
        for (int i = 0; i < read.number_count; ++i)
            (void)number_or_refusal(read.numbers[i]);
        break;
    case question_kind::tuplets: {
        if (at < argc && std::strcmp(argv[at], "--list") == 0) {
            read.list = true;
            ++at;
        }
        if (found->k != 0) {
            expect_arguments(question, read.question, argc, argv, at, 2, false);
            read.k = found->k;
            read.min = number_or_refusal(argv[at]);
            read.max = number_or_refusal(argv[at + 1]);
            break;
        }
        expect_arguments(question, read.question, argc, argv, at, 3);
        const std::uint32_t k = number_or_refusal(argv[at]);
        if (k < 1 || k > ZERKA_TUPLET_K_MAX)
            fail(STATUS_REJECTED,
                 "tuplets %s: K must be 1 to 6 (1 primes, 2 twins ... 6 sextuplets)", argv[at]);
        read.k = static_cast<int>(k);
        read.min = number_or_refusal(argv[at + 1]);
        read.max = number_or_refusal(argv[at + 2]);
        break;
    }
    }
}

}  // namespace zerka::internal::query
