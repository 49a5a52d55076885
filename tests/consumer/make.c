/* SPDX-License-Identifier: BSD-2-Clause */
/* Sieves a table in memory, asks it, and saves it, through libzerka's C interface. */
#include <stdio.h>
#include <zerka.h>

int main(int argc, char** argv)
{
    /* Every path ends in zerka_close, so t needs a defined value even when the sieve fails. */
    zerka_table* t = NULL;
    uint64_t primes, twins, sextuplets;
    int error = zerka_sieve(1000000, &t);
    /* The && chain stops at the first failure and keeps its code, so the table is saved only after
       all three counts succeed. */
    if (error == 0 && !(error = zerka_count(t, 2, 1000000, &primes)) &&
        !(error = zerka_count_tuplets(t, 2, 2, 1000000, &twins)) &&
        !(error = zerka_count_tuplets(t, 6, 2, 1000000, &sextuplets)) &&
        !(error = zerka_save(t, argc > 1 ? argv[1] : "primtab.o8")))
        printf("%s: %llu primes, %llu twins, %llu sextuplets\n", zerka_version(),
               (unsigned long long)primes, (unsigned long long)twins,
               (unsigned long long)sextuplets);
    else
        fprintf(stderr, "zerka: %s\n", zerka_strerror(error));
    zerka_close(t);
    return error != 0;
}
