#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""The library's benchmark: libzerka beside primesieve's library on the same
CPUs, each figure's two sides run in turn and the medians compared.

    bench/library.py [--build build/release] [--table limit.o8] [--rounds 7]

Needs the release build with libprimesieve-dev installed (which builds
bench/library_bench); makes the table for 4,100,000,000 with the built tool
when it is missing. Prints the figures as a Markdown table."""
import argparse
import os
import subprocess
import sys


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


if __name__ == "__main__":
    main()
