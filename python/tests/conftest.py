# SPDX-License-Identifier: BSD-2-Clause
# What the Python module's tests share: a plain model of a table (a numpy
# sieve, the k-tuplets by their patterns) and the small tables it checks.
import math

import numpy as np
import pytest
import zerka

# The admissible patterns of each k, as libzerka's header lists them.
PATTERNS = {
    1: [(0,)],
    2: [(0, 2)],
    3: [(0, 2, 6), (0, 4, 6)],
    4: [(0, 2, 6, 8)],
    5: [(0, 2, 6, 8, 12), (0, 4, 6, 10, 12)],
    6: [(0, 4, 6, 10, 12, 16)],
}


class Model:
    """The answers of a table that covers 0 ... covers, the slow way."""

    def __init__(self, covers):
        self.covers = covers
        sieve = np.ones(covers + 1, dtype=bool)
        sieve[:2] = False
        for p in range(2, math.isqrt(covers) + 1):
            if sieve[p]:
                sieve[p * p :: p] = False
        self.is_prime = sieve
        self.primes = np.flatnonzero(sieve).astype(np.uint32)
        # The first members of each k's tuplets; every pattern of a k spans
        # the same width.
        self.tuplets = {}
        for k, patterns in PATTERNS.items():
            first = np.zeros(covers + 1, dtype=bool)
            for pattern in patterns:
                fits = np.ones(covers + 1 - pattern[-1], dtype=bool)
                for offset in pattern:
                    fits &= sieve[offset : covers + 1 - pattern[-1] + offset]
                first[: len(fits)] |= fits
            self.tuplets[k] = np.flatnonzero(first).astype(np.uint32)

    def tuplets_in(self, k, low, high):
        """The first members of the k-tuplets all of whose members lie in
        [low, high]."""
        members = self.tuplets[k]
        width = PATTERNS[k][0][-1]
        return members[(members >= low) & (members.astype(np.int64) + width <= high)]

    def count(self, k, low, high):
        return len(self.tuplets_in(k, low, high))


# A plain deterministic Miller-Rabin test for every n below 2**64 (these
# bases pass no composite below 3.3e24), the oracle of the numbers past any
# table.
MILLER_RABIN_BASES = (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41)


def is_prime64(n):
    if n < 2:
        return False
    for p in MILLER_RABIN_BASES:
        if n % p == 0:
            return n == p
    d, s = n - 1, 0
    while d % 2 == 0:
        d, s = d // 2, s + 1
    for a in MILLER_RABIN_BASES:
        x = pow(a, d, n)
        if x in (1, n - 1):
            continue
        for _ in range(s - 1):
            x = x * x % n
            if x == n - 1:
                break
        else:
            return False
    return True


def window_model(low, high):
    """(the primes, and the first members of each k's tuplets whose members
    all lie in low ... high) by the oracle."""
    prime = {n for n in range(low, high + 1) if is_prime64(n)}
    tuplets = {}
    for k, patterns in PATTERNS.items():
        tuplets[k] = [n for n in range(low, high + 1 - patterns[0][-1])
                      if any(all(n + o in prime for o in pattern) for pattern in patterns)]
    return sorted(prime), tuplets


def covers_of(max):
    """The last number of the table for max: the end of its 64-number block."""
    return max // 64 * 64 + 63


# Tables of one word, of a few sections of the index (128 words each) and
# of more than the iterator's buffer of primes.
SIZES = [2, 1000, 200_000]


@pytest.fixture(scope="module", ids=lambda p: f"{p[0]}-{p[1]}",
                params=[(made, size) for size in SIZES for made in ("sieve", "file", "module")])
def table(request, tmp_path_factory):
    """(table, model, max): a table sieved, or sieved, saved and opened; or
    the module itself, which needs none, with the model of the same size."""
    made, max = request.param
    if made == "module":
        yield zerka, Model(covers_of(max)), max
        return
    t = zerka.sieve(max)
    if made == "file":
        path = tmp_path_factory.mktemp("tables") / f"{max}.o8"
        t.save(path)
        t.close()
        t = zerka.open(path)
    yield t, Model(covers_of(max)), max
    t.close()


@pytest.fixture(scope="module", params=["table", "module"])
def asker(request, small):
    """What the number tests ask: the small table, or the module."""
    return small if request.param == "table" else zerka


@pytest.fixture(scope="module")
def small():
    """A table of 10,000, for the tests of numbers and arguments."""
    with zerka.sieve(10_000) as t:
        yield t
