#!/usr/bin/env python3
"""Import benchmark: midi2sng against midicsv reading the same MIDI files.

Builds midi2sng, sng2midi and the benchmark inputs (Release), then imports
MIDI files of two kinds, several times, and prints the best total time, the
processor time per KiB of MIDI, the peak resident memory of the largest run
beside its goal (four times the largest MIDI file plus 16 MiB), and beside it
the best total and processor times of `midicsv` reading the same files (a
reader of the same format, as a peer) and the ratios midi2sng/midicsv of
both (the processor times, each process's own, vary less on a busy
machine):

  played      the ten songs that `sng2midi -d` writes for played.sng, whose
              270 streams all play to the end of their 1 MiB, each file
              imported into a song file of its own;
  long        a generated format 1 file of 16 tracks of notes, controllers
              and pitch bends over 500 bars of 4/4 at 480 ticks a beat, with
              running status, into one song.
  storm       the ten songs that `sng2midi -d` writes for pattern-storm.sng,
              8.3 MiB each: more than a song file holds, each is refused
              (for the bytes of streams it would need), for its memory beside
              the goal.
  setup-N     N tracks (4,096, 16,384 and 65,535) that each send a program
              change on all 16 channels and hold no note: every part looks
              for a partner among the parts with note-ons of its channel;
  one-note-N  N tracks (4,096, 16,384 and 65,535) of one note-on each on one
              channel, over 128 keys in the first bar, all still sounding or
              cut short by a later note of their key when the tracks end
              together: the end of each track ends its own notes.
For these the time per track from the smallest to the largest shows whether
planning parts and ending tracks grow linearly with the tracks.
The -half inputs are the same at half the size (played-half.sng; 250 bars):
the processor time per KiB from the half to the whole beside that of the half
alone shows whether the cost grows linearly. It prints figures; it never
fails on time.

usage: bench/run_import_bench.py [--build-dir DIR] [--runs N] [--work DIR]
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

from bench_common import ROOT, build, peak_rss_mib, print_growth
from run_midi_bench import best_of

MIB = 1024 * 1024


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def long_midi(bars, tracks=16, division=480):
    """A format 1 file: a conductor with a tempo and 4/4, and tracks of
    eighth notes of three voices with a controller and a bend now and then,
    written with running status."""
    def chunk(data):
        return b"MTrk" + struct.pack(">I", len(data)) + data

    conductor = (b"\x00\xff\x03\x04Long" + b"\x00\xff\x51\x03\x07\xa1\x20"
                 + b"\x00\xff\x58\x04\x04\x02\x18\x08")
    conductor += vlq(bars * 4 * division) + b"\xff\x2f\x00"
    chunks = [chunk(conductor)]
    eighth = division // 2
    for t in range(tracks):
        channel = t % 16
        data = bytearray(f"\x00\xff\x03\x07Track{t:02d}".encode("latin-1"))
        data += bytes([0, 0xC0 | channel, t * 5 % 128])
        last = 0
        for step in range(bars * 8):
            tick = step * eighth
            keys = [36 + (t * 7 + step * 5 + v * 4) % 60 for v in range(3)]
            velocity = 40 + (step * 13 + t) % 80
            data += vlq(tick - last) + bytes([0x90 | channel, keys[0], velocity])
            for key in keys[1:]:
                data += b"\x00" + bytes([key, velocity])
            if step % 8 == 0:
                data += b"\x00" + bytes([0xB0 | channel, 11, 64 + step % 64])
                data += b"\x00" + bytes([0xE0 | channel, 0, 64 + step % 32])
            data += vlq(eighth - 10) + bytes([0x80 | channel, keys[0], 64])
            for key in keys[1:]:
                data += b"\x00" + bytes([key, 64])
            last = tick + eighth - 10
        data += b"\x00\xff\x2f\x00"
        chunks.append(chunk(bytes(data)))
    header = b"MThd" + struct.pack(">IHHH", 6, 1, len(chunks), division)
    return header + b"".join(chunks)


def many_tracks_midi(kind, tracks):
    """A format 1 file of many small tracks at 96 ticks a beat: "setup", a
    program change on every channel and no note; "one-note", one note-on of
    key t % 128 at tick t / 256 on channel 0, all ending at tick 300."""
    data = []
    for t in range(tracks):
        if kind == "setup":
            events = b"".join(bytes([0, 0xC0 | c, (t + c) % 128]) for c in range(16))
            events += b"\x00\xff\x2f\x00"
        else:
            start = t // 256
            events = vlq(start) + bytes([0x90, t % 128, 100])
            events += vlq(300 - start) + b"\xff\x2f\x00"
        data.append(b"MTrk" + struct.pack(">I", len(events)) + events)
    return b"MThd" + struct.pack(">IHHH", 6, 1, tracks, 96) + b"".join(data)


def many_tracks(program, runs, work):
    """Times midi2sng on files of many tracks and prints the time per track."""
    print(f"{'input':<17} {'tracks':>6} {'MIDI KiB':>9} {'midi2sng s':>10} {'cpu s':>6} "
          f"{'cpu us/track':>12}")
    for kind in ("setup", "one-note"):
        per_track = []
        for tracks in (4096, 16384, 65535):
            path = os.path.join(work, f"{kind}-{tracks}.mid")
            with open(path, "wb") as f:
                f.write(many_tracks_midi(kind, tracks))
            # The setup files hold more program changes than a song file
            # does from 16,384 tracks on: refused, after the plan and the walk.
            command = [program, "-f", "-o", os.path.join(work, "tracks.sng"), path]
            best, cpu = None, None
            for _ in range(runs):
                start = time.perf_counter()
                child = subprocess.Popen(command, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
                _, _, usage = os.wait4(child.pid, 0)
                seconds = time.perf_counter() - start
                used = usage.ru_utime + usage.ru_stime
                best = seconds if best is None else min(best, seconds)
                cpu = used if cpu is None else min(cpu, used)
            per_track.append(cpu * 1e6 / tracks)
            print(f"{kind + '-' + str(tracks):<17} {tracks:>6} "
                  f"{os.path.getsize(path) / 1024:>9.0f} {best:>10.3f} {cpu:>6.3f} "
                  f"{per_track[-1]:>12.2f}")
        print(f"{kind}: processor time per track from 4096 to 65535 tracks: "
              f"{per_track[0]:.2f} -> {per_track[-1]:.2f} us")


def refused_peak_mib(program, files, work):
    """The largest peak resident memory in MiB of importing each file, which
    must be refused for the paragraphs it would need."""
    report = os.path.join(work, "rss")
    peak = 0
    for f in files:
        result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report, program, "-o",
                                 os.path.join(work, "refused.sng"), f],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if result.returncode != 1 or b"bytes of streams" not in result.stderr:
            sys.exit(f"run_import_bench: {f} was not refused for its paragraphs: "
                     f"{result.stderr.decode(errors='replace')}")
        with open(report) as r:
            peak = max(peak, int(r.read().split()[-1]))
    return peak / 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--work", help="where the inputs and the song files go (default: a "
                                       "temporary directory)")
    args = parser.parse_args()

    midicsv = shutil.which("midicsv")
    if midicsv is None:
        sys.exit("run_import_bench: no midicsv (Debian's package midicsv) to compare with")
    build(args.build_dir, ["midi2sng", "sng2midi", "make_bench_files"])
    midi2sng = os.path.join(args.build_dir, "midi2sng")
    sng2midi = os.path.join(args.build_dir, "sng2midi")
    with tempfile.TemporaryDirectory(prefix="sngdump-import-bench-", dir=args.work) as work:
        subprocess.run([os.path.join(args.build_dir, "make_bench_files"), work], check=True)
        inputs = {}
        for name in ("played-half", "played", "pattern-storm"):
            midi = os.path.join(work, name)
            os.mkdir(midi)
            subprocess.run([sng2midi, "-d", midi, os.path.join(work, name + ".sng")], check=True,
                           stderr=subprocess.DEVNULL)
            inputs[name] = sorted(os.path.join(midi, f) for f in os.listdir(midi))
        storm = inputs.pop("pattern-storm")
        for name, bars in (("long-half", 250), ("long", 500)):
            path = os.path.join(work, name + ".mid")
            with open(path, "wb") as f:
                f.write(long_midi(bars))
            inputs[name] = [path]

        print(f"{'input':<12} {'files':>5} {'MIDI KiB':>9} {'midi2sng s':>10} {'cpu s':>6} "
              f"{'cpu us/KiB':>10} {'midicsv s':>9} {'cpu s':>6} {'ratio':>6} {'cpu':>5} "
              f"{'peak RSS':>9} {'goal':>9}")
        costs = {}
        out = os.path.join(work, "out")
        os.mkdir(out)
        for name, files in inputs.items():
            # New files in an empty directory: a file replaced is synced to
            # the disk first, which would time the file system.
            commands = [[midi2sng, "-o", os.path.join(out, os.path.basename(f) + ".sng"), f]
                        for f in files]
            ours, ours_cpu = best_of(args.runs, commands, out)
            rss = peak_rss_mib([c[:1] + ["-f"] + c[1:] for c in commands], work)
            theirs, theirs_cpu = best_of(args.runs, [[midicsv, f, os.devnull] for f in files])
            kib = sum(os.path.getsize(f) for f in files) / 1024
            goal = 4 * max(os.path.getsize(f) for f in files) / MIB + 16
            costs[name] = (kib, ours_cpu)
            print(f"{name:<12} {len(files):>5} {kib:>9.0f} {ours:>10.3f} {ours_cpu:>6.3f} "
                  f"{ours_cpu * 1e6 / kib:>10.1f} {theirs:>9.3f} {theirs_cpu:>6.3f} "
                  f"{ours / theirs:>6.2f} {ours_cpu / theirs_cpu:>5.2f} "
                  + (f"{rss:>5.1f} MiB" if rss is not None else f"{'n/a':>9}")
                  + f" {goal:>5.1f} MiB")
        if os.path.exists("/usr/bin/time"):
            rss = refused_peak_mib(midi2sng, storm, work)
            sizes = [os.path.getsize(f) for f in storm]
            print(f"{'storm':<12} {len(storm):>5} {sum(sizes) / 1024:>9.0f}  each refused, "
                  f"peak RSS {rss:.1f} MiB, goal {4 * max(sizes) / MIB + 16:.1f} MiB")
        print_growth(costs, (("played-half", "played"), ("long-half", "long")))
        many_tracks(midi2sng, args.runs, work)


if __name__ == "__main__":
    main()
