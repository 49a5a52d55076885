# SPDX-License-Identifier: BSD-2-Clause
# Every question of zerka.Table and of the module against the plain model on
# small tables, on arrays and on ints; the known counts and the walks of the
# table of 10^9; the numbers past a table and near 2^64 against a plain
# Miller-Rabin test.
import numpy as np
import pytest
import zerka
from conftest import PATTERNS, covers_of, is_prime64, window_model

RANDOM_RANGES = 300


def ranges(model, seed):
    """Random [min, max] pairs in the table, min > max among them, and the
    table's two ends."""
    rng = np.random.default_rng(seed)
    low = rng.integers(0, model.covers + 1, RANDOM_RANGES)
    high = np.minimum(low + rng.integers(0, 3000, RANDOM_RANGES), model.covers)
    low[:3] = [0, 0, model.covers]
    high[:3] = [model.covers, 1, 0]
    return low, high


def test_the_table_covers_its_last_block(table):
    t, model, max = table
    if t is zerka:
        pytest.skip("the module has no table")
    assert t.covers == covers_of(max) == model.covers
    assert not t.closed and repr(t) == f"<zerka.Table covers={t.covers}>"


def test_is_prime_of_every_number(table):
    t, model, _ = table
    every = np.arange(model.covers + 1)
    assert np.array_equal(t.is_prime(every), model.is_prime)
    assert [t.is_prime(n) for n in range(0, model.covers + 1, 7)] == list(model.is_prime[::7])


def test_count_of_random_ranges(table):
    t, model, _ = table
    low, high = ranges(model, 1)
    expected = [model.count(1, a, b) for a, b in zip(low, high)]
    assert t.count(low, high).tolist() == expected
    assert [t.count(int(a), int(b)) for a, b in zip(low, high)] == expected


def test_nth_next_and_prev_prime_of_every_number(table):
    t, model, _ = table
    primes = model.primes
    assert np.array_equal(t.nth_prime(np.arange(1, len(primes) + 1)), primes)
    assert t.nth_prime(len(primes)) == primes[-1]
    # Every n up to the last prime has a next prime, every n from 2 a
    # previous one.
    upto_last = np.arange(int(primes[-1]) + 1)
    assert np.array_equal(t.next_prime(upto_last), primes[np.searchsorted(primes, upto_last)])
    from_two = np.arange(2, model.covers + 1)
    assert np.array_equal(t.prev_prime(from_two),
                          primes[np.searchsorted(primes, from_two, side="right") - 1])
    assert t.next_prime(0) == 2 and t.prev_prime(model.covers) == primes[-1]


def test_count_tuplets_of_every_k_broadcast(table):
    t, model, _ = table
    low, high = ranges(model, 2)
    k = np.arange(1, 7)[:, np.newaxis]
    counts = t.count_tuplets(k, low, high)
    assert counts.shape == (6, RANDOM_RANGES) and counts.dtype == np.uint64
    for j in range(6):
        assert counts[j].tolist() == [model.count(j + 1, a, b) for a, b in zip(low, high)]
    assert t.count_tuplets(2, 0, model.covers) == model.count(2, 0, model.covers)


def test_primes_and_tuplets_of_random_ranges(table):
    t, model, _ = table
    for a, b in zip(*ranges(model, 3)):
        primes = t.primes(a, b)
        assert primes.dtype == np.uint32 and primes.ndim == 1
        assert np.array_equal(primes, model.tuplets_in(1, a, b))
        k = int(a) % 6 + 1
        assert np.array_equal(t.tuplets(k, a, b), model.tuplets_in(k, a, b))
    assert np.array_equal(t.primes(0, model.covers), model.primes)


