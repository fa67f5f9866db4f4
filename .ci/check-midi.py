#!/usr/bin/python3
"""MIDI files of the exports read by two independent readers, and their notes
compared with the notes that the song-time layer plays.

For the demo song file, the bundled examples and every song file of the seed
corpus that sngdump lists, sng2midi writes every song that is not empty and
every used pattern (as `sng2midi --list` names them). Every file written must
read with mido (Debian's python3-mido, so run this with /usr/bin/python3) and
with midicsv (exit status 0, nothing on standard error). The notes that mido
reads from each track, a note-on of velocity above 0 paired with the next
note-off or note-on of velocity 0 of its channel and key in that track, must
be the notes that `song_notes FILE --pattern` prints for that track: the same
channel, key, start, end and velocity, as multisets; midicsv's notes must be
the same as mido's. MIDI track i + 1 of a song is the i-th used slot 0..15,
named "TRACK n" for slot n - 1; a pattern's notes are in its track 1, named
"PATTERN p".

Programs go out by their names: every program change comes after a bank
select MSB (controller 0) and LSB (controller 32, value 0) of its channel at
its tick, and 128 * MSB + program is the number of a name the listing gives
(A, B, C and D from 0, 64, 128 and 192 on, 8 * (first digit - 1) + second
digit - 1 within them; Dr1..Dr8 256..263), computed here from the listing's
text: a song track's first program is that of its setup in the listing, and
every other one is named by a PROGRAM line of the listing.

Prints one summary line and exits 0 when everything agrees; else prints the
first differences and exits 1.

usage: .ci/check-midi.py --build-dir DIR [--keep WORK]
"""
import argparse
import collections
import csv
import io
import os
import re
import sys
import tempfile

import mido

from check_common import (Failures, builder_song_files, find_program, listed_songs_and_patterns,
                          run, show_difference)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Differences printed before giving up on a file.
SHOWN_PER_FILE = 5


# song K track T channel C key N start S end E velocity V
# pattern P channel C key N start S end E velocity V
SONG_NOTE = re.compile(r"song (\d+) track (\d+) channel (\d+) key (\d+) start (\d+) end (\d+) "
                       r"velocity (\d+)$")
PATTERN_NOTE = re.compile(r"pattern (\d+) channel (\d+) key (\d+) start (\d+) end (\d+) "
                          r"velocity (\d+)$")


def played_notes(text):
    """{("song", K, T) or ("pattern", P, 1): Counter of (channel, key, start, end, velocity)}"""
    notes = collections.defaultdict(collections.Counter)
    for line in text.splitlines():
        if not line:
            continue
        m = SONG_NOTE.match(line)
        if m:
            k, t, *note = (int(g) for g in m.groups())
            notes[("song", k, t)][tuple(note)] += 1
            continue
        m = PATTERN_NOTE.match(line)
        if m:
            p, *note = (int(g) for g in m.groups())
            notes[("pattern", p, 1)][tuple(note)] += 1
            continue
        raise ValueError(f"unexpected line from song_notes: {line!r}")
    return notes


class NotePairing:
    """Pairs each note-on of velocity above 0 with the next note-off (or
    note-on of velocity 0) of its channel and key in one track."""

    def __init__(self):
        self.sounding = collections.defaultdict(collections.deque)
        self.notes = collections.Counter()
        self.unpaired_offs = 0

    def on(self, tick, channel, key, velocity):
        if velocity > 0:
            self.sounding[(channel, key)].append((tick, velocity))
        else:
            self.off(tick, channel, key)

    def off(self, tick, channel, key):
        starts = self.sounding[(channel, key)]
        if not starts:
            self.unpaired_offs += 1
            return
        start, velocity = starts.popleft()
        self.notes[(channel, key, start, tick, velocity)] += 1

    def unpaired_ons(self):
        return sum(len(q) for q in self.sounding.values())


def program_number(name):
    """The number of a program name as the listing writes it, or None."""
    if re.fullmatch(r"Dr[1-8]", name):
        return 256 + int(name[2]) - 1
    if re.fullmatch(r"[A-D][1-8][1-8]", name):
        return 64 * "ABCD".index(name[0]) + 8 * (int(name[1]) - 1) + int(name[2]) - 1
    return None


def listed_programs(listing):
    """({(song, track): number of its setup's program}, {numbers of every
    PROGRAM line}) from the listing's text."""
    setups, named = {}, set()
    song = track = None
    for line in listing.splitlines():
        m = re.match(r"song (\d+) '", line)
        if m:
            song, track = int(m.group(1)), None
            continue
        m = re.fullmatch(r"TRACK (\d+)", line)
        if m and song is not None:
            track = int(m.group(1))
            continue
        m = re.match(r"Program:(\S+) ", line)
        if m and track is not None:
            setups[(song, track)] = program_number(m.group(1))
            continue
        m = re.fullmatch(r" *\S+ PROGRAM (\S+)", line)
        if m and program_number(m.group(1)) is not None:
            named.add(program_number(m.group(1)))
    return setups, named


