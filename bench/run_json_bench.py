#!/usr/bin/env python3
"""JSON export benchmark: sng2json against cat of the same document, through a pipe.

Builds sng2json (Release) and the benchmark inputs, then for each input and
style (indented, and compact with -c) runs `sng2json FILE | wc -c` and
`cat DOCUMENT | wc -c` of the document saved before, several times, and
prints the output bytes, the best time of each with MB/s, the ratio
sng2json/cat and the peak resident memory of sng2json beside the goal of
32 MiB. (tempo-storm.sng, whose 140 used streams read 1 MiB each, writes
5 GB of JSON in the same memory; .ci/run runs it.)

worst.sng ends every stream at its first end-of-track event, a few events in;
played.sng (when make_bench_files writes it) is the same file with notes in
their place, so that every stream is read to the end of its extent: the
largest document of these inputs. It prints figures; it never fails on time.

usage: bench/run_json_bench.py [--build-dir DIR] [--runs N]
"""
import argparse
import os
import subprocess
import sys
import tempfile

from bench_common import ROOT, best_piped, build, peak_rss_mib

INPUTS = ("realistic.sng", "worst.sng", "played.sng", "pattern-storm.sng")

# The goal for the peak memory of any run, in MiB.
MEMORY_GOAL = 32
STYLES = (("indented", []), ("compact", ["-c"]))










def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "bench-json"))
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    build(args.build_dir, ["sng2json", "make_bench_files"])
    program = os.path.join(args.build_dir, "sng2json")
    with tempfile.TemporaryDirectory(prefix="sngdump-json-bench-") as work:
        subprocess.run([os.path.join(args.build_dir, "make_bench_files"), work], check=True)
        print(f"{'file':<15} {'style':<9} {'bytes out':>12} {'sng2json s':>10} {'MB/s':>6} "
              f"{'cat s':>8} {'MB/s':>6} {'ratio':>6} {'peak RSS':>10} {'goal':>6}")
        for name in INPUTS:
            song = os.path.join(work, name)
            if not os.path.exists(song):
                continue
            for style, options in STYLES:
                command = [program] + options + [song]
                document = os.path.join(work, name + ".json")
                with open(document, "wb") as out:
                    subprocess.run(command, stdout=out, check=True)
                ours, size = best_piped(args.runs, command)
                theirs, cat_size = best_piped(args.runs, ["cat", document])
                rss = peak_rss_mib([command], work)
                if size != cat_size:
                    sys.exit(f"{name}: sng2json wrote {size} bytes, its saved document has "
                             f"{cat_size}")
                print(f"{name:<15} {style:<9} {size:>12} {ours:>10.3f} {size / ours / 1e6:>6.0f} "
                      f"{theirs:>8.3f} {size / theirs / 1e6:>6.0f} {ours / theirs:>6.2f} "
                      + (f"{rss:>6.1f} MiB" if rss is not None else f"{'n/a':>10}")
                      + f" {MEMORY_GOAL:>2} MiB")
                os.remove(document)


if __name__ == "__main__":
    main()
