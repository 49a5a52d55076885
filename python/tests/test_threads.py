# SPDX-License-Identifier: BSD-2-Clause
# The GIL and the threads: long calls let other threads run, and a close
# while other threads ask waits for them: none crashes.
import os
import signal
import threading
import time

import numpy as np
import pytest
import zerka

BIG = 10**9


@pytest.fixture(scope="module")
def big(tmp_path_factory):
    """The table of 10^9, its file, and 2 * 10^6 random numbers in it."""
    path = tmp_path_factory.mktemp("big") / "big.o8"
    with zerka.sieve(BIG) as t:
        t.save(path)
        yield t, path, np.random.default_rng(5).integers(0, BIG, 2 * 10**6)


CALLS = {
    "is_prime of an array": lambda t, path, numbers: t.is_prime(numbers),
    "count of arrays broadcast": lambda t, path, numbers: t.count(numbers[:10**5, None], BIG),
    "primes into an array": lambda t, path, numbers: t.primes(2, 3 * 10**8),
    "sieve": lambda t, path, numbers: zerka.sieve(BIG).close(),
    "open": lambda t, path, numbers: zerka.open(path).close(),
    "save": lambda t, path, numbers: t.save(path),
    "count with no table": lambda t, path, numbers: zerka.count(10**12, 10**12 + 10**8),
    "primes with no table": lambda t, path, numbers: zerka.primes(10**12, 10**12 + 10**8),
    "nth_prime of an array with no table":
        lambda t, path, numbers: zerka.nth_prime(numbers[:2000] % 203280221 + 1),
}


def longest_gap(big, call):
    """The longest this thread went without a step while another made the
    call, as a share of the call."""
    span = []

    def ask():
        span.append(time.perf_counter())
        call(*big)
        span.append(time.perf_counter())

    worker = threading.Thread(target=ask)
    stamps = []
    worker.start()
    while worker.is_alive():
        stamps.append(time.perf_counter())
    worker.join()
    start, end = span
    inside = [start] + [s for s in stamps if start < s < end] + [end]
    return max(b - a for a, b in zip(inside, inside[1:])) / (end - start)


@pytest.mark.parametrize("call", CALLS.values(), ids=CALLS.keys())
def test_long_calls_let_other_threads_run(big, call):
    # This thread kept running throughout the call: no gap in its steps as
    # long as half the call, which one that held the GIL would leave whole,
    # every time. A machine whose CPUs are all busy may leave this thread
    # without one for a while whatever the GIL does: a call is tried a few
    # times before it counts as holding it.
    gaps = []
    for _ in range(5):
        gaps.append(longest_gap(big, call))
        if gaps[-1] < 0.5:
            break
    assert min(gaps) < 0.5, gaps


QUESTIONS = [
    lambda t: t.is_prime(np.arange(0, 10**6, 7)),
    lambda t: t.count(np.arange(0, 10**5), 10**8),
    lambda t: t.count_tuplets(np.arange(1, 7), 2, 10**8),
    lambda t: t.count_tuplets(4, 2, 10**8),
    lambda t: t.primes(2, 10**7),
    lambda t: t.tuplets(2, 2, 10**7),
    lambda t: sum(t.iter_primes(2, 10**6)),
]


def test_a_close_while_others_ask_waits_for_them():
    for _ in range(5):
        t = zerka.sieve(10**8)
        expected = [question(t) for question in QUESTIONS]
        outcomes = [[] for _ in QUESTIONS]

        def ask(i):
            while True:
                try:
                    answer = QUESTIONS[i](t)
                except ValueError as error:
                    outcomes[i].append(str(error))
                    return
                outcomes[i].append(np.array_equal(answer, expected[i]))

        workers = [threading.Thread(target=ask, args=(i,)) for i in range(len(QUESTIONS))]
        for worker in workers:
            worker.start()
        time.sleep(0.02)
        t.close()
        for worker in workers:
            worker.join()
        for outcome in outcomes:
            assert all(outcome[:-1]) and "the table is closed" in outcome[-1]


def child_answers(t, numbers):
    """Forks; the child asks t every kind of question and closes it, within
    a few seconds (SIGALRM ends it otherwise). The child's exit status."""
    pid = os.fork()
    if pid == 0:
        code = 1
        try:
            signal.alarm(20)
            counts = [t.count_tuplets(k, 2, 10**8) for k in range(1, 7)]
            good = (counts[:2] == [5761455, 440312] and t.is_prime(numbers).sum() > 0
                    and len(t.primes(2, 10**6)) == 78498 and t.nth_prime(10) == 29
                    and zerka.count(10**12, 10**12 + 10**6) == 36249
                    and zerka.primes(10**12, 10**12 + 10**6).size == 36249)
            t.close()
            code = 0 if good else 2
        finally:
            os._exit(code)
    _, status = os.waitpid(pid, 0)
    return status


def test_a_child_forked_while_other_threads_ask_answers_and_closes():
    # Every fork comes while the other threads ask without the GIL, a k's
    # first count among them, which makes its index under the handle's
    # lock: the child has neither their questions in flight nor the locks
    # they held, and answers everything; the parent's threads go on.
    numbers = np.random.default_rng(7).integers(0, 10**8, 10**6)
    for _ in range(5):
        t = zerka.sieve(10**8)
        stop = threading.Event()
        asked = []

        def ask():
            while not stop.is_set():
                asked.append(t.is_prime(numbers).sum())

        def index():
            asked.extend(t.count_tuplets(k, 2, 10**8) for k in (6, 5, 4, 3, 2))

        # The module's own questions sieve on threads of the library's,
        # which one question at a time may take.
        def sieve():
            while not stop.is_set():
                asked.append(zerka.count(10**12, 10**12 + 10**7))

        workers = [threading.Thread(target=ask), threading.Thread(target=index),
                   threading.Thread(target=sieve)]
        for worker in workers:
            worker.start()
        time.sleep(0.005)
        status = child_answers(t, numbers)
        stop.set()
        for worker in workers:
            worker.join()
        t.close()
        assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, status
        assert len(asked) >= 5
