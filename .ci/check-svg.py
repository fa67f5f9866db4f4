#!/usr/bin/python3
"""The pictures of sng2svg read by Python's strict XML parser, their notes
held against those of sng2midi's files read by mido, and each drawn by
librsvg's rsvg-convert.

For the demo song file, the bundled examples and every song file of the seed
corpus that sngdump lists, sng2svg draws every song that is not empty and
every used pattern (as `sng2midi --list` names them), and sng2midi writes
the same. Every picture must parse with xml.etree (expat: well-formed XML),
its root an <svg> element of the SVG namespace whose width, height and
viewBox agree, every element in that namespace. Its lanes (<g class="lane">,
data-slot S of a song, data-pattern P of a pattern) must be the tracks of
the MIDI file in order (track "TRACK n" is slot n - 1, a pattern's track is
"PATTERN p"), and the notes of each lane (<rect class="note"> with
data-key, data-start, data-end and data-velocity) the notes of its track as
mido reads them, in the order of their note-ons: each note-on of velocity
above 0 paired with the next note-off (or note-on of velocity 0) of its
channel and key, the ticks being the song's (96 a beat in both). Each
picture must draw with rsvg-convert, exit status 0 and nothing on standard
error, at a zoom that keeps both sides within its limit of 32,767 pixels
(a picture of 1,000,000 elements or more, more than librsvg loads, is only
parsed). The PNG of the demo's first song must have, at the middle of each
note, a pixel that is not white.

Prints one summary line and exits 0 when everything agrees; else prints the
first differences and exits 1. Needs Debian's python3-mido (run this with
/usr/bin/python3) and librsvg2-bin.

usage: .ci/check-svg.py --build-dir DIR [--keep WORK]
"""
import argparse
import collections
import os
import shutil
import struct
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zlib

import mido

from check_common import (Failures, builder_song_files, find_program, listed_songs_and_patterns,
                          run)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

SVG_NAMESPACE = "{http://www.w3.org/2000/svg}"
# librsvg's limits: the pixels of a side, the elements it loads.
RENDER_SIDE_LIMIT = 32767
RENDER_ELEMENT_LIMIT = 1_000_000

# Differences printed before giving up on a file.
SHOWN_PER_FILE = 5


def midi_tracks(path):
    """[(name, notes, unpaired)] of every track as mido reads the file: notes
    as (key, start, end, velocity) in the order of their note-ons, unpaired
    the count of note-ons without a note-off and note-offs without a
    note-on."""
    midi = mido.MidiFile(path)
    if midi.type != 1 or midi.ticks_per_beat != 96:
        raise ValueError(f"type {midi.type}, {midi.ticks_per_beat} ticks a beat")
    tracks = []
    for track in midi.tracks:
        tick = 0
        name = None
        notes = []
        sounding = collections.defaultdict(collections.deque)
        unpaired = 0
        for message in track:
            tick += message.time
            if message.type == "track_name" and name is None:
                name = message.name
            elif message.type == "note_on" and message.velocity > 0:
                note = [message.note, tick, None, message.velocity]
                notes.append(note)
                sounding[(message.channel, message.note)].append(note)
            elif message.type in ("note_on", "note_off"):
                waiting = sounding[(message.channel, message.note)]
                if waiting:
                    waiting.popleft()[2] = tick
                else:
                    unpaired += 1
        unpaired += sum(1 for note in notes if note[2] is None)
        tracks.append((name, [tuple(note) for note in notes], unpaired))
    return tracks


class Picture:
    """A picture as the strict parser reads it: its size, its lanes with
    their notes, and how many elements it has."""

    def __init__(self, path):
        root = ElementTree.parse(path).getroot()
        self.problems = []
        self.elements = 0
        for element in root.iter():
            self.elements += 1
            if not element.tag.startswith(SVG_NAMESPACE):
                self.problems.append(f"element {element.tag} outside the SVG namespace")
        if root.tag != SVG_NAMESPACE + "svg":
            self.problems.append(f"the root is {root.tag}")
        self.width = float(root.get("width", "nan"))
        self.height = float(root.get("height", "nan"))
        view_box = [float(v) for v in root.get("viewBox", "").split()]
        if view_box != [0, 0, self.width, self.height]:
            self.problems.append(f"viewBox {root.get('viewBox')!r} is not 0 0 width height")
        # [(("slot" or "pattern", number), [(key, start, end, velocity)])]
        self.lanes = []
        # [(x, y, width, height)] of every note
        self.note_boxes = []
        for group in root.iter(SVG_NAMESPACE + "g"):
            if group.get("class") != "lane":
                continue
            kind = "slot" if group.get("data-slot") is not None else "pattern"
            notes = []
            for rect in group.iter(SVG_NAMESPACE + "rect"):
                if rect.get("class") != "note":
                    continue
                notes.append(tuple(int(rect.get(f"data-{field}"))
                                   for field in ("key", "start", "end", "velocity")))
                self.note_boxes.append(tuple(float(rect.get(field))
                                             for field in ("x", "y", "width", "height")))
            self.lanes.append(((kind, int(group.get(f"data-{kind}"))), notes))


