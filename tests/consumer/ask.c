/* SPDX-License-Identifier: BSD-2-Clause */
/* Asks a prime table each question through libzerka's C interface. */
#include <stdio.h>
#include <zerka.h>

int main(int argc, char** argv)
{
    zerka_table* t;
    int error = zerka_open(argc > 1 ? argv[1] : "primtab.o8", &t), prime;
    uint64_t count;
    /* From 90 to 110 there are five primes, 97, 101, 103, 107 and 109, one more than the array
       holds. */
    uint32_t nth, next, prev, from = 90, primes[4];
    size_t got;
    if (error != 0) {
        fprintf(stderr, "%s: %s\n", argc > 1 ? argv[1] : "primtab.o8", zerka_strerror(error));
        return 1;
    }
    /* Each || stops at the first nonzero error, which stays in error for the message. The results
       after it are then unset, so nothing is printed until the whole chain has succeeded. */
    if ((error = zerka_is_prime(t, 97, &prime)) || (error = zerka_count(t, 2, 1000, &count)) ||
        (error = zerka_nth_prime(t, 100, &nth)) || (error = zerka_next_prime(t, 1000, &next)) ||
        (error = zerka_prev_prime(t, 1000, &prev)) ||
        (error = zerka_primes(t, &from, 110, primes, 4, &got))) {
        fprintf(stderr, "%s\n", zerka_strerror(error));
        return 1;
    }
    printf("covers %u; 97 prime %d; pi(1000) %llu; p(100) %u; next(1000) %u; prev(1000) %u;",
           zerka_covers(t), prime, (unsigned long long)count, nth, next, prev);
    /* Only the first got entries are read, as the array starts uninitialised. */
    for (size_t i = 0; i < got; ++i)
        printf(" %u", primes[i]);
    printf("\n");
    zerka_close(t);
    return 0;
}
