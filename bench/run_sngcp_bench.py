#!/usr/bin/env python3
"""Copy benchmark: sngcp against cp of the same file.

Builds sngcp and the benchmark inputs (Release), then times, several times
each, into an empty directory, and prints the best wall and processor times
beside those of `cp` copying the source file to a new file there (a copy of
the same bytes, as a peer), their ratio, and the peak resident memory of the
run beside its goal (twice the size of the files read plus 16 MiB):

  library  `sngcp -b songs-half.sng --prune -s 0 -o OUT library.sng:0-9`:
           the ten songs of library.sng (1 MiB of music in all 270 streams,
           every pattern called) over the ten songs of a copy of
           songs-half.sng, whose patterns, which no song that stays calls,
           are pruned first; every pattern is then compared with those the
           file holds and copied, and every call walked;
  half     the same for the ten songs of songs-half.sng (half as many events
           in each stream) over those of realistic.sng.

(A blank file has no room for all of library.sng: its entry 0, 0x123C,
leaves 60,867 paragraphs.) The file written is checked against the source,
which it equals byte for byte: the songs and patterns keep their numbers,
and both files have the blank header, records and pattern entries, and
entry 0 of 0x0100. The processor time per KiB from the half to the whole
beside that of the half alone shows whether the cost grows linearly. It
prints figures; it never fails on time.

usage: bench/run_sngcp_bench.py [--build-dir DIR] [--runs N] [--work DIR]
"""
import argparse
import filecmp
import os
import subprocess
import sys
import tempfile

from bench_common import ROOT, build, peak_rss_mib, print_growth
from run_midi_bench import best_of

MIB = 1024 * 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("--work", help="where the inputs and the song files go (default: a "
                                       "temporary directory)")
    args = parser.parse_args()

    build(args.build_dir, ["sngcp", "make_bench_files"])
    sngcp = os.path.join(args.build_dir, "sngcp")
    with tempfile.TemporaryDirectory(prefix="sngdump-sngcp-bench-", dir=args.work) as work:
        subprocess.run([os.path.join(args.build_dir, "make_bench_files"), work], check=True)
        out = os.path.join(work, "out")
        os.mkdir(out)
        written = os.path.join(out, "set.sng")
        runs = {}
        for name, source, base in (("half", "songs-half.sng", "realistic.sng"),
                                   ("library", "library.sng", "songs-half.sng")):
            source, base = os.path.join(work, source), os.path.join(work, base)
            runs[name] = (source, base, [sngcp, "-b", base, "--prune", "-s", "0", "-o", written,
                                         source + ":0-9"])
        print(f"{'run':<11} {'KiB read':>8} {'sngcp s':>8} {'cpu s':>6} {'cp s':>7} "
              f"{'cpu s':>6} {'ratio':>6} {'cpu':>5} {'peak RSS':>9} {'goal':>9}")
        costs = {}
        for name, (source, base, command) in runs.items():
            # New files in an empty directory: a file replaced is synced to
            # the disk first, which would time the file system.
            ours, ours_cpu = best_of(args.runs, [command], out)
            if not filecmp.cmp(written, source, shallow=False):
                sys.exit(f"run_sngcp_bench: {name}: the file written is not its source")
            theirs, theirs_cpu = best_of(args.runs, [["cp", source, written]], out)
            rss = peak_rss_mib([command[:1] + ["-f"] + command[1:]], work)
            read = os.path.getsize(source) + os.path.getsize(base)
            goal = 2 * read / MIB + 16
            costs[name] = (read / 1024, ours_cpu)
            print(f"{name:<11} {read / 1024:>8.0f} {ours:>8.4f} {ours_cpu:>6.4f} {theirs:>7.4f} "
                  f"{theirs_cpu:>6.4f} {ours / theirs:>6.2f} "
                  f"{ours_cpu / theirs_cpu if theirs_cpu > 0 else float('nan'):>5.2f} "
                  + (f"{rss:>5.1f} MiB" if rss is not None else f"{'n/a':>9}")
                  + f" {goal:>5.1f} MiB")
        print_growth(costs, (("half", "library"),))


if __name__ == "__main__":
    main()
