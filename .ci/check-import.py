#!/usr/bin/python3
"""MIDI files from two independent writers brought back into song files.

Writes MIDI files with mido (Debian's python3-mido, so run this with
/usr/bin/python3) and with csvmidi (Debian's midicsv): format 0 files of
several channels and format 1 files, at divisions 96, 120, 480 and 960,
with note-offs as 0x80 and as note-ons of velocity 0, running status (both
writers use it), sysex and meta events, twins, overlaps, notes that round to
no length, notes of 254 ticks and long notes over many bars, meters that
change inside a bar (a pickup bar, a bar cut short, a change that waits for
the next bar start), long bars split for their events and notes, and a file
of generated notes. For each one:
  - midi2sng imports it (exit status 0; on standard error at most its line
    of counts);
  - sngdump lists the song file (exit status 0, the song's line with its
    name) and sng2json writes a document valid against
    doc/sng2json.schema.json (Debian's python3-jsonschema) whose track 17
    has the bars the rules make of the file's time signatures, and the line
    of counts says as many time signatures moved to a bar start as the
    rules move;
  - sng2midi exports the song, and the notes mido reads from that export
    (channel, key, start, end, velocity) must be, as a multiset, the notes of
    the MIDI file as mido reads it, converted here by the rules of the way
    back: times rounded to 96 ticks a beat, notes paired first in first out
    within their track and channel, twins merged, notes that round to no
    length lengthened by a tick, overlaps ended, lengths of 254 stored one
    tick shorter, chains over bars (none longer than 511 ticks inside a
    bar), velocities made even (0 plays as 1).
One file also goes in on standard input ('-'), and must give the same song
file as by its name.

Prints one summary line and exits 0 when everything agrees; else prints the
differences and exits 1.

usage: .ci/check-import.py --build-dir DIR [--keep WORK]
"""
import argparse
import json
import os
import random
import re
import subprocess
import sys
import tempfile

import jsonschema
import mido

from check_common import (COUNTS_LINE, Failures, Song, export_agrees, find_program,
                          listed_and_documented, run)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


# ---- the MIDI files, described once, written by either writer -------------
#
# A track is a list of (tick, kind, values...) in absolute ticks, in the order
# they are to be written; kinds: name TEXT, text TEXT, marker TEXT, copyright
# TEXT, tempo US, meter N POWER, on CH KEY VEL (a velocity of 0 is a note-off
# as a note-on), off CH KEY VEL, program CH P, control CH C V, bend CH V
# (-8192..8191), pressure CH V, polytouch CH KEY V, sysex BYTES.


def mido_message(kind, values, delta):
    if kind == "name":
        return mido.MetaMessage("track_name", name=values[0], time=delta)
    if kind in ("text", "marker", "copyright"):
        return mido.MetaMessage(kind, text=values[0], time=delta)
    if kind == "tempo":
        return mido.MetaMessage("set_tempo", tempo=values[0], time=delta)
    if kind == "meter":
        return mido.MetaMessage("time_signature", numerator=values[0],
                                denominator=2 ** values[1], clocks_per_click=24,
                                notated_32nd_notes_per_beat=8, time=delta)
    if kind == "on":
        return mido.Message("note_on", channel=values[0], note=values[1], velocity=values[2],
                            time=delta)
    if kind == "off":
        return mido.Message("note_off", channel=values[0], note=values[1], velocity=values[2],
                            time=delta)
    if kind == "program":
        return mido.Message("program_change", channel=values[0], program=values[1], time=delta)
    if kind == "control":
        return mido.Message("control_change", channel=values[0], control=values[1],
                            value=values[2], time=delta)
    if kind == "bend":
        return mido.Message("pitchwheel", channel=values[0], pitch=values[1], time=delta)
    if kind == "pressure":
        return mido.Message("aftertouch", channel=values[0], value=values[1], time=delta)
    if kind == "polytouch":
        return mido.Message("polytouch", channel=values[0], note=values[1], value=values[2],
                            time=delta)
    if kind == "sysex":
        return mido.Message("sysex", data=values[0], time=delta)
    raise ValueError(kind)


