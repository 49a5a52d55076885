#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Times zerka beside its peers, interleaved, in one run, and prints ratios.

Peers: primesieve (Debian's primesieve-bin) on the same CPUs as zerka, a
plain writer of the same bytes into an enlarged pipe, a plain writer of the
largest table's bytes into a new file (bench/plain_writer, built with
zerka), and BSD primes (bsdgames), installed with

    apt-get install primesieve-bin bsdgames time python3-matplotlib

This script installs nothing. Each figure runs zerka and its peer once
each, not timed, then `--runs` rounds of both in a fresh random order each
round, every program on the same CPUs (taskset), and reports the median
wall time of each, their ratio, the range of the rounds' own ratios and the
peak resident memory, under a line that says which CPU they ran on (model,
family, caches, the versions of zerka's loops chosen there). Each
figure starts once the files that earlier figures wrote are on disk.
Machines here are shared and noisy, so only ratios from one run mean much.
The piped listing is also run on every CPU against one CPU, on an idle
machine and while busy loops hold 60% of the CPUs: the pipeline's wall time
and zerka's own CPU time (user + system, from GNU time), whose figures have
no peak memory. The shell's query command, zerka-query, is timed on the same
table: a count beside primesieve's and one number's question beside the
tool's listing of it; and with no table, each a fresh process in an empty
folder, beside PARI/GP (pari-gp) and primesieve answering the same. `--only TEXT` runs the figures whose names hold TEXT
alone, with no chart and no BSD primes. With matplotlib it also draws bench/chart.svg: generation and listing times
of zerka and primesieve against the number of CPUs (1, 2, 4, all).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import random
import tempfile
import time

LIMIT = 4100000000
TABLE_BYTES = 4 * (LIMIT // 64) + 4  # the table for LIMIT

# The order of each round's commands; its seed is printed with the figures.
RANDOM = random.Random()


GNU_TIME = "/usr/bin/time"

# Writes a file to standard output as zerka feeds a pipe: the pipe enlarged
# to the system's largest, 256 KiB a request (zerka's output flush size).
PLAIN_WRITER = (
    "import fcntl, os, sys\n"
    "try:\n"
    "    fcntl.fcntl(1, 1031, int(open('/proc/sys/fs/pipe-max-size').read()))\n"
    "except OSError:\n"
    "    pass\n"
    "f = os.open(sys.argv[1], os.O_RDONLY)\n"
    "while True:\n"
    "    b = os.read(f, 262144)\n"
    "    if not b:\n"
    "        break\n"
    "    os.write(1, b)\n")


def on_cpus(cpus, command):
    """The command, run on the CPUs `cpus` (a taskset list)."""
    return ["taskset", "-c", cpus] + command


def shell(text):
    return ["sh", "-c", text]


def seconds(command, cwd):
    """Runs command with output to /dev/null and returns its wall time."""
    null = os.open(os.devnull, os.O_WRONLY)
    here = os.getcwd()
    os.chdir(cwd)
    try:
        start = time.perf_counter()
        pid = os.posix_spawnp(command[0], command, os.environ,
                              file_actions=[(os.POSIX_SPAWN_DUP2, null, 1),
                                            (os.POSIX_SPAWN_DUP2, null, 2)])
        _, status = os.waitpid(pid, 0)
        elapsed = time.perf_counter() - start
    finally:
        os.chdir(here)
        os.close(null)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {' '.join(command)}")
    return elapsed


def peak_kib(command, cwd):
    """The peak resident size of one run (the largest process of it), from
    GNU time: a child of this process would count this interpreter's own
    size as its peak. A run of its own, since GNU time adds milliseconds to
    the wall time."""
    with tempfile.NamedTemporaryFile("r") as report, open(os.devnull, "wb") as null:
        subprocess.run([GNU_TIME, "-f", "%M", "-o", report.name] + command,
                       cwd=cwd, stdout=null, stderr=null, check=True)
        return int(report.read().split()[-1])


def interleaved(ours, peer, runs, scratch):
    """The medians of `runs` rounds of the two commands and each round's
    ratio: a warm-up run of each first, not timed, then every round runs the
    two in a fresh random order, so that neither always follows the other
    (a program run straight after another finds the caches, the page cache
    and the CPUs' clocks as the other left them)."""
    seconds(ours, scratch)
    seconds(peer, scratch)
    mine, theirs = [], []
    for _ in range(runs):
        pair = [("ours", ours), ("peer", peer)]
        RANDOM.shuffle(pair)
        times = {which: seconds(command, scratch) for which, command in pair}
        mine.append(times["ours"])
        theirs.append(times["peer"])
    return statistics.median(mine), statistics.median(theirs), [a / b for a, b in zip(mine, theirs)]


def spread(ratios):
    """The round ratios' range, as "low - high"."""
    return f"{min(ratios):.3f} - {max(ratios):.3f}"


def cpu_and_wall(pipeline, cwd):
    """Runs a shell pipeline whose zerka is started as `{timed}` (GNU time
    writes zerka's own user and system seconds) and returns the pipeline's
    wall time and zerka's CPU time."""
    with tempfile.NamedTemporaryFile("r") as report:
        timed = f"{GNU_TIME} -f '%U %S' -o {report.name}"
        wall = seconds(shell(pipeline.format(timed=timed)), cwd)
        user, system = report.read().split()[-2:]
        return wall, float(user) + float(system)


def interleaved_cpu(ours, peer, runs, scratch):
    """Medians of wall and of zerka's CPU time of two pipelines (see
    cpu_and_wall), after a warm-up of each, in a fresh random order each
    round, and each round's ratios of both."""
    cpu_and_wall(ours, scratch)
    cpu_and_wall(peer, scratch)
    mine, theirs = [], []
    for _ in range(runs):
        pair = [("ours", ours), ("peer", peer)]
        RANDOM.shuffle(pair)
        times = {which: cpu_and_wall(command, scratch) for which, command in pair}
        mine.append(times["ours"])
        theirs.append(times["peer"])
    return ([statistics.median(x[k] for x in mine) for k in (0, 1)],
            [statistics.median(x[k] for x in theirs) for k in (0, 1)],
            [[a[k] / b[k] for a, b in zip(mine, theirs)] for k in (0, 1)])


def cpu_record():
    """What the figures ran on: the CPU's model, family and model number,
    caches and flags, and the versions of zerka's loops that its checks
    choose there (by the rules of process/cpu.cpp)."""
    info = {}
    with open("/proc/cpuinfo") as cpuinfo:
        for line in cpuinfo:
            key, _, value = line.partition(":")
            info.setdefault(key.strip(), value.strip())
    flags = set(info.get("flags", "").split())
    family = int(info.get("cpu family", "0") or 0)
    model = int(info.get("model", "0") or 0)
    caches = []
    lscpu = subprocess.run(["lscpu"], capture_output=True, text=True).stdout
    for line in lscpu.splitlines():
        if " cache:" in line:
            name, _, size = line.partition(":")
            caches.append(f"{name.strip().replace(' cache', '')} {size.strip()}")
    avx512 = {"avx512f", "avx512bw", "avx512vl"} <= flags
    # AMD's Zen 1 and 2 (family 23) run pdep in microcode.
    fast_pdep = "bmi2" in flags and not (info.get("vendor_id") == "AuthenticAMD" and family == 23)
    versions = {
        "presieve": "avx512" if avx512 else "avx2" if "avx2" in flags else "portable",
        "expansion": ("avx512" if avx512 and {"avx512vbmi", "gfni"} <= flags
                      else "bmi2" if fast_pdep else "portable"),
        "listing": "bmi" if {"popcnt", "bmi1"} <= flags else "portable",
        "library": "popcnt" if {"popcnt", "bmi1"} <= flags else "portable",
    }
    return (f"{info.get('model name', 'unknown CPU')}, family {family} model {model}; "
            f"{', '.join(caches)}; versions chosen: "
            + ", ".join(f"{loop} {version}" for loop, version in versions.items()))


class busy_cpus:
    """Other work on `count` of the CPUs while the block runs: one busy
    loop each, as on a shared machine."""

    def __init__(self, count):
        self.count = count
        self.loops = []

    def __enter__(self):
        self.loops = [subprocess.Popen(["sh", "-c", "while :; do :; done"])
                      for _ in range(self.count)]
        return self

    def __exit__(self, *_):
        for loop in self.loops:
            loop.kill()
            loop.wait()


def measure_curves(zerka, primesieve, cpu_lists, scratch, args):
    """Median times of generation and listing against the number of CPUs,
    interleaved like the figures; None without matplotlib, which is only
    needed to draw."""
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        print("no chart: python3-matplotlib is not installed", file=sys.stderr)
        return None
    curves = {name: [] for name in ("zerka generation", "primesieve count",
                                    "zerka listing", "primesieve listing")}
    for count, cpus in cpu_lists:
        os.sync()
        gen = interleaved(on_cpus(cpus, [zerka, str(LIMIT), "t.o8"]),
                          on_cpus(cpus, [primesieve, str(LIMIT), "-c", f"--threads={count}"]),
                          args.runs, scratch)
        lst = interleaved(on_cpus(cpus, [zerka, "-p", "2", str(LIMIT), "t.o8"]),
                          on_cpus(cpus, [primesieve, "2", str(LIMIT), "-p", f"--threads={count}"]),
                          args.runs, scratch)
        curves["zerka generation"].append(gen[0])
        curves["primesieve count"].append(gen[1])
        curves["zerka listing"].append(lst[0])
        curves["primesieve listing"].append(lst[1])
    return curves


def draw_chart(curves, counts, path, cpu):
    import matplotlib
    matplotlib.use("svg")
    import matplotlib.pyplot as plt
    figure, (generation, listing) = plt.subplots(1, 2, figsize=(11, 4.5))
    styles = {"zerka": "o-", "primesieve": "s--"}
    for axes, names, title in (
            (generation, ("zerka generation", "primesieve count"),
             f"generation of the table for {LIMIT} (count)"),
            (listing, ("zerka listing", "primesieve listing"),
             f"listing 2 ... {LIMIT} to /dev/null")):
        for name in names:
            axes.plot(counts, curves[name], styles[name.split()[0]], label=name)
        axes.set_xscale("log", base=2)
        axes.set_yscale("log")
        axes.set_xticks(counts)
        axes.set_xticklabels([str(c) for c in counts])
        axes.set_xlabel("CPUs")
        axes.set_ylabel("seconds (median wall time)")
        axes.set_title(title)
        axes.grid(True, which="both", alpha=0.3)
        axes.legend()
    figure.suptitle(cpu.split(";")[0], fontsize=9)
    figure.tight_layout()
    figure.savefig(path, metadata={"Date": None})


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--zerka", default="build/release/cli/zerka", help="the zerka binary")
    parser.add_argument("--query", default="build/release/query/zerka-query",
                        help="the zerka-query binary")
    parser.add_argument("--plain-writer", default="build/release/bench/plain_writer",
                        help="the plain writer of a new file (bench/plain_writer.cpp)")
    parser.add_argument("--only", default="",
                        help="run only the figures whose names hold this text")
    parser.add_argument("--runs", type=int, default=5, help="runs of each command")
    parser.add_argument("--bsd-runs", type=int, default=1,
                        help="runs of BSD primes, which is slow (0 leaves it out)")
    parser.add_argument("--chart", default=os.path.join(os.path.dirname(__file__), "chart.svg"),
                        help="where to draw the chart ('' for none; needs matplotlib)")
    parser.add_argument("--seed", type=int, default=None,
                        help="the seed of the rounds' orders (printed; a fresh one by default)")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(2**32)
    RANDOM.seed(seed)
    cpu = cpu_record()

    zerka = os.path.abspath(args.zerka)
    query = os.path.abspath(args.query)
    plain_writer = os.path.abspath(args.plain_writer)
    primesieve = shutil.which("primesieve")
    gp = shutil.which("gp")
    bsd_primes = shutil.which("primes") or ("/usr/games/primes" if os.path.exists("/usr/games/primes") else None)
    if (not os.access(zerka, os.X_OK) or not os.access(query, os.X_OK)
            or not os.access(plain_writer, os.X_OK) or primesieve is None
            or not os.access(GNU_TIME, os.X_OK)):
        sys.exit("needs a built zerka, zerka-query and bench/plain_writer, primesieve and GNU "
                 "time (apt-get install primesieve-bin bsdgames time)")

    def selected(name):
        return args.only in name

    allowed = sorted(os.sched_getaffinity(0))
    every = ",".join(str(c) for c in allowed)
    n = len(allowed)
    two = ",".join(str(c) for c in allowed[:2])
    one = str(allowed[0])
    cpu_lists = [(c, ",".join(str(x) for x in allowed[:c])) for c in (1, 2, 4) if c < n]
    cpu_lists.append((n, every))

    scratch = tempfile.mkdtemp(prefix="zerka-bench-")
    try:
        table = "t.o8"
        seconds([zerka, str(LIMIT), table], scratch)  # the table the queries read
        with open(os.path.join(scratch, "writer.py"), "w") as writer:
            writer.write(PLAIN_WRITER)
        listing = "listing.txt"
        all_cpus = f"all {n} CPUs"
        # Generation over an existing table (t.o8, g.o8 once their first
        # run made them) on every CPU and on the first 6, 4, 2 and 1 of
        # them, beside primesieve's count on the same CPUs.
        generation = [
            (f"generation, {all_cpus}", every, n, "<= 0.85, <= 32 MiB"),
            ("generation, 6 CPUs", ",".join(str(c) for c in allowed[:6]), 6, "<= 0.75"),
            ("generation, 4 CPUs", ",".join(str(c) for c in allowed[:4]), 4, "<= 0.75"),
            ("generation, 2 CPUs", two, 2, "<= 0.7"),
            ("generation, 1 CPU", one, 1, "<= 0.6, <= 16 MiB"),
        ]
        figures = [
            (name, on_cpus(cpus, [zerka, str(LIMIT), table]),
             on_cpus(cpus, [primesieve, str(LIMIT), "-c", f"--threads={count}"]), goal)
            for name, cpus, count, goal in generation if count <= n
        ] + [
            (f"generation of 10^9, {all_cpus}", on_cpus(every, [zerka, "1000000000", "g.o8"]),
             on_cpus(every, [primesieve, "1000000000", "-c", f"--threads={n}"]), "<= 0.8"),
            # A new file each run: its floor is the kernel's intake of the
            # table's bytes into a new file.
            (f"a new table each run, {all_cpus}, vs a plain writer",
             on_cpus(every, shell(f"rm -f new.o8; exec {zerka} {LIMIT} new.o8")),
             on_cpus(every, shell(f"rm -f new.o8; exec {plain_writer} new.o8 {TABLE_BYTES}")),
             "<= 1.15, <= 32 MiB"),
            ("a new table each run, 1 CPU",
             on_cpus(one, shell(f"rm -f new.o8; exec {zerka} {LIMIT} new.o8")),
             on_cpus(one, shell(f"rm -f new.o8; exec {primesieve} {LIMIT} -c --threads=1")),
             "<= 16 MiB"),
            (f"-p 2 10^9 piped to cat, vs a plain writer, {all_cpus}",
             on_cpus(every, shell(f"{zerka} -p 2 1000000000 {table} | cat >/dev/null")),
             on_cpus(every, shell(f"python3 writer.py {listing} | cat >/dev/null")),
             "<= 1.1, <= 8 MiB"),
            (f"-p 2 10^9 piped to cat, vs primesieve, {all_cpus}",
             on_cpus(every, shell(f"{zerka} -p 2 1000000000 {table} | cat >/dev/null")),
             on_cpus(every, shell(f"{primesieve} 2 1000000000 -p --threads={n} | cat >/dev/null")),
             "none: bounded by cat"),
            (f"listing >/dev/null, {all_cpus}", on_cpus(every, [zerka, "-p", "2", str(LIMIT), table]),
             on_cpus(every, [primesieve, "2", str(LIMIT), "-p", f"--threads={n}"]),
             "<= 0.015, <= 8 MiB"),
            (f"columns -p8 2 10^9, {all_cpus}",
             on_cpus(every, [zerka, "-p8", "2", "1000000000", table]),
             on_cpus(every, [primesieve, "2", "1000000000", "-p", f"--threads={n}"]), ""),
            ("start-up: -p 100 130", [zerka, "-p", "100", "130", table],
             [primesieve, "100", "130", "-p"], "<= 0.7"),
            ("narrow range", [zerka, "-p", "4099990000", str(LIMIT), table],
             [primesieve, "4099990000", str(LIMIT), "-p"], "<= 0.5, < 4 MiB"),
            # The query command reads only the words its question needs:
            # a count those of its range, one number's question a word.
            (f"query: zerka-query count 2 999999999, {all_cpus}",
             on_cpus(every, [query, "-t", table, "count", "2", "999999999"]),
             on_cpus(every, [primesieve, "999999999", "-c", f"--threads={n}"]), "<= 0.5"),
            ("query: zerka-query is-prime 4000000007 vs zerka -p",
             [query, "-t", table, "is-prime", "4000000007"],
             [zerka, "-p", "4000000007", "4000000007", table], "<= 1.5"),
        ]
        # Questions with no table: each a fresh process in an empty folder,
        # against PARI/GP's whole run of the same question and primesieve's
        # where it has one.
        empty = os.path.join(scratch, "empty")
        os.mkdir(empty)
        for question, gp_text, primesieve_args in (
                (["nth", "100000000"], "prime(100000000)", ["100000000", "-n", "-q"]),
                (["count", "2", "1000000000"], "primepi(10^9)", ["2", "1000000000", "-c", "-q"]),
                (["is-prime", "4294967291"], "isprime(4294967291)", None),
                (["next", "1000000000000000000"], "nextprime(10^18)",
                 ["1", "999999999999999999", "-n", "-q"])):
            script = os.path.join(scratch, question[0] + ".gp")
            with open(script, "w") as gp_file:
                gp_file.write(f"print({gp_text});\n\\q\n")
            what = "query, no table: zerka-query " + " ".join(question)
            if gp:
                figures.append((what + " vs gp -q", [query] + question, [gp, "-q", script],
                                "<= 0.5", empty))
            if primesieve_args:
                figures.append((what + " vs primesieve", [query] + question,
                                [primesieve] + primesieve_args, "<= 0.3", empty))
        # The plain writer's text, for the figures that write it.
        if any(selected(name) and listing in " ".join(peer) for name, _, peer, *_ in figures):
            with open(os.path.join(scratch, listing), "wb") as out:
                subprocess.run([zerka, "-p", "2", "1000000000", table], cwd=scratch, stdout=out,
                               check=True)
        rows = []
        for name, ours, peer, goal, *folder in figures:
            if not selected(name):
                continue
            where = folder[0] if folder else scratch
            # The generation runs leave a quarter of a gigabyte a run to be
            # written back; a figure after them starts once it is on disk,
            # so that it times its own commands only.
            os.sync()
            # A run of a few milliseconds is mostly process start: take more.
            short = name.startswith(("start-up", "query")) or name == "narrow range"
            runs = args.runs if not short else max(args.runs, 21)
            t_ours, t_peer, ratios = interleaved(ours, peer, runs, where)
            rows.append((name, t_ours, t_peer, t_ours / t_peer, spread(ratios), goal,
                         peak_kib(ours, where), peak_kib(peer, where)))
        # A listing into a pipe on every CPU against one CPU, idle and while
        # other work holds 60% of the CPUs: zerka's own CPU time and the
        # pipeline's wall time.
        piped = f"{{timed}} {zerka} -p 2 1000000000 {table} | cat >/dev/null"
        for label, others in (("idle", 0), ("busy", max(1, n * 6 // 10))):
            if not selected(f"-p 2 10^9 piped to cat, {all_cpus} vs 1 CPU, {label}"):
                continue
            os.sync()
            with busy_cpus(others):
                every_cpu, one_cpu, ratios = interleaved_cpu(
                    f"taskset -c {every} sh -c \"{piped}\"", f"taskset -c {one} sh -c \"{piped}\"",
                    args.runs, scratch)
            name = f"-p 2 10^9 piped to cat, {all_cpus} vs 1 CPU, {label}"
            if others:
                name += f" ({others} CPUs busy)"
            rows.append((name + ": wall", every_cpu[0], one_cpu[0], every_cpu[0] / one_cpu[0],
                         spread(ratios[0]), "<= 1.0", None, None))
            rows.append((name + ": zerka's CPU time", every_cpu[1], one_cpu[1],
                         every_cpu[1] / one_cpu[1], spread(ratios[1]), "<= 1.5", None, None))
        bsd = None
        if bsd_primes and args.bsd_runs > 0 and not args.only:
            bsd = statistics.median(
                seconds([bsd_primes, "2", str(LIMIT)], scratch) for _ in range(args.bsd_runs))
        curves = None
        if args.chart and not args.only:
            curves = measure_curves(zerka, primesieve, cpu_lists, scratch, args)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    print(f"{n} CPUs: {every}; {cpu}")
    print(f"{args.runs} rounds a figure after a warm-up, each in a random order (seed {seed})")
    print("| figure | zerka s | peer s | ratio | rounds' ratios | goal (milestone) "
          "| zerka peak MiB | peer peak MiB |")
    print("|---|---|---|---|---|---|---|---|")
    for name, t_ours, t_peer, ratio, rounds, goal, m_ours, m_peer in rows:
        peaks = (f"{m_ours / 1024:.1f} | {m_peer / 1024:.1f}" if m_ours is not None
                 else "- | -")
        print(f"| {name} | {t_ours:.3f} | {t_peer:.3f} | {ratio:.3f} | {rounds} | {goal} | {peaks} |")
    if bsd is not None:
        listing_time = next(t for name, t, *_ in rows if name.startswith("listing"))
        print(f"\nBSD primes 2 {LIMIT} > /dev/null: {bsd:.3f} s "
              f"(zerka listing / BSD primes: {listing_time / bsd:.3f})")
    if curves is not None:
        draw_chart(curves, [c for c, _ in cpu_lists], args.chart, cpu)
        print(f"\nchart: {args.chart}")


if __name__ == "__main__":
    main()
