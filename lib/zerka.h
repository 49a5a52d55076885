/* SPDX-License-Identifier: BSD-2-Clause */
/* libzerka: questions about the primes up to 4,100,000,063 answered from a
 * zerka prime table, and about every number below 2^64 with a table or
 * none, for C and any language that calls C.
 *
 * A handle holds a table in memory of its own: zerka_open reads a whole one
 * from a file, zerka_open_range the part of one that some questions need,
 * and zerka_sieve makes one with no file at all. Every question
 * afterwards is answered from that memory, costs no system call, and never
 * changes, whatever happens to the file. A handle may be asked and saved
 * from many threads at once; only zerka_close must not race with another
 * call on the same handle.
 *
 * Every function but zerka_close, zerka_strerror, zerka_version and
 * zerka_covers returns 0 or an error, and gives its result through a
 * pointer, which it leaves alone on an error. No function prints, ends the
 * process, throws, or changes a signal's disposition. The errors:
 *   a positive errno value  from the system: ENOENT, EACCES, EISDIR, EIO,
 *                           ENOSPC, ENOMEM (memory that cannot be had),
 *                           EAGAIN (a zerka run or a save holds the table
 *                           file), ...
 *   ERANGE                  the table holds no answer: a number past its
 *                           end, or no such prime in it; a question never
 *                           gets a partial answer
 *   EINVAL                  a null pointer, a bound or k out of bounds, or a
 *                           question without an answer (the 0th prime, a
 *                           buffer of no room)
 *   ZERKA_TOO_SHORT         the file holds no whole word (the tool's status 3)
 *   ZERKA_NOT_A_TABLE       the file does not begin as every prime table
 *                           begins (the tool's status 4)
 * A question's checks come in this order: EINVAL, then an empty range
 * (min > max: nothing in it, whatever the table covers), then ERANGE.
 * See zerka(3). */
#ifndef ZERKA_H
#define ZERKA_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ZERKA_API __attribute__((visibility("default")))
#else
#define ZERKA_API
#endif

/* The version of this header, the project's one version; zerka_version
 * gives the library's. */
#define ZERKA_VERSION_MAJOR 1
#define ZERKA_VERSION_MINOR 3
#define ZERKA_VERSION_PATCH 0
#define ZERKA_VERSION_TEXT_(n) #n
#define ZERKA_VERSION_TEXT(n) ZERKA_VERSION_TEXT_(n)
/* "1.3.0" */
#define ZERKA_VERSION                                                                              \
    ZERKA_VERSION_TEXT(ZERKA_VERSION_MAJOR)                                                        \
    "." ZERKA_VERSION_TEXT(ZERKA_VERSION_MINOR) "." ZERKA_VERSION_TEXT(ZERKA_VERSION_PATCH)

/* The largest bound of a table: zerka and zerka_sieve make the tables for
 * 2 ... ZERKA_LIMIT, and the largest covers up to ZERKA_LIMIT + 63, the end
 * of its last 64-number block. A multiple of 64. */
#define ZERKA_LIMIT 4100000000u
/* The table file that zerka writes and reads when none is named, in the
 * current folder. */
#define ZERKA_DEFAULT_TABLE "primtab.o8"
/* The largest k of the prime k-tuplets (the sextuplets); k runs from 1,
 * the primes themselves. */
#define ZERKA_TUPLET_K_MAX 6

/* The two errors of a file that is no table; negative, beside errno's. */
#define ZERKA_TOO_SHORT (-3)
#define ZERKA_NOT_A_TABLE (-4)

/* An open table: its words and their index. */
typedef struct zerka_table zerka_table;

/* The version of the library that runs, "1.3.0": ZERKA_VERSION of the
 * header it was built with. */
ZERKA_API const char* zerka_version(void);

