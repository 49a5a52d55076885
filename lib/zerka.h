/* libzerka: questions about the primes up to 4,100,000,063 answered from a
 * zerka prime table file, for C and any language that calls C.
 *
 * zerka_open reads the whole table into memory of the handle's own and
 * indexes it as it reads; every question afterwards is answered from that
 * memory, costs no system call, and never changes, whatever happens to the
 * file. A handle may be queried from many threads at once; only
 * zerka_close must not race with a question on the same handle.
 *
 * Every function but zerka_close, zerka_strerror and zerka_covers returns 0
 * or an error, and gives its result through a pointer, which it leaves
 * alone on an error. No function prints, ends the process or touches a
 * signal's disposition. The errors:
 *   a positive errno value  from the system: ENOENT, EACCES, EISDIR, EIO,
 *                           ENOMEM (an open that cannot get its memory),
 *                           EAGAIN (a zerka run is writing the table), ...
 *   ERANGE                  a number or count that the table does not
 *                           cover: a question never gets a partial answer
 *   EINVAL                  a null pointer, or a question without an answer
 *                           (the 0th prime, a buffer of no room)
 *   ZERKA_TOO_SHORT         the file holds no whole word (the tool's status 3)
 *   ZERKA_NOT_A_TABLE       the file does not begin as every prime table
 *                           begins (the tool's status 4)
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

/* The two errors of a file that is no table; negative, beside errno's. */
#define ZERKA_TOO_SHORT (-3)
#define ZERKA_NOT_A_TABLE (-4)

/* An open table: its words and their index. */
typedef struct zerka_table zerka_table;

/* Opens the table file `path`, reads and checks it as the tool's listing
 * does, and indexes it; *table is then the handle. The file is read under
 * the same shared lock as the tool's (EAGAIN while a zerka run writes it),
 * on the CPUs that the process may run on, and closed before the return.
 * Costs the file's bytes read, about 0.8% more memory than the table's
 * bytes, and on a regular file the reads alone: its extent is its size (a
 * larger file counts as the largest table). Anything else (a pipe, a
 * device) is read as the tool reads it: one read, and where that fills
 * 256 KiB, one read more. */
ZERKA_API int zerka_open(const char* path, zerka_table** table);

/* Frees the handle and all its memory; a null `table` is nothing. */
ZERKA_API void zerka_close(zerka_table* table);

/* The words of an error: strerror's text for an errno value, "is too
 * short" and "is not a prime table" for the two table errors, as the tool
 * says them. Never null; the text is constant. */
ZERKA_API const char* zerka_strerror(int error);

/* The largest number the table covers: the end of the 64-number block of
 * its last word, 64 * words - 1 (4,100,000,063 for the largest table).
 * Every question about a number above it fails with ERANGE. 0 for a null
 * table. */
ZERKA_API uint32_t zerka_covers(const zerka_table* table);

/* *prime = 1 when n is prime, else 0. One bit looked at. */
ZERKA_API int zerka_is_prime(const zerka_table* table, uint32_t n, int* prime);

/* *count = the number of primes in [min, max]; 0 when min > max. ERANGE
 * when max is above zerka_covers. Costs two lookups in the index and at
 * most half a section's popcounts (64 words) at each end, whatever the
 * range: about 0.2 us on the largest table. */
ZERKA_API int zerka_count(const zerka_table* table, uint32_t min, uint32_t max, uint64_t* count);

/* *prime = the n-th prime, n = 1 giving 2. EINVAL for n = 0, ERANGE for an
 * n beyond the primes the table holds. Costs a search of about 8 steps in
 * the index and at most a section's popcounts (128 words): about 0.4 us. */
ZERKA_API int zerka_nth_prime(const zerka_table* table, uint64_t n, uint32_t* prime);

/* *prime = the least prime >= n. ERANGE when there is none up to
 * zerka_covers. Scans n's section of the index, then goes through the index. */
ZERKA_API int zerka_next_prime(const zerka_table* table, uint32_t n, uint32_t* prime);

/* *prime = the greatest prime <= n. ERANGE below 2 and above
 * zerka_covers. */
ZERKA_API int zerka_prev_prime(const zerka_table* table, uint32_t n, uint32_t* prime);

/* Fills out[0 ... *got - 1] with up to `capacity` primes of [*from, max] in
 * ascending order, and moves *from past the last one given (past max once
 * the range is done), so that a loop of calls walks any range with one
 * buffer: *got is 0 when no prime is left. ERANGE when max is above
 * zerka_covers (and nothing given); EINVAL for a capacity of 0. About a
 * nanosecond a prime.
 *
 *     uint32_t from = min, primes[4096];
 *     size_t got;
 *     while (zerka_primes(t, &from, max, primes, 4096, &got) == 0 && got > 0)
 *         use(primes, got);
 */
ZERKA_API int zerka_primes(const zerka_table* table, uint32_t* from, uint32_t max, uint32_t* out,
                           size_t capacity, size_t* got);

#ifdef __cplusplus
}
#endif

#endif