def write_with_mido(path, midi_format, division, tracks):
    midi = mido.MidiFile(type=midi_format, ticks_per_beat=division)
    for events in tracks:
        track = mido.MidiTrack()
        last = 0
        for tick, kind, *values in events:
            track.append(mido_message(kind, values, tick - last))
            last = tick
        midi.tracks.append(track)
    midi.save(path)


def csv_text(text):
    return '"' + text.replace('"', '""') + '"'


def csv_row(number, tick, kind, values):
    if kind == "name":
        return f"{number}, {tick}, Title_t, {csv_text(values[0])}"
    if kind in ("text", "marker", "copyright"):
        name = {"text": "Text_t", "marker": "Marker_t", "copyright": "Copyright_t"}[kind]
        return f"{number}, {tick}, {name}, {csv_text(values[0])}"
    if kind == "tempo":
        return f"{number}, {tick}, Tempo, {values[0]}"
    if kind == "meter":
        return f"{number}, {tick}, Time_signature, {values[0]}, {values[1]}, 24, 8"
    names = {"on": "Note_on_c", "off": "Note_off_c", "program": "Program_c",
             "control": "Control_c", "pressure": "Channel_aftertouch_c",
             "polytouch": "Poly_aftertouch_c"}
    if kind in names:
        return f"{number}, {tick}, {names[kind]}, " + ", ".join(str(v) for v in values)
    if kind == "bend":
        return f"{number}, {tick}, Pitch_bend_c, {values[0]}, {values[1] + 8192}"
    if kind == "sysex":
        data = list(values[0]) + [0xF7]
        return f"{number}, {tick}, System_exclusive, {len(data)}, " + \
            ", ".join(str(b) for b in data)
    raise ValueError(kind)


def write_with_csvmidi(path, midi_format, division, tracks):
    rows = [f"0, 0, Header, {midi_format}, {len(tracks)}, {division}"]
    for i, events in enumerate(tracks):
        number = i + 1
        rows.append(f"{number}, 0, Start_track")
        last = 0
        for tick, kind, *values in events:
            rows.append(csv_row(number, tick, kind, values))
            last = tick
        rows.append(f"{number}, {last}, End_track")
    rows.append("0, 0, End_of_file")
    result = subprocess.run(["csvmidi", "-", path], input="\n".join(rows) + "\n",
                            text=True, capture_output=True)
    if result.returncode != 0:
        sys.exit(f"check-import: csvmidi failed on {path}: {result.stderr.strip()}")


def by_time(events):
    """The events in time order, keeping the given order at equal times."""
    return sorted(events, key=lambda e: e[0])


def notes_of(channel, notes, division, velocity_zero_off=False):
    """Events of (start beat, length in beats, key, velocity) notes."""
    events = []
    for start, length, key, velocity in notes:
        begin = round(start * division)
        events.append((begin, "on", channel, key, velocity))
        end = begin + round(length * division)
        events.append((end, "on", channel, key, 0) if velocity_zero_off else
                      (end, "off", channel, key, 64))
    return events


def piano_and_bass(division):
    """Format 1: a conductor with a meter change inside a bar, and two tracks
    with bank select, program and controllers before their notes."""
    d = division
    conductor = [(0, "name", "Mido One"), (0, "tempo", 500000), (0, "meter", 4, 2),
                 (0, "copyright", "(c) nobody"), (4 * 4 * d, "marker", "Verse"),
                 # Two beats into bar 6: cuts it short to 2/4, 3/4 from there.
                 (5 * 4 * d + 2 * d, "meter", 3, 2), (5 * 4 * d + 2 * d, "tempo", 400000)]
    piano = [(0, "name", "Piano"), (0, "control", 0, 0, 0), (0, "control", 0, 32, 0),
             (0, "program", 0, 0), (0, "control", 0, 7, 100), (0, "control", 0, 10, 64)]
    chords = []
    for bar in range(10):
        for beat in range(3):
            for key in (60, 64, 67):
                chords.append((bar * 3.5 + beat, 0.9, key + bar % 3, 70 + beat * 9))
    piano += notes_of(0, chords, d)
    # A note of 254 song ticks ending inside its bar, one of 254 ending at its
    # bar's end, and one held over three bars.
    piano += notes_of(0, [(39, 254 / 96, 72, 90), (42 + 34 / 96, 254 / 96, 74, 90),
                          (48, 11.25, 76, 100)], d)
    bass = [(0, "name", "Bass"), (0, "program", 1, 33)]
    bass += notes_of(1, [(i * 2, 1.75, 36 + (i * 5) % 12, 100 + i % 2) for i in range(30)], d,
                     velocity_zero_off=True)
    bass += [(30 * d, "bend", 1, 4096), (31 * d, "bend", 1, 0), (32 * d, "pressure", 1, 50)]
    return [conductor, by_time(piano), by_time(bass)]