/* Opens the table file `path`, reads and checks it as the tool's listing
 * does, and indexes it; *table is then the handle. The file is read under
 * the same shared lock as the tool's (EAGAIN while a zerka run writes it),
 * on the CPUs that the process may run on, and closed before the return.
 * Costs the file's bytes read, about 0.8% more memory than the table's
 * bytes, and on a regular file the reads alone: its extent is its size (a
 * larger file counts as the largest table). Anything else (a pipe, a
 * device, or a file of /proc that says it is empty) is read as the tool
 * reads it: one read, and where that fills 256 KiB, one read more. A fifo
 * with no writer holds the open until one comes, as it holds cat.
 * Errors: EINVAL (a null pointer), the open's and the read's errno (ENOENT,
 * EACCES, EISDIR, EAGAIN, EIO: also a file cut while it is read), ENOMEM,
 * ZERKA_TOO_SHORT, ZERKA_NOT_A_TABLE. */
ZERKA_API int zerka_open(const char* path, zerka_table** table);

/* Opens the table file `path` as zerka_open does (the same lock, the same
 * check of word 0, the same errors), but reads only word 0 and the words
 * that hold the numbers of [min, max]: a handle for a question or a few
 * about one part of a large table. It answers about the numbers from the
 * start of min's 64-number block, 64 * (min / 64), to zerka_covers, which
 * is the end of what it read: the end of max's block, or the file's end
 * where that comes first. Every question that needs a number outside them
 * fails with ERANGE, as one past the end does: an is_prime of such a
 * number, a count or a walk that reaches out of them, a next or previous
 * prime that is not within them, and every n-th prime unless min < 64
 * (ranks count from 2). When min lies past the file's end, nothing more
 * than word 0 is read, zerka_covers is the file's end, and every question
 * fails so. zerka_save of a handle whose range does not start at 0 is
 * EINVAL: it holds no table.
 * Costs the range's bytes read (on a regular file, two reads for a small
 * range: one word near the top of the cached largest table is opened,
 * asked and closed in about 25 us; a large range is read and indexed on
 * the CPUs as zerka_open reads a file) and memory for them;
 * the handle takes the address space of words 0 ... max / 64 and their
 * index, but only the range's pages are ever touched. A pipe or a device
 * is read by the stream rule of zerka_open, from its start up to max's
 * word (one read, and where that fills 256 KiB, one read more), and only
 * the range's words are kept.
 * Errors: EINVAL (a null pointer, min > max), and those of zerka_open:
 * the open's and the read's errno, ENOMEM, ZERKA_TOO_SHORT,
 * ZERKA_NOT_A_TABLE. */
ZERKA_API int zerka_open_range(const char* path, uint32_t min, uint32_t max, zerka_table** table);

/* Sieves the table for `max` (2 <= max <= 4,100,000,000) into a new handle,
 * on the CPUs that the process may run on: the same words, covers and
 * answers as zerka_open of the file that `zerka max` writes. No file is
 * touched. The largest table takes about as long as the tool takes to make
 * it (40 to 50 ms on 15 CPUs, 0.4 s on one), and no more memory than the
 * handle then holds, about 1.01 times the table's bytes: the sieve works in
 * the handle's own words.
 * Errors: EINVAL (a null pointer, a max out of bounds), ENOMEM (nothing is
 * left behind). */
ZERKA_API int zerka_sieve(uint32_t max, zerka_table** table);

/* Writes the handle's words to `path` as a table file, by the tool's
 * rules: under an exclusive lock taken without waiting; a new file appears
 * under its name already locked, with mode 0600 (less the umask); an
 * existing one is written from its first byte and never shortened; a
 * failure leaves what was written a correct start of the table, no disk
 * space reserved past it and no file of the save's making. Runs on the
 * calling thread, through a buffer of its own. A pipe whose reader left is
 * EPIPE and a file-size limit EFBIG, never a SIGPIPE or SIGXFSZ that the
 * caller did not raise: the call takes back the one its write raised. A
 * fifo with no reader holds the save until one comes.
 * Errors: EINVAL (a null pointer, a handle of zerka_open_range whose range
 * does not start at 0), EAGAIN (the file is locked by a zerka run, a save
 * or a zerka_open), ENOMEM, and the open's, the write's and the close's
 * errno (ENOENT, EACCES, EISDIR, ENOSPC, EFBIG, EPIPE, EIO, ...). */
