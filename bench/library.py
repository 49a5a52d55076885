#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""The library's benchmark: libzerka beside primesieve's library on the same
CPUs, each figure's two sides run in turn and the medians compared.

    bench/library.py [--build build/release] [--table limit.o8] [--rounds 7]

Needs the release build with libprimesieve-dev installed (which builds
bench/library_bench), and libgmp-dev for GMP's primality beside zerka's;
makes the table for 4,100,000,000 with the built tool when it is missing.
The next primes of random 64-bit numbers are set beside PARI's nextprime,
called in this process through cypari2 (python3-cypari2, Debian's
/usr/bin/python3), each side's pass in turn. Prints the figures as
Markdown tables. The range sieve's figures set zerka_count64 beside
primesieve_count_primes on the same ranges, on every CPU and on one, and
the n-th primes and counts below 2^32 with no table beside PARI's prime
and primepi."""
import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

NEXT_PRIME_NUMBERS = 2000


def next_prime_figure(bench, rounds):
    """zerka_next_prime64 of random 64-bit numbers against PARI's nextprime
    of the same numbers, a pass of each in turn."""
    try:
        import cypari2
    except ImportError:
        print("| zerka_next_prime64 vs PARI's nextprime | | (python3-cypari2 is missing: run "
              "with /usr/bin/python3) | | <= 0.3 |")
        return
    pari = cypari2.Pari()
    numbers = [random.Random(20270102).randrange(2**64 - 58) for _ in range(NEXT_PRIME_NUMBERS)]
    given = [pari(n) for n in numbers]
    with tempfile.NamedTemporaryFile("w", suffix=".txt") as file:
        file.write("".join(f"{n}\n" for n in numbers))
        file.flush()
        zerka_times, pari_times = [], []
        for _ in range(rounds):
            seconds, total = subprocess.run([bench, "--next-prime64", file.name], check=True,
                                            capture_output=True, text=True).stdout.split()
            zerka_times.append(float(seconds))
            start = time.perf_counter()
            primes = [pari.nextprime(n) for n in given]
            pari_times.append(time.perf_counter() - start)
            if sum(int(p) for p in primes) % 2**64 != int(total):
                sys.exit("zerka_next_prime64 and PARI's nextprime differ")
    z = statistics.median(zerka_times) / NEXT_PRIME_NUMBERS
    p = statistics.median(pari_times) / NEXT_PRIME_NUMBERS
    print(f"| zerka_next_prime64 of {NEXT_PRIME_NUMBERS} random 64-bit numbers, no table, vs "
          f"PARI's nextprime | {z * 1e6:.2f} us | {p * 1e6:.2f} us | {z / p:.3f} | <= 0.3 |")


PARI_CALLS = 5


def pari_counts_figure(bench):
    """PARI's prime(n) and primepi(x) in this process, for random n up to
    pi(2^32) and x below 2^32, beside zerka's calls with no table (which
    library_bench --range64 times on their own)."""
    try:
        import cypari2
    except ImportError:
        print("| PARI's prime(n), primepi(x) | | (python3-cypari2 is missing: run with "
              "/usr/bin/python3) | | |")
        return
    pari = cypari2.Pari()
    random_numbers = random.Random(20270104)
    ranks = [1 + random_numbers.randrange(203280221) for _ in range(PARI_CALLS)]
    tops = [random_numbers.randrange(2**32) for _ in range(PARI_CALLS)]
    start = time.perf_counter()
    for n in ranks:
        pari.prime(n)
    nth = (time.perf_counter() - start) / PARI_CALLS
    start = time.perf_counter()
    for x in tops:
        pari.primepi(x)
    count = (time.perf_counter() - start) / PARI_CALLS
    print(f"| PARI's prime(n) and primepi(x), random n up to pi(2^32) and x below 2^32, a call "
          f"(zerka's goal: <= 0.5 of these) | {nth * 1e3:.1f} ms, {count * 1e3:.1f} ms | | | |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--table", default="limit.o8")
    parser.add_argument("--rounds", type=int, default=7)
    args = parser.parse_args()
    bench = os.path.join(args.build, "bench", "library_bench")
    if not os.path.exists(bench):
        sys.exit(f"{bench} is missing: apt-get install libprimesieve-dev, then build {args.build}")
    if not os.path.exists(args.table):
        tool = os.path.join(args.build, "cli", "zerka")
        subprocess.run([tool, "4100000000", args.table], check=True, stdout=subprocess.DEVNULL)
    subprocess.run([bench, args.table, str(args.rounds)], check=True)
    # The sieve's peak, in a process of its own.
    subprocess.run([bench, "--sieve-peak"], check=True)
    print()
    subprocess.run([bench, "--primality64", str(args.rounds)], check=True)
    next_prime_figure(bench, args.rounds)
    print()
    subprocess.run([bench, "--range64", args.table, str(args.rounds)], check=True)
    pari_counts_figure(bench)
    # The peak of a question past the table, in a process of its own.
    subprocess.run([bench, "--range-peak", args.table], check=True)


if __name__ == "__main__":
    main()
