#!/usr/bin/env python3
"""MIDI export benchmark: sng2midi against midicsv reading the files it writes.

Builds sng2midi (Release) and the benchmark inputs, then for each input times
two runs of sng2midi into an empty directory, several times each, and prints
the best:

  songs  `sng2midi -f -d OUT FILE`: every song that is not empty;
  all    that and `sng2midi -f -d OUT -p all FILE`: every used pattern too.

Beside each it prints the best time of `midicsv` reading every file the run
wrote (a reader of the same files, as a peer) and the ratio sng2midi/midicsv;
then the MB/s of the input's stream bytes (its size less the 3718 bytes of
the front part) and the processor time per KiB of them for all, and the peak
resident memory of the runs beside the goal of 32 MiB.

worst.sng ends every stream at its first end-of-track event, a few events in;
played.sng is the same file with notes in their place, so the export plays
every stream to the end of its extent. songs.sng is music in all 270
streams, played to their ends: notes with ties, controllers, bends,
aftertouch, pattern calls in 15 % of the bars, tempos. tempo-full.sng is
played.sng's kind of file with pattern calls in 15 % of the bars, tempo
tracks full (some 900 tempos a song) and patterns that fill their streams
with one bar of notes, so that each call plays past the bar and is cut. The
-half files have half as many events in each stream: their cost per KiB
beside that of the whole files shows whether the cost grows linearly. The
storm files are hostile: pattern-storm.sng calls a pattern bar of 968 notes
with every event of every song track, bar-storm.sng a bar of 510 notes from
512 bars in 16 tracks (both bounded by the limit of played pattern events),
and tempo-storm.sng has nine tracks of every even song read 1 MiB of tempo
events each. It prints figures; it never fails on time.

sng2midi writes each file beside its final name and renames it into place.
Each run writes new files into an empty directory; a run that replaces files
(--replace) also syncs each one to the disk before its rename, so that much
of its time is the file system's. --work /dev/shm puts the files in memory.

usage: bench/run_midi_bench.py [--build-dir DIR] [--runs N] [--work DIR] [--replace]
                               [--inputs NAME...]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

from bench_common import ROOT, build, peak_rss_mib, print_growth

# Bytes before the first stream: header, directory and table.
FRONT_PART = 3718

# The goal for the peak memory of any run, in MiB.
MEMORY_GOAL = 32

INPUTS = ("realistic.sng", "worst-half.sng", "worst.sng", "played-half.sng", "played.sng",
          "songs-half.sng", "songs.sng", "tempo-full-half.sng", "tempo-full.sng",
          "pattern-storm.sng", "bar-storm.sng", "tempo-storm.sng")

# Runs of the storm files: they take long, and their figures vary little.
STORM_RUNS = 1


def timed_total(commands):
    """(wall seconds, processor seconds) that the commands take one after the
    other; the processor time is each child's own, user and system."""
    start = time.perf_counter()
    processor = 0.0
    for command in commands:
        child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        if child.returncode != 0:
            sys.exit(f"run_midi_bench: {' '.join(command)}: exit status {child.returncode}")
        processor += usage.ru_utime + usage.ru_stime
    return time.perf_counter() - start, processor


def empty(directory):
    for name in os.listdir(directory):
        os.remove(os.path.join(directory, name))


def best_of(runs, commands, out=None):
    """The best wall time and the best processor time of several runs; with
    out, each run starts from an empty output directory."""
    results = []
    for _ in range(runs):
        if out is not None:
            empty(out)
        results.append(timed_total(commands))
    return min(r[0] for r in results), min(r[1] for r in results)


def written(out):
    return sorted(os.path.join(out, f) for f in os.listdir(out))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--work", help="where the inputs and the MIDI files go (default: a "
                                       "temporary directory)")
    parser.add_argument("--replace", action="store_true",
                        help="time runs that replace the files of the run before")
    parser.add_argument("--inputs", nargs="+", default=INPUTS, help="the inputs to time")
    args = parser.parse_args()

    midicsv = shutil.which("midicsv")
    if midicsv is None:
        sys.exit("run_midi_bench: no midicsv (Debian's package midicsv) to compare with")
    build(args.build_dir, ["sng2midi", "make_bench_files"])
    program = os.path.join(args.build_dir, "sng2midi")
    with tempfile.TemporaryDirectory(prefix="sngdump-midi-bench-", dir=args.work) as work:
        subprocess.run([os.path.join(args.build_dir, "make_bench_files"), work], check=True)
        print(f"{'file':<17} {'stream KiB':>10} | {'songs':>5} {'sng2midi s':>10} "
              f"{'midicsv s':>9} {'ratio':>5} | {'all':>4} {'MIDI KiB':>9} {'sng2midi s':>10} "
              f"{'midicsv s':>9} {'ratio':>5} {'MB/s':>6} {'cpu us/KiB':>10} | "
              f"{'peak RSS':>8} {'goal':>6}")
        costs = {}
        for name in args.inputs:
            song = os.path.join(work, name)
            runs = STORM_RUNS if "storm" in name else args.runs
            out = os.path.join(work, name + ".out")
            os.mkdir(out)
            songs_run = [program, "-f", "-d", out, song]
            patterns_run = [program, "-f", "-d", out, "-p", "all", song]
            keep = None if args.replace else out

            songs, _ = best_of(runs, [songs_run], keep)
            songs_files = written(out)
            songs_midicsv, _ = best_of(runs, [[midicsv, f, os.devnull] for f in songs_files])

            both, both_cpu = best_of(runs, [songs_run, patterns_run], keep)
            all_files = written(out)
            all_midicsv, _ = best_of(runs, [[midicsv, f, os.devnull] for f in all_files])
            midi_bytes = sum(os.path.getsize(f) for f in all_files)

            rss = peak_rss_mib([songs_run, patterns_run], work)
            kib = (os.path.getsize(song) - FRONT_PART) / 1024
            costs[name] = (kib, both_cpu)
            print(f"{name:<17} {kib:>10.0f} | {len(songs_files):>5} {songs:>10.3f} "
                  f"{songs_midicsv:>9.3f} {songs / songs_midicsv:>5.2f} | {len(all_files):>4} "
                  f"{midi_bytes / 1024:>9.0f} {both:>10.3f} {all_midicsv:>9.3f} "
                  f"{both / all_midicsv:>5.2f} {kib * 1024 / both / 1e6:>6.1f} "
                  f"{both_cpu * 1e6 / kib:>10.0f} | "
                  + (f"{rss:>4.1f} MiB" if rss is not None else f"{'n/a':>8}")
                  + f" {MEMORY_GOAL:>2} MiB")
            shutil.rmtree(out)
        print_growth(costs, (("worst-half.sng", "worst.sng"), ("played-half.sng", "played.sng"),
                             ("songs-half.sng", "songs.sng"),
                             ("tempo-full-half.sng", "tempo-full.sng")))


if __name__ == "__main__":
    main()
