#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Times two builds of zerka (or of zerka-query) on one command line,
interleaved, and prints the medians and their ratio: the way a tunable is
measured again.

    bench/versus.py [--runs 15] [--cpus LIST] [--new] [--pipe] [--from-pipe]
                    [--maker ZERKA] A B -- ARGUMENTS...

A and B are two builds of one program, typically a build with one constant
changed and the release build (build/b/cli/zerka build/release/cli/zerka).
Both run with ARGUMENTS in a scratch folder that holds t.o8, the table for
4100000000 (made first by `--maker`, the release build's zerka), output to
/dev/null, under taskset to `--cpus` where given; `--new` removes the file
named last in ARGUMENTS before each run, so that every run makes a new
table; `--pipe` sends the output through cat; `--from-pipe` feeds t.o8
through cat into standard input (for the arguments `-p MIN MAX
/dev/stdin`). As bench/run.py does, each runs once untimed, then the rounds
run the two in a fresh random order (its seed is printed). The ratio is A's
median over B's; on a shared machine compare only ratios of one run.
"""
import argparse
import os
import random
import shlex
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run  # noqa: E402  (the benchmark's timing, shared)


def command(zerka, arguments, args):
    """The shell command that runs `zerka` as asked."""
    text = " ".join(shlex.quote(a) for a in [zerka] + arguments)
    if args.new:
        text = f"rm -f {shlex.quote(arguments[-1])}; exec {text}"
    if args.from_pipe:
        text = f"cat t.o8 | {text}"
    if args.pipe:
        text = f"{text} | cat >/dev/null"
    line = ["sh", "-c", text]
    return run.on_cpus(args.cpus, line) if args.cpus else line


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=15, help="rounds of the two")
    parser.add_argument("--cpus", default="", help="a taskset list of CPUs for both")
    parser.add_argument("--new", action="store_true",
                        help="remove the file named last before each run")
    parser.add_argument("--pipe", action="store_true", help="output through cat")
    parser.add_argument("--from-pipe", action="store_true",
                        help="t.o8 through cat into standard input")
    parser.add_argument("--seed", type=int, default=None, help="the seed of the rounds' orders")
    parser.add_argument("--maker", default="build/release/cli/zerka",
                        help="the zerka that makes t.o8")
    parser.add_argument("a", help="the build measured")
    parser.add_argument("b", help="the build it is measured against")
    parser.add_argument("arguments", nargs="+", help="the program's arguments")
    args = parser.parse_args()
    if args.new and args.from_pipe:
        parser.error("--new makes a table, --from-pipe lists one: one of them")
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(2**32)
    run.RANDOM.seed(seed)
    a, b = os.path.abspath(args.a), os.path.abspath(args.b)
    scratch = tempfile.mkdtemp(prefix="zerka-versus-")
    try:
        run.seconds([os.path.abspath(args.maker), str(run.LIMIT), "t.o8"], scratch)
        t_a, t_b, ratios = run.interleaved(command(a, args.arguments, args),
                                           command(b, args.arguments, args), args.runs, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print(f"{args.runs} rounds in a random order (seed {seed}): A {t_a:.4f} s, B {t_b:.4f} s, "
          f"A / B {t_a / t_b:.3f} (rounds {run.spread(ratios)})")


if __name__ == "__main__":
    main()