ZERKA_API int zerka_save(const zerka_table* table, const char* path);

/* Frees the handle and all its memory; a null `table` is nothing. */
ZERKA_API void zerka_close(zerka_table* table);

/* The words of an error: "The table holds no answer ..." for ERANGE,
 * "is too short" and "is not a prime table" for the two table errors, as
 * the tool says them, and strerror's text for any other errno value. 0
 * gives "Success", any number that is no error "Unknown error" (on glibc).
 * Never null; the text is constant.
 * Errors: none. */
ZERKA_API const char* zerka_strerror(int error);

/* The largest number the table covers: the end of the 64-number block of
 * its last word, 64 * words - 1 (4,100,000,063 for the largest table); of
 * a handle of zerka_open_range, the end of what it read. Every question
 * about a number above it fails with ERANGE. 0 for a null table.
 * Errors: none. */
ZERKA_API uint32_t zerka_covers(const zerka_table* table);

/* *prime = 1 when n is prime, else 0. One bit looked at.
 * Errors: EINVAL (a null pointer), ERANGE (n above zerka_covers). */
ZERKA_API int zerka_is_prime(const zerka_table* table, uint32_t n, int* prime);

/* *count = the number of primes in [min, max]; 0 when min > max. Costs two
 * lookups in the index and at most half a section's popcounts (64 words)
 * at each end, whatever the range: about 0.2 us on the largest table.
 * Errors: EINVAL (a null pointer), ERANGE (max above zerka_covers, with
 * min <= max). */
ZERKA_API int zerka_count(const zerka_table* table, uint32_t min, uint32_t max, uint64_t* count);

/* *prime = the n-th prime, n = 1 giving 2. Costs a search of about 8
 * steps in the index and at most a section's popcounts (128 words): about
 * 0.4 us.
 * Errors: EINVAL (a null pointer, n = 0), ERANGE (an n beyond the primes
 * the table holds). */
ZERKA_API int zerka_nth_prime(const zerka_table* table, uint64_t n, uint32_t* prime);

/* *prime = the least prime >= n. Scans n's section of the index, then goes
 * through the index.
 * Errors: EINVAL (a null pointer), ERANGE (no prime from n up to
 * zerka_covers). */
ZERKA_API int zerka_next_prime(const zerka_table* table, uint32_t n, uint32_t* prime);

/* *prime = the greatest prime <= n.
 * Errors: EINVAL (a null pointer), ERANGE (n below 2, or above
 * zerka_covers). */
ZERKA_API int zerka_prev_prime(const zerka_table* table, uint32_t n, uint32_t* prime);

/* Fills out[0 ... *got - 1] with up to `capacity` primes of [*from, max] in
 * ascending order, and moves *from past the last one given: to max + 1 once
 * the range is done (even when *got equals the capacity), so that a loop of
 * calls walks any range with one buffer; *got is 0 when no prime is left.
 * A *from above max is an empty range: *got = 0, *from unchanged. About a
 * nanosecond a prime.
 * Errors: EINVAL (a null pointer, a capacity of 0), ERANGE (max above
 * zerka_covers, with *from <= max; nothing given, *from unchanged).
 *
 *     uint32_t from = min, primes[4096];
 *     size_t got;
 *     while (zerka_primes(t, &from, max, primes, 4096, &got) == 0 && got > 0)
 *         use(primes, got);
 */
ZERKA_API int zerka_primes(const zerka_table* table, uint32_t* from, uint32_t max, uint32_t* out,
                           size_t capacity, size_t* got);

