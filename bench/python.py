#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""The Python module's benchmark: zerka beside gmpy2, sympy, PARI (cypari2),
a C loop over libzerka and primesieve's library (through ctypes), each
figure's two sides run in turn and the medians of their times compared;
and the module's questions with no table, for every number below 2^64.

    /usr/bin/python3 bench/python.py [--build build/release] [--table /tmp/zerka-limit.o8] [--rounds 5]

Needs the release build with the module (python3-dev and python3-numpy);
makes the largest table with the built tool when it is missing. A peer that
is not installed is left out with a note: apt-get install python3-gmpy2
python3-sympy python3-cypari2 libprimesieve11, and cc for the C loop.
Prints the figures as a Markdown table."""
import argparse
import ctypes
import ctypes.util
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

LIMIT = 4_100_000_000

# The C side of the per-number figure: zerka_is_prime in a plain loop over
# the same uint32 numbers, into bytes, as a C program would ask.
C_LOOP = r"""
#include <stddef.h>
#include <stdint.h>
#include "zerka.h"
int is_prime_loop(const zerka_table* table, const uint32_t* numbers, size_t count,
                  unsigned char* out)
{
    for (size_t i = 0; i < count; ++i) {
        int prime = 0;
        int error = zerka_is_prime(table, numbers[i], &prime);
        if (error != 0)
            return error;
        out[i] = (unsigned char)prime;
    }
    return 0;
}
"""

# A peer's first call in a process of its own, its import and start left
# out: prints the seconds it took.
FRESH = {
    "sympy primepi": "import sympy\nstart = time.perf_counter()\nsympy.primepi(10**9)",
    "PARI primepi": "import cypari2\npari = cypari2.Pari()\nstart = time.perf_counter()\npari.primepi(10**9)",
    "sympy prime": "import sympy\nstart = time.perf_counter()\nsympy.prime(10**8)",
    "PARI prime": "import cypari2\npari = cypari2.Pari()\nstart = time.perf_counter()\npari.prime(10**8)",
}

# The peak that t.primes(2, LIMIT) adds, in a process of its own: the peak
# resident size is reset after the open (clear_refs 5), so that what the
# call holds at most, less what the process held before it, is the call's.
PEAK = r"""
import sys
sys.path.insert(0, sys.argv[1])
import zerka
def status(field):
    for line in open("/proc/self/status"):
        if line.startswith(field):
            return int(line.split()[1]) * 1024
t = zerka.open(sys.argv[2])
with open("/proc/self/clear_refs", "w") as f:
    f.write("5")