def test_iter_primes_across_the_buffers_edges(table):
    t, model, _ = table
    buffer = zerka._zerka._ITERATOR_BUFFER_PRIMES
    primes = model.primes
    whole = t.iter_primes() if t is not zerka else t.iter_primes(max=model.covers)
    assert list(whole) == primes.tolist()
    # Walks that end just before, at and just after a buffer's end, from
    # a prime and from just past one.
    for start in (0, 1, len(primes) // 3):
        for length in (1, buffer - 1, buffer, buffer + 1, 2 * buffer, 2 * buffer + 1):
            if start + length > len(primes):
                continue
            low = int(primes[start]) + (start % 2)
            high = int(primes[start + length - 1])
            assert list(t.iter_primes(low, high)) == model.tuplets_in(1, low, high).tolist()
    assert list(t.iter_primes(10, 9)) == []


def test_iter_primes_high_up_across_its_fills(table):
    # Past every table, where a fill is slow and the next ones larger.
    t, _, _ = table
    low, high = 10**18, 10**18 + 10**6
    assert list(t.iter_primes(low, high)) == t.primes(low, high).tolist()


@pytest.fixture(scope="module")
def billion():
    with zerka.sieve(10**9) as t:
        yield t


def test_the_known_counts_below_10_to_the_9(billion):
    assert billion.count(2, 10**9) == 50847534
    assert billion.count_tuplets(2, 2, 10**9) == 3424506


def test_walks_over_many_workers_are_whole(billion):
    # Millions of numbers, walked in parts side by side: as many as counted,
    # ascending, each the first member of a tuplet in the range, so all of
    # them, the tuplets across the parts' edges too.
    for k, low, high in [(1, 2, 10**9), (1, 10**8 + 1, 9 * 10**8), (2, 3, 10**9 - 1)]:
        found = (billion.primes(low, high) if k == 1 else billion.tuplets(k, low, high))
        found = found.astype(np.int64)
        assert len(found) == billion.count_tuplets(k, low, high) > 2**20
        assert (np.diff(found) > 0).all() and found[0] >= low
        (pattern,) = PATTERNS[k]
        assert found[-1] + pattern[-1] <= high
        assert all(billion.is_prime(found + offset).all() for offset in pattern)


def test_the_known_counts_and_primes_with_no_table():
    assert zerka.count(10**9) == 50847534 and zerka.count(2**32 - 1) == 203280221
    assert zerka.nth_prime(10**8) == 2038074743
    assert zerka.nth_prime(203280221) == 4294967291 and zerka.nth_prime(203280222) == 4294967311
    assert zerka.count_tuplets(2, 2, 10**9) == 3424506
    assert zerka.next_prime(10**18) == 10**18 + 3 and zerka.prev_prime(2**64 - 1) == 2**64 - 59


# Windows past every table, near 2^32 (where the prime count table ends),
# near 10^18 and at the top below 2^64, against the plain test.
WINDOWS = [(2**32 - 700, 2**32 + 700), (10**18 - 1500, 10**18 + 1500), (2**64 - 3000, 2**64 - 1)]


@pytest.mark.parametrize("low,high", WINDOWS, ids=str)
def test_every_question_of_a_high_window_with_no_table(low, high):
    primes, tuplets = window_model(low, high)
    numbers = np.array(range(low, high + 1), dtype=np.uint64)
    assert zerka.is_prime(numbers).tolist() == [is_prime64(n) for n in range(low, high + 1)]
    assert zerka.primes(low, high).tolist() == primes
    assert list(zerka.iter_primes(low, high)) == primes and zerka.count(low, high) == len(primes)
    for k in range(2, 7):
        assert zerka.tuplets(k, low, high).tolist() == tuplets[k]
        assert zerka.count_tuplets(k, low, high) == len(tuplets[k])
    inner = numbers[(numbers >= primes[0]) & (numbers <= primes[-1])]
    found = np.array(primes, dtype=np.uint64)
    nexts = found[np.searchsorted(found, inner)]
    prevs = found[np.searchsorted(found, inner, side="right") - 1]
    assert np.array_equal(zerka.next_prime(inner), nexts)
    assert np.array_equal(zerka.prev_prime(inner), prevs)
    if high == 2**64 - 1:
        assert list(zerka.iter_primes(low))[-1] == 2**64 - 59


def test_a_table_answers_past_its_end_as_the_module_does(small):
    # Ranges that cross the end of a table of 10,000 and lie past it: its
    # bits below, the module's answers above, the tuplets across the edge.
    covers = small.covers
    for low, high in [(9000, 20000), (covers - 20, covers + 20), (covers + 1, 10**6)]:
        assert small.count(low, high) == zerka.count(low, high)
        assert np.array_equal(small.primes(low, high), zerka.primes(low, high))
        for k in range(2, 7):
            assert small.count_tuplets(k, low, high) == zerka.count_tuplets(k, low, high)
            assert np.array_equal(small.tuplets(k, low, high), zerka.tuplets(k, low, high))
        assert list(small.iter_primes(low, high)) == zerka.primes(low, high).tolist()
    assert small.nth_prime(5000) == zerka.nth_prime(5000) == 48611
    assert small.next_prime(covers) == zerka.next_prime(covers) and small.prev_prime(10**12) == \
        zerka.prev_prime(10**12)
    around = np.arange(covers - 100, covers + 100)
    assert np.array_equal(small.is_prime(around), zerka.is_prime(around))
    assert small.is_prime(2**64 - 59) and list(small.iter_primes(covers - 40)) == \
        zerka.primes(covers - 40, covers).tolist()