/* Prime k-tuplets, the constellations of k primes as close as they can
 * be, by their admissible patterns:
 *   k = 1  p (the primes, as zerka_count and zerka_primes)
 *   k = 2  twins        (p, p+2)
 *   k = 3  triplets     (p, p+2, p+6) and (p, p+4, p+6)
 *   k = 4  quadruplets  (p, p+2, p+6, p+8)
 *   k = 5  quintuplets  (p, p+2, p+6, p+8, p+12) and (p, p+4, p+6, p+10, p+12)
 *   k = 6  sextuplets   (p, p+4, p+6, p+10, p+12, p+16)
 * as primesieve counts them: (3, 5, 7) is no triplet, (5, 7, 11, 13, 17, 19)
 * no sextuplet.
 *
 * *count = the k-tuplets all of whose members lie in [min, max]; 0 when
 * min > max. The first count of a k that gets past the checks builds that
 * k's index (a pass over the table on the CPUs that the process may run
 * on, at most 16: about 6 to 10 ms on 15 CPUs for the largest table, 30 to
 * 130 ms on one; and 0.8% of the table's bytes), once per handle, whichever
 * thread asks; then a count costs about what zerka_count costs (0.4 to
 * 0.7 us for a random range of the largest table). Where the index cannot
 * get its memory, every count of that k is a pass over the range's words
 * instead (the whole largest table: 30 to 100 ms on one thread).
 * Errors: EINVAL (a null pointer, k outside 1 ... 6), ERANGE (max above
 * zerka_covers, with min <= max). */
ZERKA_API int zerka_count_tuplets(const zerka_table* table, int k, uint32_t min, uint32_t max,
                                  uint64_t* count);

/* Fills out[0 ... *got - 1] with up to `capacity` first members p of the
 * k-tuplets all of whose members lie in [*from, max], in ascending order,
 * and moves *from as zerka_primes does: a loop of calls walks any range
 * with one buffer. Needs no index: a pass over the range's words (the
 * whole largest table in about 0.3 s on one thread).
 * Errors: EINVAL (a null pointer, k outside 1 ... 6, a capacity of 0),
 * ERANGE (max above zerka_covers, with *from <= max). */
ZERKA_API int zerka_tuplets(const zerka_table* table, int k, uint32_t* from, uint32_t max,
                            uint32_t* out, size_t capacity, size_t* got);

/* Questions about one number below 2^64. `table` may be NULL: the call
 * then needs no table. Where a handle holds n (from its lowest number to
 * zerka_covers: the whole table, or a ranged open's range), its bits
 * answer; outside, the call answers as with no table. Beyond a table,
 * primality is exact, never probable: trial division by the odd primes
 * below 512, then strong probable-prime tests (Miller-Rabin) to a set of
 * bases proven to pass no composite below 2^64 (2, 325, 9375, 28178,
 * 450775, 9780504, 1795265022; smaller proven sets below 3.5e12). A
 * number is prime for the three calls as zerka_is_prime64 says, so that
 * they always agree. Like the other questions they cost no system call
 * and no memory, and may be asked from many threads at once. The costs
 * below are one thread's on an AMD EPYC (Zen 5).
 *
 * *prime = 1 when n is prime, else 0. Beyond a table, 75 ns for a random
 * odd 64-bit number (a few ns for the 80% that trial division decides,
 * 0.22 us for another composite, 0.65 us for a prime near 2^64; GMP's
 * mpz_probab_prime_p(n, 25) takes 0.3 us); within it one bit.
 * Errors: EINVAL (a null `prime`). */
ZERKA_API int zerka_is_prime64(const zerka_table* table, uint64_t n, int* prime);

/* *prime = the least prime >= n. Beyond a table: the 64 odd numbers from n
 * on sieved by the odd primes below 256, then the test on the survivors in
 * their order, four at a time, and the next 64 where none is prime; about
 * 1 us for a random 64-bit number (PARI's nextprime 3.2 us). Where a table
 * holds n but no prime from n to its end, the search goes on past it.
 * Errors: EINVAL (a null `prime`), ERANGE (n above
 * 18,446,744,073,709,551,557 = 2^64 - 59, the largest prime below 2^64). */
ZERKA_API int zerka_next_prime64(const zerka_table* table, uint64_t n, uint64_t* prime);

/* *prime = the greatest prime <= n, as zerka_next_prime64 finds the least
 * one, with the numbers before n.
 * Errors: EINVAL (a null `prime`), ERANGE (n below 2). */
