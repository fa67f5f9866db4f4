#!/usr/bin/python3
"""MIDI files that abc2midi writes from small ABC tunes brought back into
song files.

The tunes are kept in tests/import/abc: 3/4 with an accompaniment, 6/8 with a
pickup, 7/8 with grace notes and overlapping repeated notes, meter changes at
bar lines and inside bars, long bars, chords, drums on channel 10 set up by
%%MIDI directives, two voices on one channel, seventeen voices (parts made by
channel) and a tune of more than 512 bars. Each one is turned into a MIDI file
by abc2midi (Debian's abcmidi) and read by mido (Debian's python3-mido, so
run this with /usr/bin/python3); then
  - midi2sng imports it (exit status 0; on standard error at most the song's
    one line of counts);
  - sngdump lists the song file (exit status 0, the song's line with its
    name), and sng2json writes a document valid against
    doc/sng2json.schema.json (Debian's python3-jsonschema) whose setups have
    the channels and programs the rules give each part (the parts on
    channel 10 a drum kit) and whose streams have the bars the rules make of
    the MIDI file's time signatures: a bar cut short where a time signature
    inside it begins, one that waits for the next bar start, long bars split;
  - sng2midi exports the song, and the notes mido reads from that export
    (channel, key, start, end, velocity) must be, as a multiset, the notes
    computed here from mido's reading of abc2midi's file by the rules of the
    way back: times rounded to 96 ticks a beat, notes paired within their
    track and channel with twins merged, doubled notes from several tracks
    of a part made by channel merged, notes that round to no length
    lengthened, overlaps of a key ended, lengths of 254 and 510 inside a bar
    stored a tick shorter, ties over the bars, notes cut at the end of bar
    512 by --cut, velocities made even (0 plays as 1).

Prints one summary line and exits 0 when everything agrees; else prints the
differences and exits 1.

usage: .ci/check-abc.py --build-dir DIR [--keep WORK] [--explain]
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

import jsonschema
import mido

from check_common import (COUNTS_LINE, DRUM_CHANNEL, Failures, Song, export_agrees,
                          find_program, listed_and_documented, run)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TUNES = os.path.join(ROOT, "tests", "import", "abc")
SONG_SLOT = 17  # the listing's number of the tempo track, which holds every bar

# tune, midi2sng's options, whether it has drums on channel 10
CASES = [
    ("waltz.abc", [], False),
    ("jig.abc", [], False),
    ("seven.abc", [], False),
    ("meters.abc", [], False),
    ("long-bars.abc", [], False),
    ("chords.abc", [], False),
    ("drums.abc", [], True),
    ("duet.abc", [], False),
    ("choir.abc", [], False),
    ("long-reel.abc", ["--cut"], True),
]

ABC2MIDI_ERROR = re.compile(r"^Error", re.MULTILINE)


def midi_of_tune(tune, midi_path):
    """abc2midi's MIDI file of a tune, or the reason there is none."""
    result = subprocess.run(["abc2midi", tune, "-o", midi_path], capture_output=True, text=True)
    if result.returncode != 0 or ABC2MIDI_ERROR.search(result.stdout):
        return (f"abc2midi exit status {result.returncode}: "
                f"{(result.stdout + result.stderr).strip()!r}")
    return None


def bars_of_streams(document):
    """{track number: [meter of each bar]} of song 0's streams."""
    bars = {}
    for stream in document["streams"]:
        if stream["kind"] == "track" and stream["song"] == 0:
            bars[stream["track"]] = [event["meter"] for event in stream["events"]
                                     if event["type"] == "bar"]
    return bars


def first_difference(got, expected):
    for i, (a, b) in enumerate(zip(got, expected)):
        if a != b:
            return f"bar {i + 1} is {a}, the rules give {b}"
    return f"{len(got)} bars, the rules give {len(expected)}"