def one_track_band(division):
    """Format 0: one track of three channels (drums on 9) with sysex, meta
    events of several kinds and both forms of note-off."""
    d = division
    events = [(0, "name", "Band"), (0, "tempo", 600000), (0, "meter", 4, 2),
              (0, "sysex", [0x7E, 0x7F, 0x09, 0x01]), (0, "text", "made by mido"),
              (0, "program", 0, 4), (0, "program", 1, 38), (0, "control", 1, 7, 90)]
    events += notes_of(0, [(b * 2 + 0.5 * i, 0.5, 60 + i, 64) for b in range(12)
                           for i in range(4)], d)
    events += notes_of(1, [(b * 1.0, 0.95, 40 + b % 5, 96) for b in range(24)], d,
                       velocity_zero_off=True)
    events += notes_of(9, [(b * 0.5, 0.1, 36 if b % 2 == 0 else 42, 120) for b in range(48)], d)
    events += [(8 * d, "sysex", [0x41, 0x10, 0x42, 0x12]), (9 * d, "marker", "B"),
               (10 * d, "polytouch", 0, 60, 30), (11 * d, "control", 0, 64, 127),
               (12 * d, "control", 0, 64, 0), (13 * d, "control", 0, 121, 0)]
    return [by_time(events)]


def long_notes(division):
    """Format 1: notes held over many bars of 6/8 and 2/4, twins (two
    note-ons of one key at one tick, paired first in first out), a note
    still sounding at its track's end and a note-off with nothing to end."""
    d = division
    conductor = [(0, "name", "Long Notes"), (0, "meter", 6, 3), (0, "tempo", 750000),
                 (36 * d, "meter", 2, 2), (36 * d, "tempo", 500000)]
    pad = [(0, "name", "Pad"), (0, "control", 2, 0, 1), (0, "program", 2, 10)]
    pad += notes_of(2, [(0, 30, 48, 80), (1.5, 27.25, 55, 81), (12, 40.5, 60, 82)], d)
    # Twins: two note-ons at one tick and two note-offs.
    pad += [(40 * d, "on", 2, 64, 60), (40 * d, "on", 2, 64, 100),
            (41 * d, "off", 2, 64, 0), (43 * d, "off", 2, 64, 0),
            (44 * d, "off", 2, 65, 0)]
    pad += [(46 * d, "on", 2, 67, 90), (50 * d, "control", 2, 11, 100)]
    pad = by_time(pad)
    lead = [(0, "name", "Lead"), (0, "sysex", [0x43, 0x10, 0x4C, 0x00])]
    lead += notes_of(3, [(i * 0.75, 0.7, 70 + i % 7, 50 + i) for i in range(60)], d)
    return [conductor, pad, by_time(lead)]


def fine_times(division):
    """Format 0 at a fine division: several channels, times that round,
    notes that round to no length, overlapping notes of one key."""
    d = division
    events = [(0, "name", "Fine"), (0, "tempo", 545455), (0, "meter", 5, 2)]
    for i in range(200):
        channel = i % 3
        start = i * d // 4 + (i * 37) % 11
        # Every seventh note lasts a few ticks of the file: less than one of
        # the song's.
        length = 3 if i % 7 == 0 else d // 3 + (i * 53) % (3 * d)
        key = 50 + (i * 7) % 24
        events.append((start, "on", channel, key, 1 + (i * 29) % 127))
        events.append((start + length, "off", channel, key, 0))
    events += [(90 * d, "control", 0, 107, 1), (91 * d, "tempo", 100000)]
    return [by_time(events)]


