#!/usr/bin/env python3
"""JSON export benchmark: sng2json against cat of the same document, through a pipe.

Builds sng2json (Release) and the benchmark inputs, then for each input and
style (indented, and compact with -c) runs `sng2json FILE | wc -c` and
`cat DOCUMENT | wc -c` of the document saved before, several times, and
prints the output bytes, the best time of each with MB/s, the ratio
sng2json/cat and the peak resident memory of sng2json. Target: at most twice
cat's time, at most 16 MiB whatever the input.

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
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

INPUTS = ("realistic.sng", "worst.sng", "played.sng")
STYLES = (("indented", []), ("compact", ["-c"]))


def build(build_dir):
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                    "-DSNGDUMP_BUILD_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "--target", "sng2json", "make_bench_files",
                    "-j", str(os.cpu_count() or 2)], check=True, stdout=subprocess.DEVNULL)


def piped_run(command):
    """Runs command | wc -c; returns (seconds, bytes counted)."""
    start = time.perf_counter()
    producer = subprocess.Popen(command, stdout=subprocess.PIPE)
    counter = subprocess.Popen(["wc", "-c"], stdin=producer.stdout, stdout=subprocess.PIPE)
    producer.stdout.close()
    counted = counter.communicate()[0]
    producer.wait()
    seconds = time.perf_counter() - start
    if producer.returncode != 0:
        sys.exit(f"{command[0]} failed with status {producer.returncode}")
    return seconds, int(counted.split()[0])


def best_of(runs, command):
    results = [piped_run(command) for _ in range(runs)]
    return min(r[0] for r in results), results[0][1]


def peak_rss_mib(command, work):
    """Peak resident memory of command in MiB, from GNU time; None without it.

    The rusage of a child forked from this interpreter would count the
    interpreter's own pages, so a small outside program measures it."""
    if not os.path.exists("/usr/bin/time"):
        return None
    report = os.path.join(work, "rss")
    with open(os.devnull, "wb") as sink:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + command, stdout=sink,
                       check=True)
    with open(report) as f:
        return int(f.read().split()[-1]) / 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "bench-json"))
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    build(args.build_dir)
    program = os.path.join(args.build_dir, "sng2json")
    with tempfile.TemporaryDirectory(prefix="sngdump-json-bench-") as work:
        subprocess.run([os.path.join(args.build_dir, "make_bench_files"), work], check=True)
        print(f"{'file':<15} {'style':<9} {'bytes out':>12} {'sng2json s':>10} {'MB/s':>6} "
              f"{'cat s':>8} {'MB/s':>6} {'ratio':>6} {'peak RSS':>10}")
        for name in INPUTS:
            song = os.path.join(work, name)
            if not os.path.exists(song):
                continue
            for style, options in STYLES:
                command = [program] + options + [song]
                document = os.path.join(work, name + ".json")
                with open(document, "wb") as out:
                    subprocess.run(command, stdout=out, check=True)
                ours, size = best_of(args.runs, command)
                theirs, cat_size = best_of(args.runs, ["cat", document])
                rss = peak_rss_mib(command, work)
                if size != cat_size:
                    sys.exit(f"{name}: sng2json wrote {size} bytes, its saved document has "
                             f"{cat_size}")
                print(f"{name:<15} {style:<9} {size:>12} {ours:>10.3f} {size / ours / 1e6:>6.0f} "
                      f"{theirs:>8.3f} {size / theirs / 1e6:>6.0f} {ours / theirs:>6.2f} "
                      + (f"{rss:>6.1f} MiB" if rss is not None else f"{'n/a':>10}"))
                os.remove(document)


if __name__ == "__main__":
    main()
