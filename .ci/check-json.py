#!/usr/bin/python3
"""Independent readers of sng2json's documents.

Builds sngdump, sng2json and the seed corpus (Release, in build/ci-check by
default), then runs sng2json on the demo, on every song file of the corpus
(hostile ones among them) and on a copy of the demo under a name of raw bytes.
Each document, indented and compact, must:
  - parse with Python's json module (no duplicate names, no NaN) and be
    printable ASCII with line breaks, ending in one, but for the characters
    beyond ASCII of a file name that is valid UTF-8, written as UTF-8;
  - be valid against doc/sng2json.schema.json (draft 2020-12, Debian's
    python3-jsonschema);
  - indented, hold each event object whole on a line of its own; compact,
    be one line (JSON Lines); and be the same value in both styles;
  - equal, member for member and in order, the document that this script
    reads from the file's bytes by the rules of the song file (stream
    extents and ends, fields of every event, bar grids and times); only the
    program and pan names are not worked out here.
Files shorter than a header or without the magic, and files whose directory
is cut short, must exit 1 with sng2json's message and write nothing.
For the demo, each event must also agree with the listing's line for the
same bytes, and each track setup with the listing's setup lines. A copy of
the demo under a UTF-8 name must come back with that name as text, which
opens the file.

usage: .ci/check-json.py [--build-dir DIR]
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

import jsonschema

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA_START = 3718
SONG_RECORD = 296
NAME_OFFSET = 53
SETUPS_OFFSET = 93
TABLE_POSITION = 3176
FIRST_PATTERN_SLOT = 170
NOTE_NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "H"]
TIE_LENGTHS = (254, 510)
TIE_POSITION = 510


def fail(message):
    sys.exit("check-json: " + message)


def build(build_dir):
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                    "-DSNGDUMP_STATIC_PROGRAM=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "--target", "sngdump", "sng2json",
                    "make_corpus", "-j", str(os.cpu_count() or 2)], check=True,
                   stdout=subprocess.DEVNULL)


# ---- the song file, read from its bytes -----------------------------------

def u16(data, at):
    return data[at] | data[at + 1] << 8


def s16(value):
    return value - 0x10000 if value & 0x8000 else value


def s8(value):
    return value - 0x100 if value & 0x80 else value


def note_name(n):
    return NOTE_NAMES[n % 12] + str(n // 12 - 1)


def meter_of(code):
    """(numerator, denominator) that a meter code names, or None."""
    for first, last, denominator in ((16, 24, 4), (32, 47, 8), (48, 63, 16)):
        if first <= code <= last:
            return code - first + 1, denominator
    return None


def bar_ticks(meter):
    return meter[0] * 384 // meter[1]


class BarGrid:
    """The bars of one stream, opened by its bar events in file order."""

    def __init__(self):
        self.bars = [(0, 384)]  # (start, length)
        self.in_force = (4, 4)
        self.current = 0
        self.opened_any = False

    def time_of(self, event):
        if event["type"] == "bar":
            b = event["bar_index"]
            if not self.opened_any or b > len(self.bars) - 1:
                meter = meter_of(event["meter_code"]) or self.in_force
                if not self.opened_any:
                    self.bars = []
                while len(self.bars) <= b:
                    start = self.bars[-1][0] + self.bars[-1][1] if self.bars else 0
                    m = meter if len(self.bars) == b else self.in_force
                    self.bars.append((start, bar_ticks(m)))
                self.in_force = meter
                self.opened_any = True
            self.current = b
            return self.current + 1, self.bars[b][0]
        start = self.bars[self.current][0]
        if event["type"] == "note" and event["position"] == TIE_POSITION:
            return self.current + 1, start
        return self.current + 1, start + event["position"]


def decode_event(b):
    """The fields of the four bytes b, or "end" with its value, or None for
    an unrecognised kind."""
    word0 = b[0] | b[1] << 8
    word1 = b[2] | b[3] << 8
    position = word0 & 0x1FF
    e = {"bytes": b.hex().upper()}
    if b[1] >> 6 >= 2:
        length = word1 & 0x1FF
        tied = length in TIE_LENGTHS
        continuation = position == TIE_POSITION
        e.update(type="note", position=position, velocity=b[1] & 0x7E, length=length,
                 note_number=b[3] >> 1, note=note_name(b[3] >> 1),
                 tie="both" if tied and continuation else "start" if tied
                 else "continue" if continuation else None)
        return e
    kind = (b[1] >> 1) & 0x7F
    if kind == 8:
        raw = (b[3] * 128 + b[2]) & 0xFFFF
        bend = raw & 0x1FFF if s16(raw) >= 0x2000 else raw | 0xE000
        e.update(type="bend", position=position, bend=s16(bend))
    elif kind == 16:
        e.update(type="aftertouch", position=position, aftertouch=s16(word1))
    elif kind == 24:
        e.update(type="program", position=position, program_code=word1, program=None)
    elif kind == 32 and b[2] == 107:
        e.update(type="tempo", position=position, controller=107, controller_value=b[3],
                 tempo=b[3] + 30)
    elif kind == 32:
        e.update(type="control", position=position, controller=b[2], controller_value=b[3])
    elif kind == 48:
        meter = meter_of(b[3] & 0x3F)
        e.update(type="bar", bar_index=word0 & 0x3FF, bar=(word0 & 0x3FF) + 1,
                 meter_code=b[3] & 0x3F, meter="%d/%d" % meter if meter else "?/?",
                 pattern_mark=b[3] >> 6, pattern_number=b[2])
    elif kind == 56:
        return {"end": s16(word1)}
    else:
        return None
    return e


def read_stream(data, entry, s):
    position = DATA_START + 16 * (entry(s) - entry(0))
    extent = 16 * (entry(s + 1) - entry(s))
    stream = {"slot": s}
    if s < FIRST_PATTERN_SLOT:
        stream.update(kind="track", song=s // 17, track=s % 17 + 1)
    else:
        stream.update(kind="pattern", pattern=s - FIRST_PATTERN_SLOT)
    stream["position"] = position
    events = []
    end, end_value = "extent", None
    if extent > 0 and position >= DATA_START:
        stop = min(position + extent, len(data))
        at = position
        end = "extent" if position + extent <= len(data) else "end_of_file"
        grid = BarGrid()
        while at + 4 <= stop:
            e = decode_event(data[at:at + 4])
            at += 4
            if e is None:
                end = "unrecognised"
                break
            if "end" in e:
                end, end_value = "end_of_track", e["end"]
                break
            e["in_bar"], e["time"] = grid.time_of(e)
            events.append(e)
    stream["ended_by"] = end
    if end_value is not None:
        stream["end_value"] = end_value
    stream["events"] = events
    return stream


def file_text(name):
    """The file name as the document gives it: its characters where it is
    valid UTF-8, else a character for each byte."""
    try:
        return name.decode("utf-8")
    except UnicodeDecodeError:
        return name.decode("latin-1")


def read_document(data, name):
    """The document of a song file of at least DATA_START bytes, from its bytes;
    program and pan names are None."""
    entry = lambda s: u16(data, TABLE_POSITION + 2 * s)
    used = lambda s: entry(s) != entry(s + 1)
    songs = []
    for k in range(10):
        record = data[16 + SONG_RECORD * k:16 + SONG_RECORD * (k + 1)]
        field = record[NAME_OFFSET:NAME_OFFSET + 10]
        empty = entry(17 * k) == entry(17 * k + 17)
        tracks = []
        for j in range(16) if not empty else ():
            if not used(17 * k + j):
                continue
            b = record[SETUPS_OFFSET + 12 * j:SETUPS_OFFSET + 12 * j + 12]
            tracks.append({"track": j + 1, "program": None, "volume": b[1], "pan": None,
                           "pan_byte": b[4], "send_c": b[5] >> 4, "send_d": b[5] & 15,
                           "channel": b[11], "ctrlfilter": b[10], "transpose": s8(b[2]),
                           "detune": s8(b[3]), "keys": [b[7], b[6]],
                           "key_names": [note_name(b[7]), note_name(b[6])],
                           "velocities": [b[9], b[8]], "setup_bytes": b.hex().upper()})
        songs.append({"number": k, "name": field.split(b"\0")[0].rstrip(b" ").decode("latin-1"),
                      "name_bytes": field.hex().upper(), "empty": empty, "tracks": tracks})
    return {"format": "sngdump-json", "version": 2, "file": file_text(name),
            "header": data[:16].hex().upper(), "table": [entry(s) for s in range(271)],
            "songs": songs,
            "streams": [read_stream(data, entry, s) for s in range(270) if used(s)]}


def fill_names(expected, doc):
    """Takes the program and pan names, which this script does not work out,
    from doc where the structure matches."""
    for song, got in zip(expected["songs"], doc.get("songs", [])):
        for track, got_track in zip(song["tracks"], got.get("tracks", [])):
            track["program"], track["pan"] = got_track.get("program"), got_track.get("pan")
    for stream, got in zip(expected["streams"], doc.get("streams", [])):
        for e, got_e in zip(stream["events"], got.get("events", [])):
            if e["type"] == "program":
                e["program"] = got_e.get("program")


# ---- the documents ---------------------------------------------------------

def no_duplicates(pairs):
    names = [name for name, _ in pairs]
    if len(names) != len(set(names)):
        raise ValueError("duplicate names: %s" % names)
    return dict(pairs)


def parse(text, what):
    # Bytes beyond ASCII only on the line of the file name, and there only as
    # UTF-8 text.
    outside = [line for line in text.split(b"\n")
               if re.search(rb"[^\x20-\x7E]", line) and b'"file":' not in line]
    if not text.endswith(b"\n") or outside or re.search(rb"[\x00-\x09\x0B-\x1F\x7F]", text):
        fail("%s: not printable ASCII ending in a line break" % what)
    try:
        text.decode("utf-8")
    except UnicodeDecodeError:
        fail("%s: not UTF-8" % what)
    def no_constant(name):
        raise ValueError("not JSON: " + name)
    try:
        return json.loads(text.decode("utf-8"), object_pairs_hook=no_duplicates,
                          parse_constant=no_constant)
    except ValueError as error:
        fail("%s: does not parse: %s" % (what, error))


def check_event_lines(text, doc, what):
    """Each event object whole on a line of its own, in document order."""
    lines = [line.strip() for line in text.decode("utf-8").split("\n")]
    event_lines = [line.rstrip(",") for line in lines if line.startswith('{"bytes"')]
    events = [e for s in doc["streams"] for e in s["events"]]
    if len(event_lines) != len(events):
        fail("%s: %d event lines for %d events" % (what, len(event_lines), len(events)))
    for line, e in zip(event_lines, events):
        if json.loads(line) != e:
            fail("%s: the event line %s is not the event %s" % (what, line, e))


def first_difference(got, expected, path="document"):
    if type(got) != type(expected):
        return "%s: %r, expected %r" % (path, got, expected)
    if isinstance(got, dict):
        if list(got) != list(expected):
            return "%s: members %s, expected %s" % (path, list(got), list(expected))
        for name in got:
            found = first_difference(got[name], expected[name], path + "." + name)
            if found:
                return found
    elif isinstance(got, list):
        if len(got) != len(expected):
            return "%s: %d items, expected %d" % (path, len(got), len(expected))
        for i, (g, e) in enumerate(zip(got, expected)):
            found = first_difference(g, e, "%s[%d]" % (path, i))
            if found:
                return found
    elif got != expected:
        return "%s: %r, expected %r" % (path, got, expected)
    return None


def run(program, args):
    return subprocess.run([program] + args, capture_output=True)


def check_file(sng2json, validator, path, shown):
    """Checks both documents of the file at path (bytes); returns the indented
    document, or None for a file that must be refused."""
    with open(path, "rb") as f:
        data = f.read()
    refused = None
    if len(data) < 16 or data[:4] != b"KORG":
        refused = path + b" is not a KORG song file"
    elif len(data) < DATA_START:
        refused = path + b": the directory is cut short"
    docs = []
    for style in ([], ["-c"]):
        result = run(sng2json, style + [path])
        what = "%s %s" % (" ".join(style) or "indented", shown)
        if refused is not None:
            if (result.returncode, result.stdout, result.stderr) != \
                    (1, b"", b"sng2json: " + refused + b"\n"):
                fail("%s: status %d, stderr %r; expected status 1 and %r" % (
                    what, result.returncode, result.stderr, refused))
            continue
        if result.returncode != 0 or result.stderr:
            fail("%s: status %d, stderr %r" % (what, result.returncode, result.stderr))
        doc = parse(result.stdout, what)
        errors = sorted(validator.iter_errors(doc), key=lambda e: list(e.path))
        if errors:
            fail("%s: not valid against the schema at %s: %s" % (
                what, "/".join(map(str, errors[0].path)), errors[0].message))
        if style:
            if result.stdout.count(b"\n") != 1:
                fail("%s: the compact document is not one line" % what)
        else:
            check_event_lines(result.stdout, doc, what)
        docs.append(doc)
    if refused is not None:
        return None
    if docs[0] != docs[1]:
        fail("%s: the compact document is not the indented one" % shown)
    expected = read_document(data, path)
    fill_names(expected, docs[0])
    difference = first_difference(docs[0], expected)
    if difference:
        fail("%s: %s" % (shown, difference))
    return docs[0]


# ---- the demo against its listing ------------------------------------------

def position_text(ticks):
    return "TIE" if ticks == TIE_POSITION else "%d.%02d" % (ticks // 96 + 1, ticks % 96)


def length_text(ticks):
    return "TIE" if ticks in TIE_LENGTHS else "%d.%02d" % (ticks // 96, ticks % 96)


def listing_line(e):
    t = e["type"]
    if t == "note":
        return "  %5s %-3s  V%03d  %s" % (position_text(e["position"]), e["note"], e["velocity"],
                                         length_text(e["length"]))
    if t == "bend":
        return "  %5s BEND %d" % (position_text(e["position"]), e["bend"])
    if t == "aftertouch":
        return "  %5s AFTT %03d" % (position_text(e["position"]), e["aftertouch"])
    if t == "program":
        return "  %5s PROGRAM %s" % (position_text(e["position"]), e["program"])
    if t == "tempo":
        return "TEMPO %03d" % e["tempo"]
    if t == "control":
        return "  %5s CTRL %03d %03d" % (position_text(e["position"]), e["controller"],
                                         e["controller_value"])
    pattern = ""
    if e["pattern_mark"]:
        pattern = "  ===PAT%02d%s===" % (e["pattern_number"],
                                         "(H)" if e["pattern_mark"] == 3 else "")
    return "BAR %d %s%s" % (e["bar"], e["meter"], pattern)


def setup_lines(t):
    return ["TRACK %d" % t["track"],
            "Program:%s  Volume:%d Pan:%s CD SendLevel:C=%d  D=%d Channel:%d" % (
                t["program"], t["volume"], t["pan"], t["send_c"], t["send_d"], t["channel"] + 1),
            "ctrlfilter:%d Transpose:%d Detune:%d" % (t["ctrlfilter"], t["transpose"], t["detune"]),
            "Channel:%d Velocity:%d-%d Keys:%s-%s" % (t["channel"], t["velocities"][0],
                                                      t["velocities"][1], t["key_names"][0],
                                                      t["key_names"][1])]


def check_against_listing(sngdump, demo, doc):
    result = run(sngdump, [demo])
    if result.returncode != 0:
        fail("sngdump %s: status %d" % (demo, result.returncode))
    lines = result.stdout.decode("latin-1").split("\n")
    checked = 0
    for song in doc["songs"]:
        # The listing shows the name with its padding blanks.
        stored = bytes.fromhex(song["name_bytes"]).split(b"\0")[0].decode("latin-1")
        if stored.rstrip(" ") != song["name"]:
            fail("demo: song %d: the name %r is not %r without padding" % (
                song["number"], song["name"], stored))
        heading = "song %d '%s' at 3702 %s" % (song["number"], stored,
                                              "(empty)" if song["empty"] else "")
        at = lines.index(heading) + 1
        for track in song["tracks"]:
            if lines[at:at + 4] != setup_lines(track):
                fail("demo: the setup %s is not the listing's %s" % (track, lines[at:at + 4]))
            at += 4
            checked += 1
    for stream in doc["streams"]:
        if stream["kind"] == "track":
            heading = "Song %d track %d at %04X" % (stream["song"], stream["track"],
                                                    stream["position"] & 0xFFFF)
        else:
            heading = "Pattern %d at %04X" % (stream["pattern"], stream["position"])
        at = lines.index(heading) + 1
        for e in stream["events"]:
            if lines[at] != listing_line(e):
                fail("demo: %s: the event %s is not the listing's line %r" % (
                    heading, e, lines[at]))
            at += 1
            checked += 1
        if stream["ended_by"] == "end_of_track" and lines[at] != "END TRACK %d" % stream["end_value"]:
            fail("demo: %s: ends with %r, not its end of track" % (heading, lines[at]))
    return checked


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "ci-check"))
    args = parser.parse_args()
    build(args.build_dir)
    sngdump = os.path.join(args.build_dir, "sngdump")
    sng2json = os.path.join(args.build_dir, "sng2json")
    with open(os.path.join(ROOT, "doc", "sng2json.schema.json")) as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)

    os.chdir(ROOT)
    demo = "examples/demo.sng"
    doc = check_file(sng2json, validator, demo.encode(), demo)
    checked = check_against_listing(sngdump, demo, doc)
    print("demo: valid, as read from its bytes; %d events and setups agree with the listing"
          % checked)

    with tempfile.TemporaryDirectory(prefix="sngdump-check-json-") as work:
        subprocess.run([os.path.join(args.build_dir, "fuzz", "make_corpus"), work], check=True)
        corpus = os.path.join(work, "listing")
        counts = {"documents": 0, "refused": 0, "events": 0}
        for name in sorted(os.listdir(corpus)):
            path = os.path.join(corpus, name).encode()
            got = check_file(sng2json, validator, path, "corpus/" + name)
            if got is None:
                counts["refused"] += 1
            else:
                counts["documents"] += 1
                counts["events"] += sum(len(s["events"]) for s in got["streams"])
        print("corpus: %(documents)d documents with %(events)d events valid, as read from "
              "their bytes; %(refused)d files refused with status 1" % counts)

        # A file name of raw bytes: each byte outside printable ASCII escaped.
        odd = os.path.join(work.encode(), b"d\xe9mo \"\\\x01.sng")
        shutil.copyfile(demo, odd)
        got = check_file(sng2json, validator, odd, "a name of raw bytes")
        print("a name of raw bytes: %r" % got["file"][-12:])

        # A name in UTF-8 comes back as that text, which names the file.
        utf8 = os.path.join(work, "Mein Lied \u00fc \U0001F3B9.sng")
        shutil.copyfile(demo, utf8)
        got = check_file(sng2json, validator, utf8.encode("utf-8"), "a name in UTF-8")
        if got["file"] != utf8 or not os.path.isfile(got["file"]):
            fail("a name in UTF-8: %r is not the file %r" % (got["file"], utf8))
        print("a name in UTF-8: %r" % got["file"][-16:])
    print("check-json: all documents pass")


if __name__ == "__main__":
    main()