def generated(division, seed):
    """Format 1: generated notes on four channels over sixty bars of 4/4,
    with any lengths from one tick of the file to six bars."""
    rng = random.Random(seed)
    d = division
    tracks = [[(0, "name", "Generated"), (0, "tempo", 480000)]]
    for channel in (0, 1, 5, 9):
        events = [(0, "name", f"Part {channel}")]
        for _ in range(150):
            start = rng.randrange(0, 60 * 4 * d)
            length = rng.choice([1, 2, rng.randrange(1, d), rng.randrange(d, 4 * d),
                                 rng.randrange(4 * d, 24 * d)])
            key = rng.randrange(40, 52)
            events.append((start, "on", channel, key, rng.randrange(1, 128)))
            events.append((start + length, "off", channel, key, 0))
        tracks.append(by_time(events))
    return tracks


def meters(division):
    """Format 1: meters that change inside bars, and long bars. In song
    ticks: a pickup bar of one beat before 3/4; a 2/4 25 ticks into a bar
    (from the next bar start); two in one bar, the last cutting it short to
    3/8; a 2/4 a little before a bar line and a 5/4 at it (the one at it
    wins); a 9/4 cutting a 5/4 bar short to 17/16 (9/16 + 8/16); that 9/4
    bar with a note of 860 ticks (5/4 + 4/4, a tie chain); 12/8 with a note
    on its last eighth and one of 520 ticks (6/8 + 6/8); 10/4 (5/4 + 5/4)."""
    def at(song_ticks):
        return round(song_ticks * division / 96)

    signatures = [(0, 4, 2), (96, 3, 2), (409, 2, 2), (912, 5, 3), (1008, 6, 3),
                  (1560, 2, 2), (1584, 5, 2), (1992, 9, 2), (2856, 12, 3), (3432, 10, 2),
                  (4392, 4, 2)]
    conductor = [(0, "name", "Meters"), (0, "tempo", 500000)]
    conductor += [(at(t), "meter", n, p) for t, n, p in signatures]
    # (start, end) in song ticks, each of a key of its own in turn.
    spans = [(0, 90), (96, 400), (400, 700), (700, 1000), (1000, 1300), (1300, 1590),
             (1590, 1990), (1992, 2852), (2856, 3376), (3384, 3432), (3432, 4000),
             (4000, 4776)]
    notes = []
    for i, (start, end) in enumerate(spans):
        key = 60 + i % 12
        notes += [(at(start), "on", 0, key, 80 + i), (at(end), "off", 0, key, 0)]
    part = [(0, "name", "Melody"), (0, "program", 0, 11)] + by_time(notes)
    return [conductor, part]


CASES = [
    # name, writer, format, division, tracks
    ("mido-format1-480", write_with_mido, 1, 480, piano_and_bass),
    ("mido-format0-96", write_with_mido, 0, 96, one_track_band),
    ("csvmidi-format1-120", write_with_csvmidi, 1, 120, long_notes),
    ("csvmidi-format0-960", write_with_csvmidi, 0, 960, fine_times),
    ("mido-format1-120", write_with_mido, 1, 120, long_notes),
    ("csvmidi-format1-480", write_with_csvmidi, 1, 480, piano_and_bass),
    ("mido-generated-960", write_with_mido, 1, 960, lambda d: generated(d, 15)),
    ("csvmidi-generated-96", write_with_csvmidi, 1, 96, lambda d: generated(d, 16)),
    ("mido-meters-120", write_with_mido, 1, 120, meters),
    ("csvmidi-meters-960", write_with_csvmidi, 1, 960, meters),
]


# ---- each file through the programs ---------------------------------------

SONG_SLOT = 17  # the listing's number of the tempo track, which holds every bar
MOVED = re.compile(r"(\d+) time signatures? moved to a bar start")


