#!/usr/bin/env python3
"""Times zerka beside its peers, interleaved, in one run, and prints ratios.

Peers: primesieve on one thread (Debian's primesieve-bin) and BSD primes
(bsdgames), installed with

    apt-get install primesieve-bin bsdgames time python3-matplotlib

This script installs nothing. Each figure runs zerka and its peer in turn,
`--runs` times, and reports the median wall time of each, the ratio
zerka / primesieve, and the peak resident memory. Each figure starts once
the files that earlier figures wrote are on disk. Machines here are shared
and noisy, so only ratios from one run mean much. With matplotlib it also
draws bench/chart.svg: generation and listing times of zerka, primesieve and
BSD primes for max = 10^6 ... 4.1e9.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

LIMIT = 4100000000


GNU_TIME = "/usr/bin/time"


def seconds(command, cwd):
    """Runs command with output to /dev/null and returns its wall time."""
    null = os.open(os.devnull, os.O_WRONLY)
    here = os.getcwd()
    os.chdir(cwd)
    try:
        start = time.perf_counter()
        pid = os.posix_spawn(command[0], command, os.environ,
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
    """The peak resident size of one run, from GNU time: a child of this
    process would count this interpreter's own size as its peak. A run of
    its own, since GNU time adds milliseconds to the wall time."""
    with tempfile.NamedTemporaryFile("r") as report, open(os.devnull, "wb") as null:
        subprocess.run([GNU_TIME, "-f", "%M", "-o", report.name] + command,
                       cwd=cwd, stdout=null, stderr=null, check=True)
        return int(report.read().split()[-1])


CHART_BOUNDS = [10**6, 10**7, 10**8, 10**9, LIMIT]


def measure_curves(zerka, primesieve, bsd_primes, scratch, args):
    """Median times over CHART_BOUNDS, interleaved like the figures; None
    without matplotlib, which is only needed to draw."""
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        print("no chart: python3-matplotlib is not installed", file=sys.stderr)
        return None
    curves = {name: [] for name in ("zerka generation", "primesieve count",
                                    "zerka listing", "primesieve listing", "BSD primes listing")}
    for bound in CHART_BOUNDS:
        table = f"chart-{bound}.o8"
        seconds([zerka, str(bound), table], scratch)
        runs = {name: [] for name in curves}
        for _ in range(args.runs):
            runs["zerka generation"].append(seconds([zerka, str(bound), table], scratch))
            runs["primesieve count"].append(
                seconds([primesieve, str(bound), "-c", "--threads=1"], scratch))
            runs["zerka listing"].append(seconds([zerka, "-p", "2", str(bound), table], scratch))
            runs["primesieve listing"].append(
                seconds([primesieve, "2", str(bound), "-p", "--threads=1"], scratch))
        if bsd_primes and args.bsd_runs > 0:
            runs["BSD primes listing"] = [seconds([bsd_primes, "2", str(bound)], scratch)
                                          for _ in range(args.bsd_runs)]
        for name, times in runs.items():
            curves[name].append(statistics.median(times) if times else None)
        os.remove(os.path.join(scratch, table))
    return curves


def draw_chart(curves, path):
    import matplotlib
    matplotlib.use("svg")
    import matplotlib.pyplot as plt
    figure, (generation, listing) = plt.subplots(1, 2, figsize=(11, 4.5))
    styles = {"zerka": "o-", "primesieve": "s--", "BSD": "^:"}
    for axes, names, title in (
            (generation, ("zerka generation", "primesieve count"), "generation (table / count)"),
            (listing, ("zerka listing", "primesieve listing", "BSD primes listing"),
             "listing 2 ... max to /dev/null")):
        for name in names:
            points = [(b, t) for b, t in zip(CHART_BOUNDS, curves[name]) if t is not None]
            if points:
                axes.plot([b for b, _ in points], [t for _, t in points],
                          styles[name.split()[0]], label=name)
        axes.set_xscale("log")
        axes.set_yscale("log")
        axes.set_xlabel("max")
        axes.set_ylabel("seconds (median wall time, one thread)")
        axes.set_title(title)
        axes.grid(True, which="both", alpha=0.3)
        axes.legend()
    figure.tight_layout()
    figure.savefig(path, metadata={"Date": None})


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--zerka", default="build/release/cli/zerka", help="the zerka binary")
    parser.add_argument("--runs", type=int, default=5, help="runs of each command")
    parser.add_argument("--bsd-runs", type=int, default=1,
                        help="runs of BSD primes, which is slow (0 leaves it out)")
    parser.add_argument("--chart", default=os.path.join(os.path.dirname(__file__), "chart.svg"),
                        help="where to draw the chart ('' for none; needs matplotlib)")
    args = parser.parse_args()

    zerka = os.path.abspath(args.zerka)
    primesieve = shutil.which("primesieve")
    bsd_primes = shutil.which("primes") or ("/usr/games/primes" if os.path.exists("/usr/games/primes") else None)
    if not os.access(zerka, os.X_OK) or primesieve is None or not os.access(GNU_TIME, os.X_OK):
        sys.exit("needs a built zerka, primesieve and GNU time "
                 "(apt-get install primesieve-bin bsdgames time)")

    scratch = tempfile.mkdtemp(prefix="zerka-bench-")
    try:
        table = "t.o8"
        seconds([zerka, str(LIMIT), table], scratch)  # the table the queries read
        figures = [
            ("generation", [zerka, str(LIMIT), table],
             [primesieve, str(LIMIT), "-c", "--threads=1"], "1.0 (first 1.10), <= 150 MiB"),
            ("listing", [zerka, "-p", "2", str(LIMIT), table],
             [primesieve, "2", str(LIMIT), "-p", "--threads=1"], "0.06 (first 0.08), <= 8 MiB"),
            ("columns", [zerka, "-p8", "2", "1000000000", table],
             [primesieve, "2", "1000000000", "-p", "--threads=1"], "0.06 (first 0.08), <= 8 MiB"),
            ("narrow range", [zerka, "-p", "4099990000", str(LIMIT), table],
             [primesieve, "4099990000", str(LIMIT), "-p", "--threads=1"], "0.5, < 4 MiB"),
        ]
        rows = []
        for name, ours, peer, goal in figures:
            # The generation runs leave a quarter of a gigabyte a run to be
            # written back; a figure after them starts once it is on disk,
            # so that it times its own commands only.
            os.sync()
            mine, theirs = [], []
            # A run of a few milliseconds is mostly process start: take more.
            runs = args.runs if name != "narrow range" else max(args.runs, 21)
            for _ in range(runs):
                mine.append(seconds(ours, scratch))
                theirs.append(seconds(peer, scratch))
            t_ours = statistics.median(mine)
            t_peer = statistics.median(theirs)
            rows.append((name, t_ours, t_peer, t_ours / t_peer, goal,
                         peak_kib(ours, scratch), peak_kib(peer, scratch)))
        bsd = None
        if bsd_primes and args.bsd_runs > 0:
            bsd = statistics.median(
                seconds([bsd_primes, "2", str(LIMIT)], scratch) for _ in range(args.bsd_runs))
        curves = None
        if args.chart:
            curves = measure_curves(zerka, primesieve, bsd_primes, scratch, args)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    print("| figure | zerka s | primesieve s | ratio | goal | zerka peak MiB | primesieve peak MiB |")
    print("|---|---|---|---|---|---|---|")
    for name, t_ours, t_peer, ratio, goal, m_ours, m_peer in rows:
        print(f"| {name} | {t_ours:.3f} | {t_peer:.3f} | {ratio:.3f} | {goal} | "
              f"{m_ours / 1024:.1f} | {m_peer / 1024:.1f} |")
    if bsd is not None:
        print(f"\nBSD primes 2 {LIMIT} > /dev/null: {bsd:.3f} s "
              f"(zerka listing / BSD primes: {rows[1][1] / bsd:.3f})")
    if curves is not None:
        draw_chart(curves, args.chart)
        print(f"\nchart: {args.chart}")


if __name__ == "__main__":
    main()
