# SPDX-License-Identifier: BSD-2-Clause
# The package zerka: the extension _zerka, over libzerka, under the
# package's own names.
from ._zerka import (
    NOT_A_TABLE,
    TOO_SHORT,
    PrimeIterator,
    Table,
    TableError,
    __doc__,
    __version__,
    count,
    count_tuplets,
    is_prime,
    iter_primes,
    next_prime,
    nth_prime,
    open,
    prev_prime,
    primes,
    sieve,
    tuplets,
)

__all__ = [
    "NOT_A_TABLE",
    "TOO_SHORT",
    "PrimeIterator",
    "Table",
    "TableError",
    "count",
    "count_tuplets",
    "is_prime",
    "iter_primes",
    "next_prime",
    "nth_prime",
    "open",
    "prev_prime",
    "primes",
    "sieve",
    "tuplets",
]
