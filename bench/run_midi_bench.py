#!/usr/bin/env python3
"""MIDI export benchmark: sng2midi against midicsv reading the files it writes.

Builds sng2midi (Release) and the benchmark inputs, then for each input
exports every song that is not empty (one run of `sng2midi -f -d OUT FILE`)
and every used pattern (one run with `-p N` for each, as `sng2midi --list`
names them), several times, and prints the best total time, MB/s of the
input's stream bytes (its size less the 3718 bytes of the front part), the
cost per KiB of stream bytes, the peak resident memory of the largest run,
and beside it the best total time of `midicsv` reading every file written (a
reader of the same files, as a peer) and the ratio sng2midi/midicsv.

worst.sng ends every stream at its first end-of-track event, a few events in;
played.sng is the same file with notes in their place, so the export plays
every stream to the end of its extent. The -half files have half as many
events in each stream: their cost per KiB beside that of the whole files
shows whether the cost grows linearly. pattern-storm.sng calls a pattern bar
of 968 notes with every event of every song track: its cost is bounded by the
limit of played pattern events, not by its size. It prints figures; it never
fails on time.

sng2midi writes each file beside its final name and renames it into place.
Each run writes new files into an empty directory; a run that replaces files
(--replace) also syncs each one to the disk before its rename, so that much
of its time is the file system's. --work /dev/shm puts the files in memory.

usage: bench/run_midi_bench.py [--build-dir DIR] [--runs N] [--work DIR] [--replace]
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

INPUTS = ("realistic.sng", "worst-half.sng", "worst.sng", "played-half.sng", "played.sng",
          "pattern-storm.sng")




def used_patterns(program, song):
    """The pattern numbers of the second table of `sng2midi --list`."""
    table = subprocess.run([program, "--list", song], check=True, stdout=subprocess.PIPE)
    patterns = []
    in_patterns = False
    for line in table.stdout.decode("latin-1").splitlines():
        words = line.split()
        if words and words[0] == "pattern":
            in_patterns = True
        elif in_patterns and words:
            patterns.append(int(words[0]))
    return patterns


def export_commands(program, song, out):
    """The runs that export every song and every used pattern of song."""
    commands = [[program, "-f", "-d", out, song]]
    patterns = used_patterns(program, song)
    if patterns:
        commands.append([program, "-f", "-d", out]
                        + [a for p in patterns for a in ("-p", str(p))] + [song])
    return commands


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




def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--work", help="where the inputs and the MIDI files go (default: a "
                                       "temporary directory)")
    parser.add_argument("--replace", action="store_true",
                        help="time runs that replace the files of the run before")
    args = parser.parse_args()

    midicsv = shutil.which("midicsv")
    if midicsv is None:
        sys.exit("run_midi_bench: no midicsv (Debian's package midicsv) to compare with")
    build(args.build_dir, ["sng2midi", "make_bench_files"])
    program = os.path.join(args.build_dir, "sng2midi")
    with tempfile.TemporaryDirectory(prefix="sngdump-midi-bench-", dir=args.work) as work:
        subprocess.run([os.path.join(args.build_dir, "make_bench_files"), work], check=True)
        print(f"{'file':<17} {'stream KiB':>10} {'files':>5} {'MIDI KiB':>9} "
              f"{'sng2midi s':>10} {'cpu s':>6} {'MB/s':>6} {'cpu us/KiB':>10} "
              f"{'midicsv s':>9} {'ratio':>6} {'peak RSS':>10}")
        costs = {}
        for name in INPUTS:
            song = os.path.join(work, name)
            out = os.path.join(work, name + ".out")
            os.mkdir(out)
            commands = export_commands(program, song, out)
            ours, ours_cpu = best_of(args.runs, commands, None if args.replace else out)
            rss = peak_rss_mib(commands, work)
            written = sorted(os.path.join(out, f) for f in os.listdir(out))
            midi_bytes = sum(os.path.getsize(f) for f in written)
            theirs, _ = best_of(args.runs, [[midicsv, f, os.devnull] for f in written])
            kib = (os.path.getsize(song) - FRONT_PART) / 1024
            costs[name] = (kib, ours_cpu)
            print(f"{name:<17} {kib:>10.0f} {len(written):>5} {midi_bytes / 1024:>9.0f} "
                  f"{ours:>10.3f} {ours_cpu:>6.3f} {kib * 1024 / ours / 1e6:>6.1f} "
                  f"{ours_cpu * 1e6 / kib:>10.0f} {theirs:>9.3f} {ours / theirs:>6.2f} "
                  + (f"{rss:>6.1f} MiB" if rss is not None else f"{'n/a':>10}"))
            shutil.rmtree(out)
        print_growth(costs, (("worst-half.sng", "worst.sng"), ("played-half.sng", "played.sng")))


if __name__ == "__main__":
    main()
