#!/usr/bin/env python3
"""Listing benchmark: sngdump against cat of the same output, through a pipe.

Builds the program (Release) and the benchmark inputs, then for each input
runs `sngdump FILE | wc -c` and `cat LISTING | wc -c` several times and prints
the output bytes, the best time of each, MB/s, the ratio sngdump/cat and the
peak resident memory of sngdump beside the goal of 32 MiB. long-stream.sng
is one stream that runs on through 50 MiB of events: its lines are formatted
once and never listed again, so it shows the bound of the kept lines. It
prints figures; it never fails on time.

usage: bench/run_bench.py [--build-dir DIR] [--runs N]
"""
import argparse
import os
import subprocess
import sys
import tempfile

from bench_common import ROOT, best_piped, build, peak_rss_mib

INPUTS = ("realistic.sng", "worst.sng", "long-stream.sng")

# The goal for the peak memory of any run, in MiB.
MEMORY_GOAL = 32










def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    build(args.build_dir, ["sngdump", "make_bench_files"])
    program = os.path.join(args.build_dir, "sngdump")
    with tempfile.TemporaryDirectory(prefix="sngdump-bench-") as work:
        subprocess.run([os.path.join(args.build_dir, "make_bench_files"), work], check=True)
        print(f"{'file':<16} {'bytes out':>12} {'sngdump s':>10} {'MB/s':>8} "
              f"{'cat s':>8} {'MB/s':>8} {'ratio':>6} {'peak RSS':>10} {'goal':>6}")
        for name in INPUTS:
            song = os.path.join(work, name)
            listing = os.path.join(work, name + ".txt")
            with open(listing, "wb") as out:
                subprocess.run([program, song], stdout=out, check=True)
            ours, size = best_piped(args.runs, [program, song])
            theirs, cat_size = best_piped(args.runs, ["cat", listing])
            rss = peak_rss_mib([[program, song]], work)
            if size != cat_size:
                sys.exit(f"{name}: sngdump wrote {size} bytes, its saved listing has {cat_size}")
            print(f"{name:<16} {size:>12} {ours:>10.3f} {size / ours / 1e6:>8.0f} "
                  f"{theirs:>8.3f} {size / theirs / 1e6:>8.0f} {ours / theirs:>6.2f} "
                  + (f"{rss:>7.1f} MiB" if rss is not None else f"{'n/a':>10}")
                  + f" {MEMORY_GOAL:>2} MiB")
            os.remove(listing)


if __name__ == "__main__":
    main()
