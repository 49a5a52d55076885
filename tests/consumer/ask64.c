/* SPDX-License-Identifier: BSD-2-Clause */
/* Asks libzerka about numbers far past any table, with none. */
#include <stdio.h>
#include <zerka.h>

int main(void)
{
    uint64_t count, nth;
    /* The range starts at 10^12 + 1 because both ends count, which makes it the printed difference
       of pi. */
    int prime, error = zerka_count64(NULL, 1000000000001, 1001000000000, &count);
    /* The first error skips the remaining calls, so the results are printed only once all three
       are set. */
    if (!error && !(error = zerka_nth_prime64(NULL, 100000000, &nth)))
        error = zerka_is_prime64(NULL, UINT64_MAX - 58, &prime);
    if (error)
        fprintf(stderr, "zerka: %s\n", zerka_strerror(error));
    else
        printf("pi(10^12 + 10^9) - pi(10^12) = %llu, p(10^8) = %llu, 2^64 - 59 is %s\n",
               (unsigned long long)count, (unsigned long long)nth, prime ? "prime" : "composite");
    return error != 0;
}
