// SPDX-License-Identifier: BSD-2-Clause
// The words of help() on the module, its types and their methods and
// properties: each function's signature line (which inspect.signature
// reads), what it takes, gives and raises, and an example.
#ifndef ZERKA_PYTHON_DOCSTRINGS_HPP
#define ZERKA_PYTHON_DOCSTRINGS_HPP

#include "python.hpp"

namespace zerka::internal {

// The rules that every question's numbers keep, told once in the module's
// help and named by each question's.
#define ZERKA_NUMBERS_RULE                                                                         \
    "Every number must be an integer of 0 ... 2**64 - 1: OverflowError for\n"                      \
    "a negative one or one of 2**64 and more, never a truncation; TypeError\n"                     \
    "for floats, bools and strings. Arguments are ints, giving Python ints\n"                      \
    "(and bools), or anything numpy makes an integer array of (an array of\n"                      \
    "any integer dtype, a list, a tuple, a numpy integer), giving an array\n"                      \
    "of their shape broadcast (a numpy scalar for 0-d), computed without\n"                        \
    "the GIL and over the CPUs, the inputs never copied. One bad element\n"                        \
    "fails the whole call. A masked array (numpy.ma) gives a masked array,\n"                      \
    "masked where any input is: its masked numbers are not asked."

// What the dtype of a question's array result is.
#define ZERKA_DTYPE_RULE(narrow)                                                                   \
    "An array result is of dtype uint32 where " narrow ", else\n"                                  \
    "uint64, whatever the inputs' dtype; dtype=numpy.uint32 or numpy.uint64\n"                     \
    "chooses (OverflowError for an answer that uint32 cannot hold), and\n"                         \
    "gives a numpy result for ints too."

// CPython cuts the text up to `--` and its blank line off __doc__ and keeps `(n)` as
// __text_signature__, which inspect.signature parses. For that the text must begin with the
// function's own name and a parenthesis. In the example 2**64 - 1 is composite, being divisible by
// 3.
inline constexpr char module_is_prime_doc[] =
    PyDoc_STR("is_prime(n)\n--\n\n"
              "Whether n is prime, for any n below 2**64, with no table.\n\n"
              "Exact, never probable: trial division and a Miller-Rabin test to a set\n"
              "of bases proven for every n below 2**64, about 80 ns a random 64-bit\n"
              "number. An array gives an array of dtype bool.\n\n" ZERKA_NUMBERS_RULE "\n\n"
              "    >>> zerka.is_prime(97), zerka.is_prime([2**61 - 1, 2**64 - 1])\n"
              "    (True, array([ True, False]))");

// No `--` line here: two forms joined by `or` are no Python signature, so help() shows the first
// line as plain text. One signature could not tell it, as a lone positional argument is max, not
// min (one_bound_shift gives 1): count(10**9) asks for [0, 10**9].
inline constexpr char module_count_doc[] =
    PyDoc_STR("count(max) or count(min, max, dtype=None)\n\n"
              "The number of primes in [min, max] (min 0 by default); 0 when\n"
              "min > max. With no table: below 2**32 a count from the library's\n"
              "checkpoints and a short sieve, tens of microseconds; beyond, a sieve\n"
              "of the range over the CPUs (about 80 ms for 10**8 numbers near 10**18).\n"
              "An array result is of dtype uint64, or that of dtype=.\n\n" ZERKA_NUMBERS_RULE "\n\n"
              "    >>> zerka.count(10**9), zerka.count(10**18, 10**18 + 1000)\n"
              "    (50847534, 23)");

// The macro's argument is a literal pasted after `where`, so it must read on from that word. The
// 203280221st prime is 4294967291, which fits uint32; the next, 4294967311, does not.
inline constexpr char module_nth_prime_doc[] =
    PyDoc_STR("nth_prime(n, dtype=None)\n--\n\n"
              "The n-th prime, n = 1 giving 2, with no table.\n\n"
              "Tens of microseconds up to the 203,280,221st prime (the last below\n"
              "2**32); beyond, a sieve forward from 2**32, whose cost grows with n.\n"
              "ValueError for n = 0 and for n past the primes below 2**64\n"
              "(425,656,284,035,217,743 of them). " ZERKA_DTYPE_RULE(
                  "every n <= 203280221") "\n\n" ZERKA_NUMBERS_RULE "\n\n"
                                          "    >>> zerka.nth_prime(10**8)\n"
                                          "    2038074743");

// The uint32 bound is the largest prime below 2**32, not 2**32 - 1: next_prime(4294967291) is that
// number itself, but 4294967292 already leads to 4294967311. The ValueError above 2**64 - 59 is
// the same case at 64 bits.
inline constexpr char module_next_prime_doc[] = PyDoc_STR(
    "next_prime(n, dtype=None)\n--\n\n"
    "The least prime >= n, with no table: a window ahead of n sieved by\n"
    "small primes and its survivors tested, a few microseconds. ValueError\n"
    "for n above 18446744073709551557 (2**64 - 59, the largest prime below\n"
    "2**64). " ZERKA_DTYPE_RULE("every n <= 4294967291") "\n\n" ZERKA_NUMBERS_RULE "\n\n"
                                                         "    >>> zerka.next_prime(10**18)\n"
                                                         "    1000000000000000003");

// The uint32 bound is simply 2**32, unlike next_prime's, because an answer is never above n. Only
// 0 and 1 have no prime at or below them.
inline constexpr char module_prev_prime_doc[] =
    PyDoc_STR("prev_prime(n, dtype=None)\n--\n\n"
              "The greatest prime <= n, with no table, as next_prime finds the least.\n"
              "ValueError for n < 2. " ZERKA_DTYPE_RULE(
                  "every n < 2**32") "\n\n" ZERKA_NUMBERS_RULE "\n\n"
                                     "    >>> zerka.prev_prime(2**64 - 1)\n"
                                     "    18446744073709551557");

// A macro because the compiler joins only adjacent literals; a constexpr array could not be pasted
// between them. Where k has two patterns both count: 5, 7, 11 is a triplet of the first kind, 7,
// 11, 13 of the second. The text ends without a newline, which each use adds.
#define ZERKA_TUPLETS_TEXT                                                                         \
    "k = 1 counts the primes, 2 the twins (p, p+2), 3 the triplets (p, p+2,\n"                     \
    "p+6) and (p, p+4, p+6), 4 the quadruplets (p, p+2, p+6, p+8), 5 the\n"                        \
    "quintuplets (p, p+2, p+6, p+8, p+12) and (p, p+4, p+6, p+10, p+12), 6\n"                      \
    "the sextuplets (p, p+4, p+6, p+10, p+12, p+16), as primesieve counts\n"                       \
    "them. ValueError for k outside 1 ... 6."

// The last member must be within max too: for [2, 12] the twins are (3, 5) and (5, 7), and (11,
// 13) joins them only from max = 13. The dtype is told without ZERKA_DTYPE_RULE, as a count has no
// narrow case.
inline constexpr char module_count_tuplets_doc[] =
    PyDoc_STR("count_tuplets(k, min, max, dtype=None)\n--\n\n"
              "The prime k-tuplets all of whose members lie in [min, max], with no\n"
              "table: a sieve of the range over the CPUs.\n\n" ZERKA_TUPLETS_TEXT "\n"
              "An array result is of dtype uint64, or that of dtype=.\n\n" ZERKA_NUMBERS_RULE "\n\n"
              "    >>> zerka.count_tuplets(2, 2, 10**6)\n"
              "    8169");

// Told in place of ZERKA_NUMBERS_RULE, since a walk takes single integers and no arrays as bounds.
// The dtype follows from max and not from the primes found: max = 2**32 means uint64, though the
// last prime up to it, 4294967291, would fit uint32.
#define ZERKA_WALK_TEXT                                                                            \
    "min and max are integers (ints or numpy integers) by the rules of\n"                          \
    "is_prime: OverflowError for one outside 0 ... 2**64 - 1, TypeError for\n"                     \
    "anything else. The array is of dtype uint32 where max < 2**32, else\n"                        \
    "uint64, or that of dtype= (OverflowError where a number does not fit\n"                       \
    "uint32). It is filled without the GIL: where its count is a lookup (a\n"                      \
    "table that holds the range, or the primes below 2**32), made of that\n"                       \
    "size and filled in parts side by side, about a nanosecond a prime; else\n"                    \
    "walked by the range sieve over the CPUs into memory that grows by the\n"                      \
    "density it finds (10**8 numbers near 10**18 in about 0.1 s), no copy."

// Two forms of call, so no `--` line, as for count. The examples show both dtypes: 30 is below
// 2**32, 10**18 + 40 is not.
inline constexpr char module_primes_doc[] =
    PyDoc_STR("primes(max) or primes(min, max, dtype=None)\n\n"
              "The primes of [min, max] (min 0 by default) as a 1-D numpy array, with\n"
              "no table.\n\n" ZERKA_WALK_TEXT "\n\n"
              "    >>> zerka.primes(30)\n"
              "    array([ 2,  3,  5,  7, 11, 13, 17, 19, 23, 29], dtype=uint32)\n"
              "    >>> zerka.primes(10**18, 10**18 + 40)\n"
              "    array([1000000000000000003, 1000000000000000009, 1000000000000000031],\n"
              "          dtype=uint64)");

// All three numbers are required, so one signature tells the call. An entry stands for its whole
// tuplet: 41 for (41, 43), and 5 for (5, 7), not for its place in (3, 5).
inline constexpr char module_tuplets_doc[] =
    PyDoc_STR("tuplets(k, min, max, dtype=None)\n--\n\n"
              "The first members of the k-tuplets of [min, max] (see count_tuplets)\n"
              "as a 1-D numpy array, with no table, filled as primes fills its own;\n"
              "ValueError for k outside 1 ... 6.\n\n" ZERKA_WALK_TEXT "\n\n"
              "    >>> zerka.tuplets(2, 2, 50)\n"
              "    array([ 3,  5, 11, 17, 29, 41], dtype=uint32)");

// A lone positional argument is min here, while for primes it is max: iter_primes(10**18) starts
// at 10**18, primes(10**18) would ask for everything up to it. With max left out the walk runs to
// the end of the 64-bit range, so callers stop it themselves.
inline constexpr char module_iter_primes_doc[] =
    PyDoc_STR("iter_primes(min=2, max=None)\n--\n\n"
              "An iterator over the primes of [min, max] as ints, with no table; max\n"
              "None is 2**64 - 1. It walks any range a buffer at a time, each buffer\n"
              "sieved without the GIL; where a fill is slow (high up, each sieves\n"
              "anew), the next buffers are larger, up to a million primes. The rules\n"
              "of primes hold for min and max.\n\n"
              "    >>> next(zerka.iter_primes(10**18))\n"
              "    1000000000000000003");

// Shared by the table's questions except iter_primes, whose default max differs from its
// namesake's. It ends without a space or newline, so what is pasted after it must begin with one.
// By this text covers limits what the bits answer, not which numbers may be asked.
#define ZERKA_TABLE_TEXT                                                                           \
    "As zerka's function of the same name, with the table: its bits answer\n"                      \
    "within covers, and beyond it the library answers as with no table,\n"                         \
    "taking its sieving primes from the table."

// `$self` marks the bound object, which inspect.signature drops, so t.is_prime shows (n). The `/`
// makes self alone positional-only; n may still be given by name.
inline constexpr char is_prime_doc[] =
    PyDoc_STR("is_prime($self, /, n)\n--\n\n"
              "Whether n is prime, for any n below 2**64.\n\n" ZERKA_TABLE_TEXT
              " A bit looked up within covers.\n\n" ZERKA_NUMBERS_RULE "\n\n"
              "    >>> t.is_prime(97), t.is_prime([97, 99])\n"
              "    (True, array([ True, False]))");

// With no `--` line there is nothing to cut at, so `$self` is left out: it would show in help() as
// it stands. The example's 78498 is the index that module_doc's nth_prime example turns back into
// 999983.
inline constexpr char count_doc[] = PyDoc_STR(
    "count(max) or count(min, max, dtype=None)\n\n"
    "The number of primes in [min, max] (min 0 by default); 0 when\n"
    "min > max.\n\n" ZERKA_TABLE_TEXT
    " Within covers a lookup whatever the range, about 0.2 us, with\n"
    "the GIL held. An array result is of dtype uint64, or that of dtype=.\n\n" ZERKA_NUMBERS_RULE
    "\n\n"
    "    >>> t.count(2, 10**6)\n"
    "    78498");

// The uint32 bound is a fact about the primes and not about the table, so it must stay the same as
// in module_nth_prime_doc.
inline constexpr char nth_prime_doc[] =
    PyDoc_STR("nth_prime($self, /, n, dtype=None)\n--\n\n"
              "The n-th prime, n = 1 giving 2.\n\n" ZERKA_TABLE_TEXT
              " ValueError for n = 0 and for n past the primes below 2**64.\n" ZERKA_DTYPE_RULE(
                  "every n <= 203280221") "\n\n" ZERKA_NUMBERS_RULE "\n\n"
                                          "    >>> t.nth_prime(1000)\n"
                                          "    7919");

// The literal before ZERKA_DTYPE_RULE ends in a newline, as the macro's text is wrapped to begin a
// line. Both bounds are primes, 2**32 - 5 and 2**64 - 59, and each is its own answer.
inline constexpr char next_prime_doc[] = PyDoc_STR(
    "next_prime($self, /, n, dtype=None)\n--\n\n"
    "The least prime >= n.\n\n" ZERKA_TABLE_TEXT
    " ValueError for n above 2**64 - 59, the largest prime below 2**64.\n" ZERKA_DTYPE_RULE(
        "every n <= 4294967291") "\n\n" ZERKA_NUMBERS_RULE "\n\n"
                                 "    >>> t.next_prime(1000)\n"
                                 "    1009");

// The least n with an answer is 2, which gives 2. In the example 1000, 999 = 27 * 37 and 998 are
// passed over, which leaves 997.
inline constexpr char prev_prime_doc[] = PyDoc_STR(
    "prev_prime($self, /, n, dtype=None)\n--\n\n"
    "The greatest prime <= n.\n\n" ZERKA_TABLE_TEXT
    " ValueError for n < 2.\n" ZERKA_DTYPE_RULE("every n < 2**32") "\n\n" ZERKA_NUMBERS_RULE "\n\n"
                                                                   "    >>> t.prev_prime(1000)\n"
                                                                   "    997");

// The index belongs to one k, so by this text a count for k = 2 does not spare the first one for k
// = 3 its wait. The result is the 8169 of the module's function, as a table changes the cost and
// not the answer.
inline constexpr char count_tuplets_doc[] =
    PyDoc_STR("count_tuplets($self, /, k, min, max, dtype=None)\n--\n\n"
              "The prime k-tuplets all of whose members lie in [min, max].\n\n" ZERKA_TUPLETS_TEXT
              "\n" ZERKA_TABLE_TEXT " Within covers, the first count of a k makes its\n"
              "index (6 to 130 ms for the largest table), without the GIL; later\n"
              "counts are lookups. An array result is of dtype uint64, or that of\n"
              "dtype=.\n\n" ZERKA_NUMBERS_RULE "\n\n"
              "    >>> t.count_tuplets(2, 2, 10**6)\n"
              "    8169");

// Two forms of call again, so neither `--` nor `$self`. Both ends belong to the range: primes(101,
// 127) would give the same six numbers as the example.
inline constexpr char primes_doc[] = PyDoc_STR(
    "primes(max) or primes(min, max, dtype=None)\n\n"
    "The primes of [min, max] (min 0 by default) as a 1-D numpy array.\n\n" ZERKA_TABLE_TEXT
    "\n\n" ZERKA_WALK_TEXT "\n\n"
    "    >>> t.primes(100, 130)\n"
    "    array([101, 103, 107, 109, 113, 127], dtype=uint32)");

// The patterns of each k are left to count_tuplets; only the limits of k are told again here. The
// two shared texts end without a newline, so the blank line between them is pasted in by hand.
inline constexpr char tuplets_doc[] =
    PyDoc_STR("tuplets($self, /, k, min, max, dtype=None)\n--\n\n"
              "The first members of the k-tuplets of [min, max] (see count_tuplets)\n"
              "as a 1-D numpy array, filled as primes fills its own; ValueError for k\n"
              "outside 1 ... 6.\n\n" ZERKA_TABLE_TEXT "\n\n" ZERKA_WALK_TEXT "\n\n"
              "    >>> t.tuplets(2, 2, 50)\n"
              "    array([ 3,  5, 11, 17, 29, 41], dtype=uint32)");

// None means covers here but 2**64 - 1 in the module's function: on sieve(10**6) a walk without
// max ends at the last prime up to 1000063, and one that is to go further must name its max. The
// example adds up the 25 primes below 100.
inline constexpr char iter_primes_doc[] =
    PyDoc_STR("iter_primes($self, /, min=2, max=None)\n--\n\n"
              "An iterator over the primes of [min, max] as ints; max None is covers.\n\n"
              "It walks any range a buffer at a time (beyond covers as zerka.iter_primes\n"
              "does) and holds the table alive; a next() after the table is closed\n"
              "raises ValueError.\n\n"
              "    >>> sum(t.iter_primes(2, 100))\n"
              "    1060");

// path has no default, unlike open's, so the caller names the file that is written. As the lock is
// not waited for, a caller who wants to wait has to catch BlockingIOError and try again.
inline constexpr char save_doc[] =
    PyDoc_STR("save($self, /, path)\n--\n\n"
              "Writes the table to the file path (str, bytes or os.PathLike) as a prime\n"
              "table file, by the rules of the tool zerka: under an exclusive lock taken\n"
              "without waiting (BlockingIOError while another zerka run or program\n"
              "reads or writes it); a new file is made with mode 0600 less the umask.\n"
              "OSError's subclasses by errno, with the file's name, for the system's\n"
              "failures. The GIL is released while it writes.");

// The wait must be without the GIL: a question on another thread may need it to finish, and
// close() holding it would then wait forever. Since a second close does nothing, closing by hand
// inside a with block does no harm.
inline constexpr char close_doc[] =
    PyDoc_STR("close($self, /)\n--\n\n"
              "Frees the table's memory; every question afterwards raises\n"
              "ValueError, and so does covers (closed and repr() tell). Waits, with the\n"
              "GIL released, for the questions running on other threads; closing a\n"
              "closed table does nothing.");

// It is the same object and no copy, so the name bound by `as` is the table that the block's end
// closes.
inline constexpr char enter_doc[] =
    PyDoc_STR("__enter__($self, /)\n--\n\nReturns the table; the with block closes it.");

// `*exc_info` stands for the three values that a with statement passes: the exception's type,
// value and traceback, or None three times.
inline constexpr char exit_doc[] =
    PyDoc_STR("__exit__($self, /, *exc_info)\n--\n\nCloses the table.");

// Begins with prose, so CPython finds no signature and none is shown for the type; its first line
// names the two functions that give a table. In the example 10**6 = 15625 * 64 starts a block of
// 64 numbers, which ends at 1000063, the value of covers.
inline constexpr char table_doc[] =
    PyDoc_STR("A prime table in memory, from zerka.open or zerka.sieve.\n\n"
              "Its questions take Python ints and give Python results, or take integer\n"
              "arrays and give numpy arrays; they may be asked from many threads at\n"
              "once and run without the GIL where they take longer than its release.\n"
              "close() (or the end of a with block) frees its memory, once the\n"
              "questions in flight are done; it is also freed with the object.\n\n"
              "os.fork() waits for the questions running on other threads, and a\n"
              "question asked meanwhile waits for the fork: the child has every table\n"
              "of the parent, open or closed as it was, and asks them as the parent\n"
              "does. A table is not pickled nor copied (TypeError): save() it to a\n"
              "file, and zerka.open() that where it is needed.\n\n"
              "    >>> with zerka.sieve(10**6) as t:\n"
              "    ...     t.covers, t.count(2, 10**6), t.nth_prime(10), t.is_prime(97)\n"
              "    (1000063, 78498, 29, True)");

// Prose from the first word, as in table_doc, so nothing is cut off as a signature.
inline constexpr char iterator_doc[] =
    PyDoc_STR("An iterator over a range of primes, from zerka.iter_primes or\n"
              "Table.iter_primes: ints, a buffer at a time.");

// inspect.signature shows the default as it is written here, so it must be kept equal to the one
// the function uses. As the file is read whole and closed before the return, a later change to it
// does not reach the Table.
inline constexpr char open_doc[] =
    PyDoc_STR("open(path='primtab.o8')\n--\n\n"
              "Opens the prime table file path (str, bytes or os.PathLike), made by the\n"
              "tool zerka or by Table.save, and reads it whole into memory: a Table.\n\n"
              "The file is read under a shared lock taken without waiting and closed\n"
              "before the return, with the GIL released. Errors: OSError's subclasses\n"
              "by errno with the file's name (FileNotFoundError, PermissionError,\n"
              "IsADirectoryError, BlockingIOError while a zerka run writes it, ...),\n"
              "zerka.TableError for a file too short or not a prime table, MemoryError.");

// Split over more literals, but the same characters as elsewhere: `)`, a newline, `--` and two
// newlines, which CPython looks for exactly. The two errors for a bad max differ by range:
// sieve(1) and sieve(2**40) are ValueErrors, within 64 bits but no table's size; sieve(-1) and
// sieve(2**64) are OverflowErrors.
inline constexpr char sieve_doc[] =
    PyDoc_STR("sieve(max)\n"
              "--\n"
              "\n"
              "Sieves the table for max (2 <= max <= 4100000000) in memory, with no\n"
              "file, on the CPUs the process may run on, without the GIL: a Table\n"
              "with the same answers as open() of the file that `zerka max` writes.\n"
              "The largest takes 40 to 50 ms on 15 CPUs, 0.4 s on one. ValueError for\n"
              "a max below 2 or above 4100000000, OverflowError for one outside\n"
              "0 ... 2**64 - 1 (as for every number of the module), TypeError for\n"
              "anything but an integer, MemoryError. No question needs a table: one\n"
              "answers those within it from its bits, a lookup each.");

// Tells the rules of ZERKA_NUMBERS_RULE in words of its own, so a change to them has to be made in
// both places. The example's numbers bear each other out: there are 78498 primes up to 10**6, and
// the 78498th, 999983, is the last of them. The limit 4,100,000,063 is 64 * 64062500 + 63, the end
// of a block.
inline constexpr char module_doc[] =
    PyDoc_STR("Questions about the primes below 2**64: is n prime, how many primes in a\n"
              "range, the n-th prime, the next and previous prime, the primes of a\n"
              "range, and the prime k-tuplets.\n\n"
              "The module's functions need no table; they take Python ints, or integer\n"
              "arrays of any shape, which they answer in C++ over the CPUs without the\n"
              "GIL:\n\n"
              "    >>> import zerka, numpy\n"
              "    >>> zerka.count(10**9), zerka.nth_prime(10**6), zerka.is_prime(2**61 - 1)\n"
              "    (50847534, 15485863, True)\n"
              "    >>> zerka.is_prime(numpy.arange(10))\n"
              "    array([False, False,  True,  True, False,  True, False,  True, False, False])\n"
              "    >>> zerka.primes(10**18, 10**18 + 10)\n"
              "    array([1000000000000000003, 1000000000000000009], dtype=uint64)\n\n"
              "A Table, opened from a file that the tool zerka (or Table.save) wrote, or\n"
              "sieved in memory, asks the same questions as its methods and answers\n"
              "those within it (up to 4,100,000,063) from its bits, a lookup each:\n\n"
              "    >>> t = zerka.sieve(10**6)\n"
              "    >>> t.count(2, 10**6), t.nth_prime(78498), t.primes(100, 130)\n"
              "    (78498, 999983, array([101, 103, 107, 109, 113, 127], dtype=uint32))\n\n"
              "Numbers are integers of 0 ... 2**64 - 1: TypeError for floats, strings and\n"
              "bools (True, numpy.True_ and arrays of dtype bool, which numpy does not\n"
              "take as integers either), OverflowError for negatives and numbers of 2**64\n"
              "and more, never a truncation; ValueError for a question without an\n"
              "answer below 2**64 (a next prime above 2**64 - 59, a previous prime below\n"
              "2, the 0th prime or one past the last). Arrays of primes are of dtype\n"
              "uint32 where every answer is below 2**32, else uint64 (dtype= chooses).\n"
              "Masked arrays give masked arrays; a masked number where one integer is\n"
              "taken (a walk's bounds, sieve's max) is a TypeError. Files fail with\n"
              "OSError's subclasses (errno and filename set) or zerka.TableError.\n\n"
              "os.fork() waits for the questions of a Table running on other threads;\n"
              "the module's own functions hold nothing a child could wait on.");

// As a ValueError it is also caught by a handler meant for bad arguments, so one for this error
// has to stand before it. errno tells the two cases apart by the module's own constants.
inline constexpr char table_error_doc[] =
    PyDoc_STR("A file that is no prime table: too short to hold a word (errno\n"
              "zerka.TOO_SHORT), or not beginning as every table does (zerka.NOT_A_TABLE).\n"
              "A ValueError; errno, strerror and filename as OSError has them.");

// The end of a block is max with its six low bits set: 10**6 is a multiple of 64, so 63 is added;
// by the same rule a max of 100 gives 127. Numbers between max and covers are thus answered from
// the bits too.
inline constexpr char covers_doc[] =
    PyDoc_STR("The largest number the table covers: the end of its last 64-number block\n"
              "(4100000063 for the largest table, 1000063 for sieve(10**6)). ValueError\n"
              "once the table is closed, as every question raises: a closed table covers\n"
              "nothing (the library's zerka_covers gives 0 for no handle).");

// It can be read without a ValueError, but the answer may be out of date at once if another thread
// closes the table; a question asked after the test can still raise.
inline constexpr char closed_doc[] =
    PyDoc_STR("Whether the table was closed; the one property a closed table keeps.");

// Both pickle and copy come to __reduce__ through __reduce_ex__, so this one method refuses both.
inline constexpr char reduce_doc[] =
    PyDoc_STR("__reduce__($self, /)\n--\n\n"
              "Refuses pickling and copying (TypeError): save() the table to a file,\n"
              "and zerka.open() that.");

}  // namespace zerka::internal

#endif
