// SPDX-License-Identifier: BSD-2-Clause
// The words of help() on the module, its types and their methods and
// properties: each function's signature line (which inspect.signature
// reads), what it takes, gives and raises, and an example.
#ifndef ZERKA_PYTHON_DOCSTRINGS_HPP
#define ZERKA_PYTHON_DOCSTRINGS_HPP

#include "python.hpp"

namespace zerka::internal {

inline constexpr char is_prime_doc[] =
    PyDoc_STR("is_prime($self, /, n)\n--\n\n"
              "Whether n is prime.\n\n"
              "n is an int, giving a bool, or anything numpy makes an integer array of\n"
              "(an array of any integer dtype, a list, a tuple, a numpy integer), giving\n"
              "an array of dtype bool of its shape (a numpy bool for a 0-d one), all\n"
              "computed without the GIL. Every number must lie in 0 ... 2**32 - 1\n"
              "(OverflowError otherwise) and be an integer (TypeError for floats, bools,\n"
              "strings); ValueError for one past the table's end, covers. One bad\n"
              "element fails the whole call. A masked array (numpy.ma) gives a masked\n"
              "array, masked where any input is, as numpy's functions broadcast masks:\n"
              "its masked numbers are not asked, nor checked.\n\n"
              "    >>> t.is_prime(97), t.is_prime([97, 99])\n"
              "    (True, array([ True, False]))");

inline constexpr char count_doc[] =
    PyDoc_STR("count($self, /, min, max)\n--\n\n"
              "The number of primes in [min, max]; 0 when min > max.\n\n"
              "min and max are ints, giving an int, or integer arrays, broadcast\n"
              "against each other as numpy broadcasts, giving a uint64 array; the\n"
              "rules of is_prime hold. ValueError for a max past covers (with\n"
              "min <= max). A lookup whatever the range: about 0.2 us.\n\n"
              "    >>> t.count(2, 10**6)\n"
              "    78498");

inline constexpr char nth_prime_doc[] =
    PyDoc_STR("nth_prime($self, /, n)\n--\n\n"
              "The n-th prime, n = 1 giving 2.\n\n"
              "n is an int or an integer array (giving a uint32 array); the rules\n"
              "of is_prime hold. ValueError for n = 0 and for an n beyond the\n"
              "primes the table holds.\n\n"
              "    >>> t.nth_prime(1000)\n"
              "    7919");

inline constexpr char next_prime_doc[] =
    PyDoc_STR("next_prime($self, /, n)\n--\n\n"
              "The least prime >= n.\n\n"
              "n is an int or an integer array (giving a uint32 array); the rules of\n"
              "is_prime hold. ValueError where no prime lies from n up to covers.\n\n"
              "    >>> t.next_prime(1000)\n"
              "    1009");

inline constexpr char prev_prime_doc[] =
    PyDoc_STR("prev_prime($self, /, n)\n--\n\n"
              "The greatest prime <= n.\n\n"
              "n is an int or an integer array (giving a uint32 array); the rules of\n"
              "is_prime hold. ValueError for n < 2 and for n past covers.\n\n"
              "    >>> t.prev_prime(1000)\n"
              "    997");

inline constexpr char count_tuplets_doc[] =
    PyDoc_STR("count_tuplets($self, /, k, min, max)\n"
              "--\n"
              "\n"
              "The prime k-tuplets all of whose members lie in [min, max].\n"
              "\n"
              "k = 1 counts the primes, 2 the twins (p, p+2), 3 the triplets (p, p+2,\n"
              "p+6) and (p, p+4, p+6), 4 the quadruplets (p, p+2, p+6, p+8), 5 the\n"
              "quintuplets (p, p+2, p+6, p+8, p+12) and (p, p+4, p+6, p+10, p+12), 6\n"
              "the sextuplets (p, p+4, p+6, p+10, p+12, p+16), as primesieve counts\n"
              "them. k, min and max are ints, giving an int, or integer arrays,\n"
              "broadcast, giving a uint64 array; the rules of is_prime hold for all\n"
              "three (OverflowError for a k outside 0 ... 2**32 - 1 too). ValueError\n"
              "for k outside 1 ... 6 and for a max past covers. The first count of a k\n"
              "makes its index (6 to 130 ms for the largest table), without the GIL;\n"
              "later counts are lookups.\n"
              "\n"
              "    >>> t.count_tuplets(2, 2, 10**6)\n"
              "    8169");

inline constexpr char primes_doc[] =
    PyDoc_STR("primes($self, /, min, max)\n"
              "--\n"
              "\n"
              "The primes of [min, max] as a 1-D numpy array of dtype uint32.\n"
              "\n"
              "min and max are integers (ints or numpy integers): OverflowError for one\n"
              "outside 0 ... 2**32 - 1 and TypeError for anything else, as is_prime has\n"
              "them; ValueError for a max past covers (with min <= max). The array has\n"
              "the exact size of the range's count and is filled in place without the\n"
              "GIL, about a nanosecond a prime; it is all the memory the call takes.\n"
              "\n"
              "    >>> t.primes(100, 130)\n"
              "    array([101, 103, 107, 109, 113, 127], dtype=uint32)");

inline constexpr char tuplets_doc[] =
    PyDoc_STR("tuplets($self, /, k, min, max)\n"
              "--\n"
              "\n"
              "The first members of the k-tuplets of [min, max] (see count_tuplets)\n"
              "as a 1-D numpy array of dtype uint32, filled as primes fills its own.\n"
              "k, min and max are integers by the rules of primes (OverflowError,\n"
              "TypeError); ValueError for k outside 1 ... 6 and for a max past covers.\n"
              "\n"
              "    >>> t.tuplets(2, 2, 50)\n"
              "    array([ 3,  5, 11, 17, 29, 41], dtype=uint32)");

inline constexpr char iter_primes_doc[] =
    PyDoc_STR("iter_primes($self, /, min=2, max=None)\n--\n\n"
              "An iterator over the primes of [min, max] as ints; max None is covers.\n\n"
              "It walks any range a buffer at a time and holds the table alive; a\n"
              "next() after the table is closed raises ValueError. A max past covers\n"
              "raises ValueError here, not in the loop.\n\n"
              "    >>> sum(t.iter_primes(2, 100))\n"
              "    1060");

inline constexpr char save_doc[] =
    PyDoc_STR("save($self, /, path)\n--\n\n"
              "Writes the table to the file path (str, bytes or os.PathLike) as a prime\n"
              "table file, by the rules of the tool zerka: under an exclusive lock taken\n"
              "without waiting (BlockingIOError while another zerka run or program\n"
              "reads or writes it); a new file is made with mode 0600 less the umask.\n"
              "OSError's subclasses by errno, with the file's name, for the system's\n"
              "failures. The GIL is released while it writes.");

inline constexpr char close_doc[] =
    PyDoc_STR("close($self, /)\n--\n\n"
              "Frees the table's memory; every question afterwards raises\n"
              "ValueError, and so does covers (closed and repr() tell). Waits, with the\n"
              "GIL released, for the questions running on other threads; closing a\n"
              "closed table does nothing.");

inline constexpr char enter_doc[] =
    PyDoc_STR("__enter__($self, /)\n--\n\nReturns the table; the with block closes it.");

inline constexpr char exit_doc[] =
    PyDoc_STR("__exit__($self, /, *exc_info)\n--\n\nCloses the table.");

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

inline constexpr char iterator_doc[] =
    PyDoc_STR("An iterator over a range of primes of a zerka.Table, from\n"
              "Table.iter_primes: ints, a buffer at a time.");

inline constexpr char open_doc[] =
    PyDoc_STR("open(path='primtab.o8')\n--\n\n"
              "Opens the prime table file path (str, bytes or os.PathLike), made by the\n"
              "tool zerka or by Table.save, and reads it whole into memory: a Table.\n\n"
              "The file is read under a shared lock taken without waiting and closed\n"
              "before the return, with the GIL released. Errors: OSError's subclasses\n"
              "by errno with the file's name (FileNotFoundError, PermissionError,\n"
              "IsADirectoryError, BlockingIOError while a zerka run writes it, ...),\n"
              "zerka.TableError for a file too short or not a prime table, MemoryError.");

inline constexpr char sieve_doc[] =
    PyDoc_STR("sieve(max)\n"
              "--\n"
              "\n"
              "Sieves the table for max (2 <= max <= 4100000000) in memory, with no\n"
              "file, on the CPUs the process may run on, without the GIL: a Table\n"
              "with the same answers as open() of the file that `zerka max` writes.\n"
              "The largest takes 40 to 50 ms on 15 CPUs, 0.4 s on one. ValueError for\n"
              "a max below 2 or above 4100000000, OverflowError for one outside\n"
              "0 ... 2**32 - 1 (as for every number of the module), TypeError for\n"
              "anything but an integer, MemoryError.");

inline constexpr char module_doc[] =
    PyDoc_STR("Questions about the primes up to 4,100,000,063 answered from a zerka prime\n"
              "table: is n prime, how many primes in a range, the n-th prime, the next\n"
              "and previous prime, the primes of a range, and the prime k-tuplets.\n\n"
              "A table is opened from a file that the tool zerka (or Table.save) wrote,\n"
              "or sieved in memory; its questions take Python ints, or integer arrays of\n"
              "any shape, which they answer in C++ without the GIL:\n\n"
              "    >>> import zerka, numpy\n"
              "    >>> t = zerka.sieve(10**6)\n"
              "    >>> t.count(2, 10**6), t.nth_prime(78498), t.is_prime(999983)\n"
              "    (78498, 999983, True)\n"
              "    >>> t.is_prime(numpy.arange(10))\n"
              "    array([False, False,  True,  True, False,  True, False,  True, False, False])\n"
              "    >>> t.primes(100, 130)\n"
              "    array([101, 103, 107, 109, 113, 127], dtype=uint32)\n\n"
              "Numbers are integers of 0 ... 2**32 - 1: TypeError for floats, strings and\n"
              "bools (True, numpy.True_ and arrays of dtype bool, which numpy does not\n"
              "take as integers either), OverflowError for negatives and numbers of 2**32\n"
              "and more, never a truncation; ValueError for a number past the table's end\n"
              "(Table.covers) or a question without an answer. Masked arrays give masked\n"
              "arrays; a masked number where one integer is taken (a walk's bounds,\n"
              "sieve's max) is a TypeError. Files fail with OSError's subclasses (errno\n"
              "and filename set) or zerka.TableError.");

inline constexpr char table_error_doc[] =
    PyDoc_STR("A file that is no prime table: too short to hold a word (errno\n"
              "zerka.TOO_SHORT), or not beginning as every table does (zerka.NOT_A_TABLE).\n"
              "A ValueError; errno, strerror and filename as OSError has them.");

inline constexpr char covers_doc[] =
    PyDoc_STR("The largest number the table covers: the end of its last 64-number block\n"
              "(4100000063 for the largest table, 1000063 for sieve(10**6)). ValueError\n"
              "once the table is closed, as every question raises: a closed table covers\n"
              "nothing (the library's zerka_covers gives 0 for no handle).");

inline constexpr char closed_doc[] =
    PyDoc_STR("Whether the table was closed; the one property a closed table keeps.");

inline constexpr char reduce_doc[] =
    PyDoc_STR("__reduce__($self, /)\n--\n\n"
              "Refuses pickling and copying (TypeError): save() the table to a file,\n"
              "and zerka.open() that.");

}  // namespace zerka::internal

#endif
