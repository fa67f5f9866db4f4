#!/usr/bin/env python3
"""Picture benchmark: sng2svg against sng2midi on the same songs.

Builds sng2svg and sng2midi (Release) and the benchmark inputs, then for each
input times, into an empty directory, `sng2svg -d OUT FILE` and `sng2midi -d
OUT FILE` (every song that is not empty), several times each, and prints the
best of each, their ratio beside the goal (at most 2 for full-song.sng), the
bytes and notes of the pictures, the processor time per note, and the peak
resident memory of the runs beside the goal of 32 MiB.

full-song.sng is song 0 as full as a song file holds: 512 bars of 4/4 in 16
tracks of 30 notes a bar, a drum pattern called every fourth bar and a tempo
a bar, some 270,000 notes in a picture 49,000 wide. songs.sng is music in all
270 streams, realistic.sng ten small songs. The storm files are hostile:
bar-storm.sng plays the limit of 2^20 pattern notes in song 0, pattern-storm
that in every song, and tempo-storm.sng has nine tracks of every even song
read 1 MiB of tempo events, which the tempo line draws. It prints figures;
it never fails on time.

usage: bench/run_svg_bench.py [--build-dir DIR] [--runs N] [--work DIR] [--inputs NAME...]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from bench_common import ROOT, build, peak_rss_mib

# The goals: sng2svg's time over sng2midi's for full-song.sng, and the peak
# memory of any run, in MiB.
RATIO_GOAL = 2.0
MEMORY_GOAL = 32

INPUTS = ("full-song.sng", "realistic.sng", "songs.sng", "bar-storm.sng", "pattern-storm.sng",
          "tempo-storm.sng")

# Runs of the storm files: they take long, and their figures vary little.
STORM_RUNS = 3


def timed(command):
    """(wall seconds, processor seconds) of one run; the processor time is the
    child's own, user and system."""
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"run_svg_bench: {' '.join(command)}: exit status "
                 f"{os.waitstatus_to_exitcode(status)}")
    return time.perf_counter() - start, usage.ru_utime + usage.ru_stime


def best_of(runs, command, out):
    """The best wall time and the best processor time of several runs, each
    into an empty directory out."""
    results = []
    for _ in range(runs):
        shutil.rmtree(out, ignore_errors=True)
        os.mkdir(out)
        results.append(timed(command))
    return min(r[0] for r in results), min(r[1] for r in results)


NOTE = re.compile(rb'<rect class="note"')


def written(out):
    """(files, bytes, notes) of the pictures in out."""
    files = sorted(os.listdir(out))
    size = notes = 0
    for name in files:
        with open(os.path.join(out, name), "rb") as f:
            data = f.read()
        size += len(data)
        notes += len(NOTE.findall(data))
    return len(files), size, notes


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--work", help="where the inputs and the pictures go (default: a "
                                       "temporary directory)")
    parser.add_argument("--inputs", nargs="+", default=INPUTS, help="the inputs to time")
    args = parser.parse_args()

    build(args.build_dir, ["sng2svg", "sng2midi", "make_bench_files"])
    svg = os.path.join(args.build_dir, "sng2svg")
    midi = os.path.join(args.build_dir, "sng2midi")
    with tempfile.TemporaryDirectory(prefix="sngdump-svg-bench-", dir=args.work) as work:
        subprocess.run([os.path.join(args.build_dir, "make_bench_files"), work], check=True)
        print(f"{'file':<18} {'songs':>5} {'SVG MiB':>8} {'notes':>9} | {'sng2svg s':>9} "
              f"{'sng2midi s':>10} {'ratio':>5} {'goal':>4} | {'cpu s':>6} {'ns/note':>7} "
              f"{'MB/s':>6} | {'peak RSS':>8} {'goal':>6}")
        for name in args.inputs:
            song = os.path.join(work, name)
            runs = STORM_RUNS if "storm" in name else args.runs
            out = os.path.join(work, name + ".out")
            svg_run = [svg, "-d", out, song]
            midi_run = [midi, "-d", out, song]
            midi_wall, _ = best_of(runs, midi_run, out)
            svg_wall, svg_cpu = best_of(runs, svg_run, out)
            files, size, notes = written(out)
            shutil.rmtree(out)
            os.mkdir(out)
            rss = peak_rss_mib([svg_run], work)
            shutil.rmtree(out)
            goal = f"{RATIO_GOAL:>4.1f}" if name == "full-song.sng" else f"{'':>4}"
            print(f"{name:<18} {files:>5} {size / 2**20:>8.1f} {notes:>9} | {svg_wall:>9.3f} "
                  f"{midi_wall:>10.3f} {svg_wall / midi_wall:>5.2f} {goal} | {svg_cpu:>6.3f} "
                  + (f"{svg_cpu * 1e9 / notes:>7.0f}" if notes else f"{'-':>7}")
                  + f" {size / svg_wall / 1e6:>6.0f} | "
                  + (f"{rss:>4.1f} MiB" if rss is not None else f"{'n/a':>8}")
                  + f" {MEMORY_GOAL:>2} MiB")


if __name__ == "__main__":
    main()