ZERKA_API int zerka_prev_prime64(const zerka_table* table, uint64_t n, uint64_t* prime);

/* Questions about the ranges of every number below 2^64: the primes, and
 * the prime k-tuplets by the patterns above. `table` may be NULL: the call
 * then needs no table. Where a handle holds the numbers (from its lowest to
 * zerka_covers) its words answer; below 2^32 with no table, the primes
 * below every multiple of 2^16, which the library holds as constant data,
 * and a stretch of at most 2^15 numbers sieved at each end (tens of
 * microseconds); elsewhere the range sieve, which takes its sieving primes
 * (those up to the root of the range's end) from a whole table where it
 * holds them and sieves the others itself, a few at a time. A narrow range
 * high up (a few million numbers near 2^64, fewer lower down) is sieved by
 * the small primes alone and its survivors tested one by one, as
 * zerka_is_prime64 tests. The answers are exact, and the same with any
 * table or none.
 *
 * Unlike the questions above, these may allocate and start threads where
 * they sieve: they reserve at most 64 MiB of memory beyond the handle's own
 * (ENOMEM, with nothing left behind, where it cannot be had), and work on
 * the CPUs that the process may run on, one call at a time (a call that
 * finds the threads taken by another sieves on its caller's thread; a
 * thread that cannot be started means one fewer). They are safe from many
 * threads at once, on one handle or none. Their cost is the range sieve's:
 * about as long as primesieve takes to count the same range, less where the
 * range is narrow and high (see zerka(3) for the figures). */

/* *count = the primes in [min, max]; 0 when min > max.
 * Errors: EINVAL (a null pointer), ENOMEM. */
ZERKA_API int zerka_count64(const zerka_table* table, uint64_t min, uint64_t max, uint64_t* count);

/* *prime = the n-th prime, n = 1 giving 2. From the table where it holds
 * that prime; up to n = 203,280,221 (the primes below 2^32) from the
 * counts held in the library and one stretch of 2^16 numbers sieved; past
 * it, the range sieve counts the primes from 2^32 up to the one sought, so
 * that its cost grows with the prime (see zerka(3)).
 * Errors: EINVAL (a null pointer, n = 0), ERANGE (n above
 * 425,656,284,035,217,743, the primes below 2^64), ENOMEM. */
ZERKA_API int zerka_nth_prime64(const zerka_table* table, uint64_t n, uint64_t* prime);

/* Fills out[0 ... *got - 1] with up to `capacity` primes of [*from, max] in
 * ascending order, and moves *from as zerka_primes does: past the last one
 * given, or to max + 1 once the range is done (even when *got equals the
 * capacity); where max + 1 would wrap (max = 2^64 - 1), to 2^64 - 58, past
 * the last prime below 2^64, unless *from lies past it already. A *from
 * above max is an empty range: *got = 0, *from unchanged. A call sieves
 * about as far as its capacity needs.
 * Errors: EINVAL (a null pointer, a capacity of 0), ENOMEM. */
ZERKA_API int zerka_primes64(const zerka_table* table, uint64_t* from, uint64_t max, uint64_t* out,
                             size_t capacity, size_t* got);

/* *count = the k-tuplets all of whose members lie in [min, max]; 0 when
 * min > max.
 * Errors: EINVAL (a null pointer, k outside 1 ... 6), ENOMEM. */
ZERKA_API int zerka_count_tuplets64(const zerka_table* table, int k, uint64_t min, uint64_t max,
                                    uint64_t* count);

/* Fills out[0 ... *got - 1] with up to `capacity` first members of the
 * k-tuplets all of whose members lie in [*from, max], in ascending order,
 * and moves *from as zerka_primes64 does.
 * Errors: EINVAL (a null pointer, k outside 1 ... 6, a capacity of 0),
 * ENOMEM. */
ZERKA_API int zerka_tuplets64(const zerka_table* table, int k, uint64_t* from, uint64_t max,
                              uint64_t* out, size_t capacity, size_t* got);

#ifdef __cplusplus
}
#endif

#endif