def mido_tracks(path):
    """[(name, NotePairing, programs)] of every track, as mido reads the file;
    programs is the list of (tick, number) of its program changes, each
    number from the bank select before it, or a text saying what is wrong."""
    midi = mido.MidiFile(path)
    if midi.type != 1 or midi.ticks_per_beat != 96:
        raise ValueError(f"type {midi.type}, {midi.ticks_per_beat} ticks a beat")
    tracks = []
    for track in midi.tracks:
        tick = 0
        name = None
        pairing = NotePairing()
        programs = []
        # The last two channel messages and their ticks.
        before = []
        for message in track:
            tick += message.time
            if message.type == "track_name" and name is None:
                name = message.name
            elif message.type == "note_on":
                pairing.on(tick, message.channel, message.note, message.velocity)
            elif message.type == "note_off":
                pairing.off(tick, message.channel, message.note)
            elif message.type == "program_change":
                msb, lsb = before if len(before) == 2 else (None, None)
                if (msb is None or lsb is None or msb[0] != tick or lsb[0] != tick
                        or msb[1].type != "control_change" or msb[1].control != 0
                        or lsb[1].type != "control_change" or lsb[1].control != 32
                        or lsb[1].value != 0 or msb[1].channel != message.channel
                        or lsb[1].channel != message.channel):
                    programs.append((tick, f"program change {message.program} at {tick} "
                                           "without bank select MSB and LSB 0 before it"))
                else:
                    programs.append((tick, 128 * msb[1].value + message.program))
            if not message.is_meta:
                before = (before + [(tick, message)])[-2:]
        tracks.append((name, pairing, programs))
    return tracks


def check_programs(where, kind, number, tracks, keys, listing, failures):
    """Every program change names a program the listing names, a song
    track's first that of its setup."""
    setups, named = listing
    for i, (name, _, programs) in enumerate(tracks):
        t = next((t for t, j in keys.items() if j == i), None)
        for j, (tick, program) in enumerate(programs):
            here = f"{where} track {i} ({name})"
            if isinstance(program, str):
                failures.add(here, program)
            elif kind == "song" and j == 0 and tick == 0 and t is not None:
                if program != setups.get((number, t)):
                    failures.add(here, f"setup program {program}, the listing names "
                                       f"{setups.get((number, t))}")
            elif program not in named:
                failures.add(here, f"program {program} at {tick}, which no PROGRAM line names")


def midicsv_notes(path, failures, where):
    """The notes of each track as midicsv shows them, by its track numbers
    (from 1), or None when it fails."""
    result = run(["midicsv", path])
    if result.returncode != 0 or result.stderr:
        failures.add(where, f"midicsv exit status {result.returncode}, standard error "
                            f"{result.stderr.decode(errors='replace').strip()!r}")
        return None
    tracks = collections.defaultdict(NotePairing)
    for row in csv.reader(io.StringIO(result.stdout.decode("latin-1")), skipinitialspace=True):
        if len(row) < 3:
            continue
        kind = row[2]
        if kind == "Note_on_c":
            tracks[int(row[0])].on(int(row[1]), int(row[3]), int(row[4]), int(row[5]))
        elif kind == "Note_off_c":
            tracks[int(row[0])].off(int(row[1]), int(row[3]), int(row[4]))
    return tracks


