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
    open,
    sieve,
)

__all__ = [
    "NOT_A_TABLE",
    "TOO_SHORT",
    "PrimeIterator",
    "Table",
    "TableError",
    "open",
    "sieve",
]