before = status("VmRSS:")
primes = t.primes(2, 4100000000)
print(status("VmHWM:") - before, primes.nbytes)
"""


def seconds(call, repeat=1):
    start = time.perf_counter()
    for _ in range(repeat):
        call()
    return (time.perf_counter() - start) / repeat


def fresh(name):
    code = "import time\n" + FRESH[name] + "\nprint(time.perf_counter() - start)"
    out = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True)
    return float(out.stdout)


def medians(rounds, sides):
    """The median time of each side, the sides run in turn each round."""
    times = [[] for _ in sides]
    for _ in range(rounds):
        for i, side in enumerate(sides):
            times[i].append(side())
    return [statistics.median(t) for t in times]


def shown(s):
    for unit, scale in (("s", 1), ("ms", 1e3), ("us", 1e6), ("ns", 1e9)):
        if s * scale >= 1:
            return f"{s * scale:.3g} {unit}"
    return f"{s * 1e9:.3g} ns"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--table", default="/tmp/zerka-limit.o8")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    package = os.path.join(args.build, "python")
    sys.path.insert(0, package)
    import numpy as np
    import zerka

    if not os.path.exists(args.table):
        tool = os.path.join(args.build, "cli", "zerka")
        subprocess.run([tool, str(LIMIT), args.table], check=True, stdout=subprocess.DEVNULL)
    t = zerka.open(args.table)
    rows, notes, absolute = [], [], []

    def figure(what, ours, theirs, goal, zerka_side, peer_side, rounds=args.rounds):
        mine, peer = medians(rounds, [zerka_side, peer_side])
        ratio = mine / peer
        rows.append((what, ours, shown(mine), theirs, shown(peer), ratio, goal))

    def peer(module, package_name):
        """The peer's module, or None with a note."""
        try:
            return __import__(module)
        except ImportError:
            notes.append(f"{module} is not installed (apt-get install {package_name}): "
                         "its figures are left out.")
            return None

    rng = np.random.default_rng(2026)
    numbers = rng.integers(2, 4.1e9, 10**6).astype(np.uint32)
    listed = numbers.tolist()
    scalars = listed[: 10**5]

    gmpy2 = peer("gmpy2", "python3-gmpy2")
    if gmpy2:
        is_prime = gmpy2.is_prime
        figure("is_prime of 10^6 random numbers below 4.1e9", "`t.is_prime(a)`, a uint32 array",
               "`[gmpy2.is_prime(n) for n in a.tolist()]`", 0.05,
               lambda: seconds(lambda: t.is_prime(numbers)),
               lambda: seconds(lambda: [is_prime(n) for n in listed]))
        ask = t.is_prime
        figure("a scalar is_prime, over 10^5 numbers", "`t.is_prime(n)` in a loop",
               "`gmpy2.is_prime(n)` in a loop", 1.0,
               lambda: seconds(lambda: [ask(n) for n in scalars]) / len(scalars),
               lambda: seconds(lambda: [is_prime(n) for n in scalars]) / len(scalars))

    cc = shutil.which("cc")
    if cc:
        with tempfile.TemporaryDirectory() as scratch:
            source = os.path.join(scratch, "loop.c")
            with open(source, "w") as f:
                f.write(C_LOOP)
            library = os.path.join(args.build, "lib")
            helper = os.path.join(scratch, "loop.so")
            here = os.path.dirname(os.path.abspath(__file__))
            subprocess.run([cc, "-O2", "-shared", "-fPIC", "-I", os.path.join(here, "..", "lib"),
                            source, "-o", helper, "-L", library, "-lzerka",
                            "-Wl,-rpath," + os.path.abspath(library)], check=True)
            zerka_c = ctypes.CDLL(os.path.join(library, "libzerka.so.1"))
            loop = ctypes.CDLL(helper).is_prime_loop
            loop.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p]
            handle = ctypes.c_void_p()
            if zerka_c.zerka_open(os.fsencode(args.table), ctypes.byref(handle)) != 0:
                sys.exit(f"cannot open {args.table}")
            out = np.zeros(len(numbers), np.uint8)
            assert loop(handle, numbers.ctypes.data, len(numbers), out.ctypes.data) == 0
            assert np.array_equal(out.astype(bool), t.is_prime(numbers))
            # Both on one CPU, as the C loop runs: the module's workers take
            # the CPUs of the calling thread's affinity mask.
            cpus = os.sched_getaffinity(0)
            os.sched_setaffinity(0, {min(cpus)})
            figure("is_prime of the same 10^6 numbers, per number, on one CPU",
                   "`t.is_prime(a)`", "`zerka_is_prime` in a C loop, one ctypes call", 2.0,
                   lambda: seconds(lambda: t.is_prime(numbers)) / len(numbers),
                   lambda: seconds(lambda: loop(handle, numbers.ctypes.data, len(numbers),
                                                out.ctypes.data)) / len(numbers))
            os.sched_setaffinity(0, cpus)
            zerka_c.zerka_close(handle)
    else:
        notes.append("no C compiler (cc): the figure against the C loop is left out.")

    count_call = lambda: seconds(lambda: t.count(2, 10**9), 10**4)
    nth_call = lambda: seconds(lambda: t.nth_prime(10**8), 10**4)
    sympy = peer("sympy", "python3-sympy")
    cypari2 = peer("cypari2", "python3-cypari2")
    for who, module, name in (("sympy", sympy, "sympy primepi"), ("PARI", cypari2, "PARI primepi")):
        if module:
            figure("pi(10^9)", "`t.count(2, 10**9)`, the table open",
                   f"{who}'s first `primepi(10**9)` in a fresh process", 0.001, count_call,
                   lambda name=name: fresh(name))
    for who, module, name, goal in (("sympy", sympy, "sympy prime", 0.001),
                                    ("PARI", cypari2, "PARI prime", 0.05)):
        if module:
            figure("the 10^8-th prime", "`t.nth_prime(10**8)`, the table open",
                   f"{who}'s first `prime(10**8)` in a fresh process", goal, nth_call,
                   lambda name=name: fresh(name))

    path = ctypes.util.find_library("primesieve")
    if path:
        primesieve = ctypes.CDLL(path)
        primesieve.primesieve_generate_primes.restype = ctypes.c_void_p
        primesieve.primesieve_generate_primes.argtypes = [
            ctypes.c_uint64, ctypes.c_uint64, ctypes.POINTER(ctypes.c_size_t), ctypes.c_int]
        primesieve.primesieve_free.argtypes = [ctypes.c_void_p]
        uint32_primes = 11  # UINT32_PRIMES of primesieve.h

        def generate(low, high):
            size = ctypes.c_size_t()
            primes = primesieve.primesieve_generate_primes(low, high, ctypes.byref(size),
                                                           uint32_primes)
            primesieve.primesieve_free(primes)

        for low, high, what in ((10**9, 10**9 + 10**7, "the primes of [10^9, 10^9 + 10^7]"),
                                (2, LIMIT, "every prime up to 4,100,000,000")):
            figure(what, f"`t.primes({low}, {high})`",
                   "`primesieve_generate_primes` into a uint32 array", 0.5,
                   lambda low=low, high=high: seconds(lambda: t.primes(low, high)),
                   lambda low=low, high=high: seconds(lambda: generate(low, high)))
    else:
        notes.append("primesieve's library is not installed (apt-get install libprimesieve11): "
                     "its figures are left out.")
    t.close()

    # The module's own questions, with no table, for every number below 2^64.
    wide = rng.integers(0, 2**64 - 1, 10**6, dtype=np.uint64, endpoint=True)
    wide_listed = wide.tolist()
    if gmpy2:
        figure("is_prime of 10^6 random 64-bit numbers, no table",
               "`zerka.is_prime(a)`, a uint64 array", "`[gmpy2.is_prime(n) for n in a.tolist()]`",
               0.2, lambda: seconds(lambda: zerka.is_prime(wide)),
               lambda: seconds(lambda: [gmpy2.is_prime(n) for n in wide_listed]))
    if sympy:
        high = 10**18
        sample = 10**5
        figure("the primes of [10^18, 10^18 + 10^8], no table",
               "`zerka.primes(10**18, 10**18 + 10**8)`",
               "sympy's `list(primerange(...))` of 10^5 numbers, times 1000", 0.001,
               lambda: seconds(lambda: zerka.primes(high, high + 10**8)),
               lambda: seconds(lambda: list(sympy.primerange(high, high + sample))) * 10**8 / sample)
    ranks = rng.integers(1, 203_280_221, 2000, endpoint=True).tolist()
    bounds = rng.integers(0, 2**32, 2000).tolist()
    for what, call, numbers_of in (("`zerka.nth_prime(n)`, random n <= pi(2^32)", zerka.nth_prime,
                                    ranks),
                                   ("`zerka.count(x)`, random x < 2^32", zerka.count, bounds)):
        each = statistics.median(
            seconds(lambda: [call(n) for n in numbers_of]) / len(numbers_of)
            for _ in range(args.rounds))
        absolute.append((what + ", no table, in-process, per call", each, 150e-6))

    out = subprocess.run([sys.executable, "-c", PEAK, package, args.table], check=True,
                         capture_output=True, text=True)
    added, array = map(int, out.stdout.split())

    print("| figure | zerka | time | peer | time | ratio | goal | met |")
    print("|---|---|---|---|---|---|---|---|")
    for what, ours, mine, theirs, peer, ratio, goal in rows:
        met = "yes" if ratio <= goal else "no"
        print(f"| {what} | {ours} | {mine} | {theirs} | {peer} | {ratio:.3g} | <= {goal} | {met} |")
    ratio = added / array
    print(f"| the peak memory `t.primes(2, 4100000000)` adds | {added / 2**20:.0f} MiB | | "
          f"the array's bytes | {array / 2**20:.0f} MiB | {ratio:.4f}x | <= 1.05x | "
          f"{'yes' if ratio <= 1.05 else 'no'} |")
    for what, each, most in absolute:
        print(f"| {what} | | {shown(each)} | | | | <= {shown(most)} | "
              f"{'yes' if each <= most else 'no'} |")
    for note in notes:
        print(f"\n{note}")
    print(f"\n{args.rounds} rounds, medians; {os.cpu_count()} CPUs; the table {args.table}.")


if __name__ == "__main__":
    main()