def check_midi_file(path, kind, number, expected, listing, failures):
    """Reads one written file with both readers and compares its notes and
    programs; returns the number of notes it holds."""
    where = os.path.basename(path)
    before = failures.count
    try:
        tracks = mido_tracks(path)
    except Exception as error:  # anything mido raises is a fault of the file
        failures.add(where, f"mido cannot read it: {error!r}")
        return 0
    by_csv = midicsv_notes(path, failures, where)

    names = [name for name, _, _ in tracks]
    if kind == "song":
        track_numbers = []
        for name in names[1:]:
            m = re.fullmatch(r"TRACK (\d+)", name or "")
            if not m:
                failures.add(where, f"a track named {name!r}")
                return 0
            track_numbers.append(int(m.group(1)))
        if track_numbers != sorted(set(track_numbers)) or any(n > 16 for n in track_numbers):
            failures.add(where, f"tracks {track_numbers} are not used slots in slot order")
        keys = {n: i + 1 for i, n in enumerate(track_numbers)}
    else:
        if names[1:] != [f"PATTERN {number}"] or names[0] != f"PATTERN {number}":
            failures.add(where, f"tracks named {names}")
            return 0
        keys = {1: 1}

    # Every note that the song-time layer plays is in its track.
    for (k_kind, k, t) in expected:
        if k_kind == kind and k == number and t not in keys:
            failures.add(where, f"no track {t} for the notes of {kind} {number} track {t}")

    check_programs(where, kind, number, tracks, keys, listing, failures)
    notes = 0
    for i, (name, pairing, _) in enumerate(tracks):
        here = f"{where} track {i} ({name})"
        if pairing.unpaired_offs or pairing.unpaired_ons():
            failures.add(here, f"{pairing.unpaired_ons()} note-ons without a note-off, "
                               f"{pairing.unpaired_offs} note-offs without a note-on")
        t = next((t for t, j in keys.items() if j == i), None)
        want = expected.get((kind, number, t), collections.Counter()) if t is not None else \
            collections.Counter()
        if pairing.notes != want:
            failures.add(here, show_difference(pairing.notes, want, "not played"))
        # midicsv counts the tracks from 1, after the header's 0.
        if by_csv is not None and by_csv[i + 1].notes != pairing.notes:
            failures.add(here, "midicsv's notes differ from mido's: "
                               + show_difference(by_csv[i + 1].notes, pairing.notes, "not played"))
        notes += sum(pairing.notes.values())
        if failures.count - before >= SHOWN_PER_FILE:
            break
    return notes


def check_song_file(song_file, programs, work, failures):
    """Exports and checks every song and pattern of one song file; returns
    (files checked, notes) or None when sngdump does not list it."""
    listed = run([programs["sngdump"], song_file])
    if listed.returncode != 0:
        return None
    listing = listed_programs(listed.stdout.decode("latin-1"))
    where = os.path.relpath(song_file, ROOT) if song_file.startswith(ROOT) else \
        os.path.basename(song_file)
    listed = run([programs["sng2midi"], "--list", song_file])
    if listed.returncode != 0:
        failures.add(where, f"sng2midi --list exit status {listed.returncode}: "
                            f"{listed.stderr.decode(errors='replace').strip()}")
        return 0, 0
    songs, patterns = listed_songs_and_patterns(listed.stdout.decode("latin-1"))
    notes_run = run([programs["song_notes"], song_file, "--pattern"])
    if notes_run.returncode != 0:
        failures.add(where, f"song_notes exit status {notes_run.returncode}")
        return 0, 0
    expected = played_notes(notes_run.stdout.decode("ascii"))

    out = tempfile.mkdtemp(dir=work)
    commands = []
    if songs:
        commands.append([programs["sng2midi"], "-d", out, song_file])
    if patterns:
        commands.append([programs["sng2midi"], "-d", out]
                        + [a for p in patterns for a in ("-p", str(p))] + [song_file])
    for command in commands:
        result = run(command)
        if result.returncode != 0:
            failures.add(where, f"{' '.join(command[1:])}: exit status {result.returncode}: "
                                f"{result.stderr.decode(errors='replace').strip()}")
            return 0, 0

    stem = os.path.splitext(os.path.basename(song_file))[0]
    wanted = [(f"{stem}-song{k}.mid", "song", k) for k in songs] + \
             [(f"{stem}-pattern{p}.mid", "pattern", p) for p in patterns]
    written = sorted(os.listdir(out))
    if written != sorted(name for name, _, _ in wanted):
        failures.add(where, f"wrote {written}, not {sorted(n for n, _, _ in wanted)}")
    notes = 0
    for name, kind, number in wanted:
        path = os.path.join(out, name)
        if os.path.exists(path):
            notes += check_midi_file(path, kind, number, expected, listing, failures)
    return len(wanted), notes


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", required=True,
                        help="a build tree with sngdump, sng2midi, song_notes, make_corpus "
                             "and make_examples")
    parser.add_argument("--keep", help="write the corpus and the MIDI files here and keep them")
    args = parser.parse_args()

    programs = {name: find_program("check-midi", args.build_dir, name)
                for name in ("sngdump", "sng2midi", "song_notes", "make_corpus", "make_examples")}
    with tempfile.TemporaryDirectory(prefix="check-midi-") as temporary:
        work = args.keep or temporary
        os.makedirs(work, exist_ok=True)
        inputs = builder_song_files(work, programs)

        failures = Failures("check-midi")
        files = notes = song_files = 0
        for song_file in inputs:
            checked = check_song_file(song_file, programs, work, failures)
            if checked is None:
                continue
            song_files += 1
            files += checked[0]
            notes += checked[1]

    if failures.count:
        print(f"check-midi: {files} files of {song_files} song files, {notes} notes, "
              f"{failures.count} differences", file=sys.stderr)
        return 1
    if files == 0:
        print("check-midi: no MIDI file was written", file=sys.stderr)
        return 1
    print(f"check-midi: {files} files of {song_files} song files, {notes} notes, all agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
