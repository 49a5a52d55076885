// SPDX-License-Identifier: BSD-2-Clause
// zerka-query's command line: its grammar, its refusals and the help text.
#include "query/command_line.hpp"

#include "lib/zerka.h"
#include "query/output.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace zerka::internal::query {

namespace {

// The forms a number takes, as its refusal names them.
constexpr const char* NUMBER_FORMS =
    "numbers are digits, or such forms as 1e9, 4.1e9 and 2^32, from 0 to 2^64 - 1";

// Shown for an unknown option and for a command line with no question; a known question with the
// wrong arguments gets a narrower line from expect_arguments.
constexpr const char* USAGE =
    "usage: zerka-query [-t FILE | --sieve MAX] QUESTION ARGUMENT... (zerka-query --help)";

// The bounds, the K values and the exit statuses are spelled out here as plain text, so a change
// to LARGEST_BOUND, ZERKA_TUPLET_K_MAX or a STATUS_ value has to be made here by hand as well.
constexpr const char* HELP =
    "Usage: zerka-query [-t FILE | --sieve MAX] QUESTION ARGUMENT...\n"
    "Answers questions about the primes below 2^64: from a zerka prime table where\n"
    "it holds the numbers (reading only the part of it that a question needs), and\n"
    "without one elsewhere, or where there is none.\n"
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
    "  -t FILE      the table file, as zerka makes it; without -t, primtab.o8 where\n"
    "               the folder has one, else no table\n"
    "  --sieve MAX  a table sieved in memory for 2 <= MAX <= 4100000000, no file\n"
    "  --help       this text\n"
    "  --version    the version\n"
    "\n"
    "Numbers are decimal digits, or forms that name an integer such as 1e9, 4.1e9\n"
    "and 2^32, from 0 to 18446744073709551615 (2^64 - 1).\n"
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
// Names are matched whole and must stay distinct. A nonzero k tells read_command_line to take it
// from here and to expect only MIN and MAX after the name.
constexpr question_name QUESTIONS[] = {
    {"count", question_kind::count, 0},         {"nth", question_kind::nth, 0},
    {"is-prime", question_kind::is_prime, 0},   {"next", question_kind::next, 0},
    {"prev", question_kind::prev, 0},           {"primes", question_kind::primes, 0},
    {"tuplets", question_kind::tuplets, 0},     {"twins", question_kind::tuplets, 2},
    {"triplets", question_kind::tuplets, 3},    {"quadruplets", question_kind::tuplets, 4},
    {"quintuplets", question_kind::tuplets, 5}, {"sextuplets", question_kind::tuplets, 6},
};

// A plain range test takes any char, negative ones included, which std::isdigit does not, and it
// ignores the locale.
bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The digits from `at` on, none or more, whose end it moves to.
struct digit_run {
    // Half-open bounds into the argument's own text: nothing is copied, so a run is good only as
    // long as that text.
    const char* first;
    const char* end;
    std::size_t size() const { return static_cast<std::size_t>(end - first); }
};
// The terminating NUL is no digit, so the scan cannot leave the string. An empty run leaves `at`
// where it was, and callers test size() to refuse it.
digit_run digits_at(const char*& at)
{
    const char* first = at;
    while (is_digit(*at))
        ++at;
    return {first, at};
}

// What is wrong with the character at `at`, in a buffer of its own.
const char* not_a_digit(const char* at)
{
    // Static so that the pointer outlives the call; the next call overwrites it, so a reason must
    // be used before another number is read. Callers come here only with a character other than
    // NUL.
    static char why[32];
    (void)std::snprintf(why, sizeof why, "'%c' is no digit", *at);
    return why;
}

const char* no_digits_after(char mark)
{
    static char why[32];
    (void)std::snprintf(why, sizeof why, "no digits after '%c'", mark);
    return why;
}

constexpr const char* TOO_LARGE = "it is above 18446744073709551615";

// value * 10 + digit, false where it passes 2^64 - 1.
bool append_digit(std::uint64_t& value, char digit)
{
    // The builtins store the wrapped result even when they report overflow, so after false `value`
    // is meaningless and must be dropped or reset.
    return !__builtin_mul_overflow(value, 10, &value) &&
           !__builtin_add_overflow(value, static_cast<std::uint64_t>(digit - '0'), &value);
}

// base^exponent, its exponent's digits saturating far above any power that
// fits: false where it passes 2^64 - 1.
bool power(std::uint64_t base, digit_run exponent, std::uint64_t& value)
{
    std::uint64_t e = 0;
    // Once e passes 64 it is set to 65, and each further digit makes it at least 650 and so 65
    // again. The exponent 1000 goes 1, 10, 65, 65, and e itself can never overflow.
    for (const char* d = exponent.first; d != exponent.end; ++d)
        if (!append_digit(e, *d) || e > 64)
            e = 65;
    // Powers of 0 and 1 fit whatever the exponent; 0^0 reads as 1.
    if (base < 2) {
        value = base == 0 && e > 0 ? 0 : 1;
        return true;
    }
    value = 1;
    // With a base of 2 or more, 64 doublings already pass 2^64 - 1, so a saturated e of 65 always
    // ends in false: 2^63 fits, 2^64 fails on its last step. On false `value` holds a wrapped
    // product.
    for (std::uint64_t i = 0; i < e; ++i)
        if (__builtin_mul_overflow(value, base, &value))
            return false;
    return true;
}

[[noreturn]] void refuse_number(const char* text, const char* why)
{
    fail(STATUS_REJECTED, "'%s' is not a number: %s (%s)", text, why, NUMBER_FORMS);
}

// Returns only for a readable number; otherwise the run ends with the reason.
std::uint64_t number_or_refusal(const char* text)
{
    std::uint64_t value = 0;
    if (const char* why = read_number(text, value))
        refuse_number(text, why);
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
    // Shared by count and primes, and it gives the function a return for every path.
    return "MIN and MAX";
}

// The question's arguments from argv[at] on, exactly `wanted` of them
// (is-prime: one or more).
void expect_arguments(const char* question, question_kind kind, int argc, char** argv, int at,
                      int wanted, bool k_given = true)
{
    // Checked before the caller touches argv[at] and what follows, so those reads stay within the
    // arguments given.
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

// Returns null when `text` is a number, else the reason, which may sit in a static buffer that a
// later call reuses. The forms are digits, digits.digits, either with an e and a signed exponent,
// and digits^digits. `value` is to be used only after null, since a power that is too large leaves
// a partial product in it.
const char* read_number(const char* text, std::uint64_t& value)
{
    const char* at = text;
    if (*at == '\0')
        return "it is empty";
    // Only a minus before a digit counts as negative, so -0 is refused too; "-x" falls through to
    // "'-' is no digit".
    if (*at == '-' && is_digit(at[1]))
        return "it is negative";
    const digit_run whole = digits_at(at);
    if (whole.size() == 0)
        return not_a_digit(at);
    digit_run fraction{at, at};
    if (*at == '.') {
        fraction = digits_at(++at);
        if (fraction.size() == 0)
            return no_digits_after('.');
    }
    // A base with a fraction is not taken as a power: in 1.5^2 the '^' falls through to the check
    // for trailing characters and is refused there.
    if (*at == '^' && fraction.size() == 0) {
        std::uint64_t base = 0;
        for (const char* d = whole.first; d != whole.end; ++d)
            if (!append_digit(base, *d))
                return TOO_LARGE;
        const digit_run exponent = digits_at(++at);
        if (exponent.size() == 0)
            return no_digits_after('^');
        if (*at != '\0')
            return not_a_digit(at);
        return power(base, exponent, value) ? nullptr : TOO_LARGE;
    }
    // A decimal: its digits, whole and fraction, times 10^scale.
    long long scale = -static_cast<long long>(fraction.size());
    if (*at == 'e' || *at == 'E') {
        const char mark = *at++;
        const bool negative = *at == '-';
        if (*at == '-' || *at == '+')
            ++at;
        const digit_run exponent = digits_at(at);
        if (exponent.size() == 0)
            return no_digits_after(mark);
        long long e = 0;
        // The cap keeps e at 1000009 or less however many digits follow, so neither e nor the
        // scale overflows from the exponent.
        for (const char* d = exponent.first; d != exponent.end; ++d)
            e = e > 100000 ? e : e * 10 + (*d - '0');  // far past any number's digits
        scale += negative ? -e : e;
    }
    if (*at != '\0')
        return not_a_digit(at);
    // The significant digits in order, the fraction's after the whole's,
    // less the trailing zeros that a negative scale divides away.
    char digits[64];
    std::size_t count = 0;
    for (const digit_run run : {whole, fraction})
        for (const char* d = run.first; d != run.end; ++d) {
            // Leading zeros are dropped on both sides of the point, while the scale still counts
            // them: 0.0025e4 has scale -4 + 4 = 0 and digits 25, so it reads as 25.
            if (count == 0 && *d == '0')
                continue;
            if (count == sizeof digits)
                return "it has more than 64 significant digits";
            digits[count++] = *d;
        }
    // 2.50e1 has digits 250 and scale -1; dropping one zero leaves 25 and scale 0.
    while (scale < 0 && count > 0 && digits[count - 1] == '0') {
        --count;
        ++scale;
    }
    // Zero has no significant digits, and it must be settled before the checks below: 0.0 still
    // has scale -1 here and would be called no whole number, and 0e999 would be called too large.
    if (count == 0) {
        value = 0;
        return nullptr;
    }
    // A nonzero digit is left below the units: 2.5 keeps digits 25 and scale -1.
    if (scale < 0)
        return "it is no whole number";
    // As the first digit is not zero, count + scale is the length of the number written out, and
    // 2^64 - 1 has 20 digits. 1e20 has 21 and stops here; 2e19 has 20 and is caught by the
    // multiplications below. The test also keeps the last loop to 19 turns.
    if (static_cast<long long>(count) + scale > 20)
        return TOO_LARGE;
    std::uint64_t result = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (!append_digit(result, digits[i]))
            return TOO_LARGE;
    for (long long i = 0; i < scale; ++i)
        if (__builtin_mul_overflow(result, 10, &result))
            return TOO_LARGE;
    value = result;
    return nullptr;
}

// Sets only the fields that the command line decides, so the others keep what the caller put in
// `read`. A refusal ends the run, as do --help and --version.
void read_command_line(int argc, char** argv, command& read)
{
    int at = 1;
    bool table_named = false;
    // Options end at the first word without a leading '-'. A '-' after the question is left to
    // that question, so "next -5" is refused as a negative number and not as an option.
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
        // A second table option is refused even if it repeats the first.
        if (table_named)
            fail(STATUS_REJECTED, "one table only: -t FILE or --sieve MAX, once");
        table_named = true;
        if (file) {
            read.file = argv[at + 1];
            read.file_named = true;
        } else {
            // A null file is what makes table_for sieve up to sieve_max instead of opening a file.
            read.file = nullptr;
            const std::uint64_t max = number_or_refusal(argv[at + 1]);
            if (max < 2 || max > LARGEST_BOUND)
                fail(STATUS_REJECTED, "--sieve %s: MAX must be 2 to %u", argv[at + 1],
                     LARGEST_BOUND);
            // The range check above comes first, so the narrowing loses nothing.
            read.sieve_max = static_cast<std::uint32_t>(max);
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
        // MIN above MAX is not refused here: the answers treat it as an empty range.
        read.min = number_or_refusal(argv[at]);
        read.max = number_or_refusal(argv[at + 1]);
        break;
    case question_kind::nth:
    case question_kind::next:
    case question_kind::prev:
        expect_arguments(question, read.question, argc, argv, at, 1);
        read.n = number_or_refusal(argv[at]);
        // The bound that nth computes for its answer holds from N = 1 on.
        if (read.question == question_kind::nth && read.n == 0)
            fail(STATUS_REJECTED, "nth %s: N counts from 1, the first prime", argv[at]);
        break;
    case question_kind::is_prime:
        expect_arguments(question, read.question, argc, argv, at, 1);
        read.numbers = argv + at;
        read.number_count = argc - at;
        // Every N is checked before the first is answered, so "is-prime 7 x" prints no line for 7.
        // The answer reads these strings again and ignores the result, relying on this pass.
        for (int i = 0; i < read.number_count; ++i)
            (void)number_or_refusal(read.numbers[i]);
        break;
    case question_kind::tuplets: {
        // --list is recognised only directly after the question's name. The test of `at` comes
        // first because argv[argc] is null, which strcmp must not be given.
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
        const std::uint64_t k = number_or_refusal(argv[at]);
        // K is compared at its full 64 bits, before the cast to int could cut a huge one down to a
        // valid value.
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