def check_document(name, document, song, has_drums, failures):
    setups = {track["track"]: (track["channel"], track["program"])
              for track in document["songs"][0].get("tracks", [])}
    expected = song.setups()
    if setups != expected:
        failures.add(name, f"setups (track: (channel, program)) {setups}, the rules give "
                           f"{expected}")
    drums = {track: program for track, (channel, program) in setups.items()
             if channel == DRUM_CHANNEL}
    if has_drums and not drums:
        failures.add(name, "no track on channel 10")
    for track, program in drums.items():
        if not program.startswith("Dr"):
            failures.add(name, f"track {track} on channel 10 plays {program}, not a drum kit")

    # Track 17 holds every bar of the song, the others its first bars up to
    # their last event.
    meters = song.meters()
    bars = bars_of_streams(document)
    wrong = {}  # difference: tracks
    for track, track_bars in sorted(bars.items()):
        whole = track == SONG_SLOT
        if track_bars != (meters if whole else meters[:len(track_bars)]):
            wrong.setdefault(first_difference(track_bars, meters), []).append(track)
    if SONG_SLOT not in bars:
        wrong.setdefault("no stream", []).append(SONG_SLOT)
    for difference, tracks in wrong.items():
        failures.add(name, f"the bars of track{'s' * (len(tracks) > 1)} "
                           f"{', '.join(map(str, tracks))}: {difference}")


def check_case(case, programs, validator, work, explain, failures):
    """Writes, imports, lists and exports one tune; returns its note count."""
    tune, options, has_drums = case
    name = os.path.splitext(tune)[0]
    midi_path = os.path.join(work, name + ".mid")
    trouble = midi_of_tune(os.path.join(TUNES, tune), midi_path)
    if trouble:
        failures.add(name, trouble)
        return 0
    midi = mido.MidiFile(midi_path)
    try:
        song = Song(midi, cut="--cut" in options)
    except ValueError as error:
        failures.add(name, f"the rules do not reach this tune: {error}")
        return 0
    expected = song.played
    if explain:
        print(f"{name}:\n  " + "\n  ".join(song.explain()))

    song_path = os.path.join(work, name + ".sng")
    imported = run([programs["midi2sng"], *options, "-o", song_path, midi_path])
    err = imported.stderr.decode(errors="replace")
    if imported.returncode != 0 or (err and not COUNTS_LINE.fullmatch(err)):
        failures.add(name, f"midi2sng exit status {imported.returncode}: {err.strip()!r}")
        return 0

    # The first track name of the first track, cut to the ten characters of
    # a song name.
    song_name = next(m.name for m in midi.tracks[0] if m.type == "track_name")[:10]
    document = listed_and_documented(name, programs, song_path, song_name, validator, failures)
    if document is not None:
        check_document(name, document, song, has_drums, failures)
    return export_agrees(name, programs, work, song_path, expected, failures)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", required=True,
                        help="a build tree with midi2sng, sngdump, sng2json and sng2midi")
    parser.add_argument("--keep", help="write the MIDI and song files here and keep them")
    parser.add_argument("--explain", action="store_true",
                        help="print the bars the rules make of each tune and what they do "
                             "to its notes")
    args = parser.parse_args()
    programs = {name: find_program("check-abc", args.build_dir, name)
                for name in ("midi2sng", "sngdump", "sng2json", "sng2midi")}
    with open(os.path.join(ROOT, "doc", "sng2json.schema.json")) as f:
        validator = jsonschema.Draft202012Validator(json.load(f))

    failures = Failures("check-abc")
    notes = 0
    with tempfile.TemporaryDirectory(prefix="check-abc-") as temporary:
        work = args.keep or temporary
        os.makedirs(work, exist_ok=True)
        for case in CASES:
            notes += check_case(case, programs, validator, work, args.explain, failures)
    if failures.count:
        print(f"check-abc: {len(CASES)} tunes, {failures.count} differences", file=sys.stderr)
        return 1
    print(f"check-abc: {len(CASES)} tunes of abc2midi, {notes} notes, all agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
