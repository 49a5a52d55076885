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
Markdown tables."""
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


if __name__ == "__main__":
    main()