def png_pixels(path):
    """(width, rows) of an 8-bit RGB or RGBA PNG that is not interlaced, as
    rsvg-convert writes it; each row a bytearray of 4 bytes a pixel."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at = 8
    compressed = b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        chunk = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunk)
            if depth != 8 or colour not in (2, 6) or interlace != 0:
                raise ValueError(f"depth {depth}, colour type {colour}, interlace {interlace}")
        elif kind == b"IDAT":
            compressed += chunk
        elif kind == b"IEND":
            break
    raw = zlib.decompress(compressed)
    size = 4 if colour == 6 else 3
    stride = width * size
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - size] if i >= size else 0
            up = previous[i]
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                corner = previous[i - size] if i >= size else 0
                guess = left + up - corner
                near = min((abs(guess - left), 0, left), (abs(guess - up), 1, up),
                           (abs(guess - corner), 2, corner))
                line[i] = (line[i] + near[2]) & 0xFF
        previous = line
        if size == 3:
            line = bytearray(b"".join(bytes(line[i:i + 3]) + b"\xff"
                                      for i in range(0, stride, 3)))
        rows.append(line)
    return width, rows


def check_render(path, picture, png, failures, where):
    """Draws a picture with rsvg-convert; returns the zoom, or None when it
    is too large for librsvg or fails."""
    if picture.elements >= RENDER_ELEMENT_LIMIT:
        return None
    zoom = min(1.0, RENDER_SIDE_LIMIT / max(picture.width, picture.height))
    zoom = int(zoom * 1e6) / 1e6
    result = run(["rsvg-convert", "-z", f"{zoom:.6f}", "-o", png, path])
    if result.returncode != 0 or result.stderr:
        failures.add(where, f"rsvg-convert exit status {result.returncode}, standard error "
                            f"{result.stderr.decode(errors='replace').strip()!r}")
        return None
    return zoom


def check_note_pixels(png, picture, zoom, failures, where):
    """A pixel that is not white at the middle of every note."""
    width, rows = png_pixels(png)
    white = 0
    for x, y, w, h in picture.note_boxes:
        px = int((x + w / 2) * zoom)
        py = int((y + h / 2) * zoom)
        if py >= len(rows) or px >= width or rows[py][4 * px:4 * px + 3] == b"\xff\xff\xff":
            white += 1
            if white <= SHOWN_PER_FILE:
                failures.add(where, f"the pixel at ({px}, {py}) of the note at {x}, {y} is white")
    return len(picture.note_boxes) - white


def check_picture(svg_path, midi_path, kind, number, failures, work):
    """Checks one picture against its MIDI file; returns (notes, drawn)."""
    where = os.path.basename(svg_path)
    try:
        picture = Picture(svg_path)
    except (ElementTree.ParseError, ValueError, TypeError) as error:
        failures.add(where, f"not read as an SVG picture: {error}")
        return 0, False
    for problem in picture.problems[:SHOWN_PER_FILE]:
        failures.add(where, problem)
    try:
        tracks = midi_tracks(midi_path)
    except Exception as error:  # anything mido raises is a fault of the file
        failures.add(os.path.basename(midi_path), f"mido cannot read it: {error!r}")
        return 0, False

    if kind == "song":
        lanes = []
        for name, _, _ in tracks[1:]:
            if not (name or "").startswith("TRACK "):
                failures.add(where, f"the MIDI file has a track named {name!r}")
                return 0, False
            lanes.append(("slot", int(name[6:]) - 1))
    else:
        lanes = [("pattern", number)]
    if [lane for lane, _ in picture.lanes] != lanes:
        failures.add(where, f"lanes {[lane for lane, _ in picture.lanes]}, the MIDI file's "
                            f"tracks {lanes}")
        return 0, False
    notes = 0
    shown = 0
    for (lane, drawn), (name, played, unpaired) in zip(picture.lanes, tracks[1:]):
        if unpaired:
            failures.add(where, f"{name}: {unpaired} note-ons or note-offs without their pair")
        if drawn != played:
            first = next((i for i, (a, b) in enumerate(zip(drawn, played)) if a != b),
                         min(len(drawn), len(played)))
            failures.add(where, f"{lane}: {len(drawn)} notes drawn, {len(played)} played; "
                                f"note {first}: drawn {drawn[first:first + 1]}, played "
                                f"{played[first:first + 1]} (key, start, end, velocity)")
            shown += 1
            if shown >= SHOWN_PER_FILE:
                break
        notes += len(drawn)
    png = os.path.join(work, "picture.png")
    zoom = check_render(svg_path, picture, png, failures, where)
    return notes, zoom is not None


def check_song_file(song_file, programs, work, failures, demo):
    """Draws and exports every song and pattern of one song file and checks
    each picture; returns (pictures, notes, drawn) or None when sngdump does
    not list the file."""
    if run([programs["sngdump"], song_file]).returncode != 0:
        return None
    where = os.path.relpath(song_file, ROOT) if song_file.startswith(ROOT) else \
        os.path.basename(song_file)
    listed = run([programs["sng2midi"], "--list", song_file])
    if listed.returncode != 0:
        failures.add(where, f"sng2midi --list exit status {listed.returncode}")
        return 0, 0, 0
    songs, patterns = listed_songs_and_patterns(listed.stdout.decode("latin-1"))
    out = tempfile.mkdtemp(dir=work)
    for program in ("sng2svg", "sng2midi"):
        commands = []
        if songs:
            commands.append([programs[program], "-d", out, song_file])
        if patterns:
            commands.append([programs[program], "-d", out]
                            + [a for p in patterns for a in ("-p", str(p))] + [song_file])
        for command in commands:
            result = run(command)
            if result.returncode != 0 or (program == "sng2svg" and result.stderr):
                failures.add(where, f"{program} {' '.join(command[1:])}: exit status "
                                    f"{result.returncode}: "
                                    f"{result.stderr.decode(errors='replace').strip()!r}")
                return 0, 0, 0
    stem = os.path.splitext(os.path.basename(song_file))[0]
    wanted = [(f"{stem}-song{k}", "song", k) for k in songs] + \
             [(f"{stem}-pattern{p}", "pattern", p) for p in patterns]
    written = sorted(os.listdir(out))
    expected = sorted([name + ".svg" for name, _, _ in wanted] +
                      [name + ".mid" for name, _, _ in wanted])
    if written != expected:
        failures.add(where, f"wrote {written}, not {expected}")
    pictures = notes = drawn = 0
    for name, kind, number in wanted:
        svg_path = os.path.join(out, name + ".svg")
        if not os.path.exists(svg_path):
            continue
        pictures += 1
        got, rendered = check_picture(svg_path, os.path.join(out, name + ".mid"), kind, number,
                                      failures, work)
        notes += got
        drawn += rendered
        if demo and kind == "song" and number == 0:
            picture = Picture(svg_path)
            png = os.path.join(work, "demo-song0.png")
            zoom = check_render(svg_path, picture, png, failures, where)
            if zoom is not None:
                coloured = check_note_pixels(png, picture, zoom, failures, where + " song 0")
                print(f"check-svg: {where} song 0: {coloured} of {len(picture.note_boxes)} "
                      f"notes drawn in colour")
    shutil.rmtree(out)
    return pictures, notes, drawn


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", required=True,
                        help="a build tree with sngdump, sng2midi, sng2svg, make_corpus and "
                             "make_examples")
    parser.add_argument("--keep", help="write the corpus here and keep it")
    args = parser.parse_args()
    if shutil.which("rsvg-convert") is None:
        sys.exit("check-svg: no rsvg-convert (Debian's package librsvg2-bin)")

    programs = {name: find_program("check-svg", args.build_dir, name)
                for name in ("sngdump", "sng2midi", "sng2svg", "make_corpus", "make_examples")}
    with tempfile.TemporaryDirectory(prefix="check-svg-") as temporary:
        work = args.keep or temporary
        os.makedirs(work, exist_ok=True)
        inputs = builder_song_files(work, programs)
        demo = inputs[0]

        failures = Failures("check-svg")
        pictures = notes = drawn = song_files = 0
        for song_file in inputs:
            checked = check_song_file(song_file, programs, work, failures, song_file == demo)
            if checked is None:
                continue
            song_files += 1
            pictures += checked[0]
            notes += checked[1]
            drawn += checked[2]

    summary = (f"{pictures} pictures of {song_files} song files, {notes} notes, {drawn} drawn "
               f"by rsvg-convert")
    if failures.count:
        print(f"check-svg: {summary}, {failures.count} differences", file=sys.stderr)
        return 1
    if pictures == 0:
        print("check-svg: no picture was written", file=sys.stderr)
        return 1
    print(f"check-svg: {summary}, all agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