def bars_of_song_slot(document):
    """The meters of the bars of song 0's track 17."""
    for stream in document["streams"]:
        if stream["kind"] == "track" and stream["song"] == 0 and stream["track"] == SONG_SLOT:
            return [event["meter"] for event in stream["events"] if event["type"] == "bar"]
    return []


def check_bars(name, document, song, err, failures):
    """Track 17's bars and the count of time signatures moved, by the rules."""
    got = bars_of_song_slot(document)
    expected = song.meters()
    if got != expected:
        first = next((i for i, (a, b) in enumerate(zip(got, expected)) if a != b),
                     min(len(got), len(expected)))
        failures.add(name, f"track {SONG_SLOT} has {len(got)} bars, the rules {len(expected)}; "
                           f"from bar {first + 1}: {got[first:first + 3]}, the rules "
                           f"{expected[first:first + 3]}")
    moved = MOVED.search(err)
    said = int(moved.group(1)) if moved else 0
    # Each moved time signature gives the bar after it its meter.
    rules = song.done["bars after a moved time signature"]
    if said != rules:
        failures.add(name, f"{said} time signatures said to be moved, the rules move {rules}")


def check_case(case, programs, validator, work, failures):
    """Writes, imports, lists and exports one file; returns its note count."""
    name, writer, midi_format, division, make_tracks = case
    midi_path = os.path.join(work, name + ".mid")
    writer(midi_path, midi_format, division, make_tracks(division))
    midi = mido.MidiFile(midi_path)
    try:
        song = Song(midi)
    except ValueError as error:
        failures.add(name, f"the rules do not reach this file: {error}")
        return 0
    expected = song.played

    song_path = os.path.join(work, name + ".sng")
    imported = run([programs["midi2sng"], "-o", song_path, midi_path])
    err = imported.stderr.decode(errors="replace")
    if imported.returncode != 0 or (err and not COUNTS_LINE.fullmatch(err)):
        failures.add(name, f"midi2sng exit status {imported.returncode}: {err.strip()!r}")
        return 0

    song_name = next(m.name for t in midi.tracks[:1] for m in t if m.type == "track_name")
    document = listed_and_documented(name, programs, song_path, song_name, validator, failures)
    if document is not None:
        check_bars(name, document, song, err, failures)
    return export_agrees(name, programs, work, song_path, expected, failures)


def check_standard_input(programs, work, failures):
    """The first file through standard input gives the same song file."""
    name = CASES[0][0]
    by_name = os.path.join(work, name + ".sng")
    by_pipe = os.path.join(work, name + "-stdin.sng")
    with open(os.path.join(work, name + ".mid"), "rb") as midi:
        piped = run([programs["midi2sng"], "-o", by_pipe, "-"], stdin=midi)
    if piped.returncode != 0:
        failures.add(f"{name} on standard input", f"exit status {piped.returncode}: "
                                                  f"{piped.stderr.decode(errors='replace')}")
        return
    with open(by_name, "rb") as a, open(by_pipe, "rb") as b:
        if a.read() != b.read():
            failures.add(f"{name} on standard input", "another song file than by its name")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", required=True,
                        help="a build tree with midi2sng, sngdump, sng2json and sng2midi")
    parser.add_argument("--keep", help="write the MIDI and song files here and keep them")
    args = parser.parse_args()
    programs = {name: find_program("check-import", args.build_dir, name)
                for name in ("midi2sng", "sngdump", "sng2json", "sng2midi")}
    with open(os.path.join(ROOT, "doc", "sng2json.schema.json")) as f:
        schema = json.load(f)
    validator = jsonschema.Draft202012Validator(schema)

    failures = Failures("check-import")
    notes = 0
    with tempfile.TemporaryDirectory(prefix="check-import-") as temporary:
        work = args.keep or temporary
        os.makedirs(work, exist_ok=True)
        for case in CASES:
            notes += check_case(case, programs, validator, work, failures)
        check_standard_input(programs, work, failures)
    if failures.count:
        print(f"check-import: {len(CASES)} MIDI files, {failures.count} differences",
              file=sys.stderr)
        return 1
    print(f"check-import: {len(CASES)} MIDI files of mido and csvmidi, {notes} notes, all agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
