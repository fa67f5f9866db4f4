"""What the checks of .ci/ share: the differences they report, a few and then
a count, and the programs they find in a build tree; for the checks of
midi2sng, the MIDI file as the way back reads it (tracks, parts, notes), the
song it makes of it (bars, setups, the notes its export plays) and the notes
that sng2midi's file of that song holds, all read with mido; the song files
the exports are checked on, and sng2midi's table of what a file holds."""
import bisect
import collections
import json
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Differences printed in all.
SHOWN_IN_ALL = 40


class Failures:
    """Counts differences and prints the first SHOWN_IN_ALL of them, each as
    "CHECK: WHERE: WHAT" on standard error."""

    def __init__(self, check):
        self.check = check
        self.count = 0

    def add(self, where, what):
        self.count += 1
        if self.count <= SHOWN_IN_ALL:
            print(f"{self.check}: {where}: {what}", file=sys.stderr)
        elif self.count == SHOWN_IN_ALL + 1:
            print(f"{self.check}: more differences left out", file=sys.stderr)


def find_program(check, build_dir, name):
    """The program name in the build tree (or its fuzz/ or tools/); ends the
    check when it is not there."""
    for sub in ("", "fuzz", "tools"):
        path = os.path.join(build_dir, sub, name)
        if os.path.isfile(path) and os.access(path, os.X_OK):
            return path
    sys.exit(f"{check}: no {name} in {build_dir}")


def run(command, stdin=None):
    return subprocess.run(command, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def show_difference(got, expected, extra="not expected"):
    """What two Counters of notes (channel, key, start, end, velocity) hold
    that the other does not: how many, and the first few by start and key."""
    missing = expected - got
    unexpected = got - expected
    parts = []
    if missing:
        parts.append(f"{sum(missing.values())} notes missing, first "
                     f"{sorted(missing.elements(), key=lambda n: (n[2], n[1], n[3]))[:4]}")
    if unexpected:
        parts.append(f"{sum(unexpected.values())} notes {extra}, first "
                     f"{sorted(unexpected.elements(), key=lambda n: (n[2], n[1], n[3]))[:4]}")
    return "; ".join(parts) + " (channel, key, start, end, velocity)"


# ---- the song file's numbers ----------------------------------------------

SONG_DIVISION = 96
TIE = 510
TIE_LENGTHS = (254, 510)
LONGEST_LENGTH = 511
FIRST_UNSTORABLE_POSITION = 512
LONGEST_UNSPLIT_BAR = 510
MOST_BARS = 512
DRUM_CHANNEL = 9
TEMPO_CONTROLLER = 107
# A part's first track name that sng2midi writes: the part is named.
TRACK_NAME = re.compile(r"TRACK ([1-9]|1[0-6])")
# midi2sng's one line of counts for a song written.
COUNTS_LINE = re.compile(r"midi2sng: [^\n]*: song \d: [^\n]+\n")


def song_time(tick, division):
    """A MIDI tick in song ticks, rounded to the nearest, halves up."""
    return (2 * SONG_DIVISION * tick + division) // (2 * division)


def played_velocity(velocity):
    """A MIDI velocity as the song file keeps it (even) and the export plays
    it (0 as 1)."""
    return max(velocity & 0x7E, 1)


# ---- a MIDI file as the way back reads it ---------------------------------


def is_channel_message(message):
    return not message.is_meta and message.type != "sysex"


def is_note_on(message):
    return message.type == "note_on" and message.velocity > 0


def is_note_off(message):
    return message.type == "note_off" or (message.type == "note_on" and message.velocity == 0)


class Track:
    """One MIDI track: its events (tick, message) up to its end of track,
    which is left out, its end and its first track name."""

    def __init__(self, number, midi_track):
        self.number = number
        self.events = []
        self.end = None
        self.first_name = None
        tick = 0
        for message in midi_track:
            tick += message.time
            if message.type == "end_of_track":
                self.end = tick
                break
            self.events.append((tick, message))
            if message.type == "track_name" and self.first_name is None:
                self.first_name = message.name
        if self.end is None:
            self.end = self.events[-1][0] if self.events else 0
        self.has_channel_messages = any(is_channel_message(m) for _, m in self.events)

    def named(self):
        """Whether the track's first name is one sng2midi writes."""
        return TRACK_NAME.fullmatch(self.first_name or "") is not None


def read_tracks(midi):
    return [Track(i, t) for i, t in enumerate(midi.tracks)]


class Part:
    """The channel messages of one track and channel (keys[0]), with those of
    the parts joined to it, or of every track on one channel."""

    def __init__(self, keys, by_channel=False):
        self.keys = keys
        self.channel = keys[0][1]
        self.by_channel = by_channel


def parts_of(tracks):
    """The parts in part order: per track and channel, those without
    note-ons in a track not named joined to the first part of another track
    on their channel with note-ons; per channel when more than 16 remain."""
    order = []  # (track, channel) by track, then first message
    has_notes = set()
    for track in tracks:
        for _, message in track.events:
            if not is_channel_message(message):
                continue
            key = (track.number, message.channel)
            if key not in order:
                order.append(key)
            if is_note_on(message):
                has_notes.add(key)
    parts = {key: [key] for key in order}
    for key in order:
        if key in has_notes or tracks[key[0]].named():
            continue
        partner = next((k for k in order if k[1] == key[1] and k[0] != key[0]
                        and k in has_notes), None)
        if partner is not None:
            parts[partner] += parts.pop(key)
    if len(parts) <= 16:
        return [Part(keys) for keys in parts.values()]
    channels = {}
    for key in order:
        channels.setdefault(key[1], []).append(key)
    return [Part(keys, by_channel=True) for keys in channels.values()]


def paired_notes(track, channel, division):
    """The notes of one track and channel as [start tick, end tick, velocity,
    key, order], paired first in first out, twins merged (with how many)."""
    sounding = collections.defaultdict(list)  # key: [note, note-offs still to come]
    notes = []
    twins = 0
    for tick, message in track.events:
        if not is_channel_message(message) or message.channel != channel:
            continue
        if is_note_on(message):
            key = message.note
            twin = next((entry for entry in sounding[key]
                         if song_time(entry[0][0], division) == song_time(tick, division)), None)
            if twin is not None:
                twin[0][2] = max(twin[0][2], message.velocity)
                twin[1] += 1
                twins += 1
                continue
            note = [tick, None, message.velocity, key, len(notes)]
            notes.append(note)
            sounding[key].append([note, 1])
        elif is_note_off(message):
            entries = sounding[message.note]
            if not entries:
                continue
            entries[0][1] -= 1
            if entries[0][1] == 0:
                entries.pop(0)[0][1] = tick
    for entries in sounding.values():
        for note, _ in entries:
            note[1] = track.end
    return notes, twins


class Note:
    """A note of a part in song ticks, with the MIDI ticks it came from and
    its place in file order (track, index)."""

    def __init__(self, start_tick, end_tick, velocity, key, order, channel, division):
        self.start_tick = start_tick
        self.end_tick = end_tick
        self.velocity = velocity
        self.key = key
        self.order = order
        self.channel = channel
        self.start = song_time(start_tick, division)
        self.end = song_time(end_tick, division)


def part_notes(tracks, part, division):
    """The notes of a part as the way back keeps them, in time order: paired
    within their track and channel, twins merged, notes of one key that start
    together from several tracks merged into the first, notes that round to
    no length lengthened by a tick, overlaps of a key ended. Also a Counter
    of what was done: "doubled notes merged", "notes lengthened", "notes cut
    short"."""
    notes = []
    done = collections.Counter()
    merged = 0
    for track_number, channel in part.keys:
        paired, twins = paired_notes(tracks[track_number], channel, division)
        merged += twins
        for start, end, velocity, key, index in paired:
            notes.append(Note(start, end, velocity, key, (track_number, index), channel,
                              division))
    notes.sort(key=lambda n: (n.start, n.order))
    first_of = {}  # (key, start): the first note of that key starting there
    kept = []
    for note in notes:
        first = first_of.get((note.key, note.start))
        if first is not None and first.order[0] != note.order[0]:
            first.end_tick = max(first.end_tick, note.end_tick)
            first.end = song_time(first.end_tick, division)
            first.velocity = max(first.velocity, note.velocity)
            merged += 1
            continue
        first_of.setdefault((note.key, note.start), note)
        kept.append(note)
    starts = {(n.key, n.start) for n in kept}
    for note in kept:
        if (note.start_tick != note.end_tick and note.start == note.end
                and (note.key, note.start + 1) not in starts):
            note.end += 1
            done["notes lengthened"] += 1
    last = {}
    for note in kept:
        earlier = last.get(note.key)
        if earlier is not None and earlier.start <= note.start < earlier.end:
            earlier.end = note.start
            done["notes cut short"] += 1
        last[note.key] = note
    done["doubled notes merged"] += merged
    return kept, done


def stored_length(length, ends_at_bar_end):
    """The length a note (or the last link of a chain) of the given length
    plays once stored in its bar."""
    if ends_at_bar_end:
        return length
    if length in TIE_LENGTHS:
        return length - 1
    if length > LONGEST_LENGTH:
        raise ValueError(f"a length of {length} inside a bar: the bar should have been split")
    return length


def played_end(start, end, grid):
    """Where a note of song times start..end ends as the export plays it
    back: stored in its bar, or as a chain over the bars it reaches whose
    last link is stored in the bar where it ends. grid.bar_of(time) gives
    the start and end of the bar that holds time."""
    bar_start, bar_end = grid.bar_of(start)
    if end <= bar_end:
        return start + stored_length(end - start, end == bar_end)
    while end > bar_end:
        bar_start, bar_end = grid.bar_of(bar_end)
    return bar_start + stored_length(end - bar_start, end == bar_end)


def exported_notes(path):
    """Counter of (channel, key, start, end, velocity) of every track of a
    file that sng2midi wrote (96 ticks a beat), paired first in first out."""
    import mido  # Debian's python3-mido; only the checks of MIDI files need it

    midi = mido.MidiFile(path)
    if midi.ticks_per_beat != SONG_DIVISION:
        raise ValueError(f"{midi.ticks_per_beat} ticks a beat")
    notes = collections.Counter()
    for track in midi.tracks:
        tick = 0
        sounding = collections.defaultdict(collections.deque)
        for message in track:
            tick += message.time
            if is_note_on(message):
                sounding[(message.channel, message.note)].append((tick, message.velocity))
            elif is_note_off(message):
                starts = sounding[(message.channel, message.note)]
                if not starts:
                    raise ValueError(f"a note-off with no note at tick {tick}")
                start, velocity = starts.popleft()
                notes[(message.channel, message.note, start, tick, velocity)] += 1
        if any(sounding.values()):
            raise ValueError("a note-on without its note-off")
    return notes


# ---- meters and the song's bars -------------------------------------------


class Meter:
    """n/d with its bar length in song ticks; coded when the song file has a
    meter code for it."""

    def __init__(self, n, d):
        self.n = n
        self.d = d
        self.length = n * 4 * SONG_DIVISION // d
        self.coded = (d == 4 and 1 <= n <= 9) or (d in (8, 16) and 1 <= n <= 16)

    def __str__(self):
        return f"{self.n}/{self.d}"

    def halves(self):
        return Meter((self.n + 1) // 2, self.d), Meter(self.n // 2, self.d)


def meter_of_length(length):
    """The first of n/4, n/8, n/16 with a bar of length ticks, else the n/16
    of that length, which has no code."""
    for d in (4, 8, 16):
        unit = 4 * SONG_DIVISION // d
        if length % unit == 0 and Meter(length // unit, d).coded:
            return Meter(length // unit, d)
    return Meter(length // (SONG_DIVISION // 4), 16)


def signature_meter(numerator, power):
    """The meter a time signature n/2^power gives, or None when it is left
    out (a bar of no length or not of whole 24 ticks)."""
    n, d = numerator, 2 ** power
    if d < 4:
        n, d = 4 * n // d, 4
    elif d > 16 and (16 * n) % d == 0:
        n, d = 16 * n // d, 16
    if Meter(n, d).coded:
        return Meter(n, d)
    if (n * 4 * SONG_DIVISION) % d:
        return None
    length = n * 4 * SONG_DIVISION // d
    if length == 0 or length % (SONG_DIVISION // 4):
        return None
    meter = meter_of_length(length)
    # A length with no code of its own is a run of bars of n/d.
    return meter if meter.coded else Meter(n, d)


class Grid:
    """Bars as (start, meter, how) from 0 on, how one of "", "cut" (ended
    where a time signature inside it begins), "moved" (its meter from a time
    signature inside the bar before it) or "split" (half of a longer bar)."""

    def __init__(self, bars):
        self.bars = bars
        self.starts = [start for start, _, _ in bars]

    def bar_of(self, time):
        i = bisect.bisect_right(self.starts, time) - 1
        start, meter, _ = self.bars[i]
        if time >= start + meter.length:
            raise ValueError(f"time {time} past the last bar")
        return start, start + meter.length

    def end(self):
        start, meter, _ = self.bars[-1]
        return start + meter.length


class StoredItems:
    """The song's events as far as the splitting of long bars looks at them:
    times of events stored in a slot (no notes), and the notes."""

    def __init__(self, event_times, notes):
        self.event_times = sorted(event_times)
        self.notes = sorted(notes)  # (start, end)
        self.note_starts = [start for start, _ in self.notes]

    def needs_split(self, start, meter):
        if not meter.coded:
            return True
        if meter.length <= LONGEST_UNSPLIT_BAR:
            return False
        end = start + meter.length
        first = bisect.bisect_left(self.event_times, start + FIRST_UNSTORABLE_POSITION)
        if first < len(self.event_times) and self.event_times[first] < end:
            return True
        for note_start, note_end in self.notes[:bisect.bisect_left(self.note_starts, end)]:
            if note_end <= start:
                continue
            if note_start >= start:
                position = note_start - start
                if position == TIE or position >= FIRST_UNSTORABLE_POSITION:
                    return True
                length = note_end - note_start
            else:
                length = note_end - start
            if note_end < end and length > LONGEST_LENGTH:
                return True
        return False

    def split(self, start, meter):
        """A bar as stored: itself, or its halves, each split again."""
        if not self.needs_split(start, meter):
            return [(start, meter)]
        first, second = meter.halves()
        return self.split(start, first) + self.split(start + first.length, second)


def bar_grid(signatures, items, song_end, cut):
    """The song's bars: bar 0 from 0, each taking the meter in force at its
    start; a time signature inside a bar at a whole 24 ticks from its start,
    with none after it in the bar or at its end, cuts the bar short there;
    any other waits for the next bar start unless one lies there; long bars
    split. signatures: {time: meter}, the last at each time. Bars up to the
    first whose end reaches song_end (at least one), or 512 with cut."""
    times = sorted(signatures)
    bars = []
    start = 0
    meter = Meter(4, 4)
    waiting = None
    while not bars or bars[-1][0] + bars[-1][1].length < song_end:
        how = ""
        if start in signatures:
            meter = signatures[start]
        elif waiting is not None:
            meter = waiting
            how = "moved"
        waiting = None
        end = start + meter.length
        inside = times[bisect.bisect_right(times, start):bisect.bisect_left(times, end)]
        length_meter = meter
        if inside:
            last = inside[-1]
            if (last - start) % (SONG_DIVISION // 4) == 0 and end not in signatures:
                length_meter = meter_of_length(last - start)
                how = ", ".join(filter(None, (how, "cut")))
            else:
                waiting = signatures[last]
        pieces = items.split(start, length_meter)
        for i, (piece_start, piece_meter) in enumerate(pieces):
            if len(pieces) > 1:
                how = ", ".join(filter(None, (how, "split"))) if i == 0 else "split"
            bars.append((piece_start, piece_meter, how))
            if piece_start + piece_meter.length >= song_end:
                break
        start += length_meter.length
        if len(bars) >= MOST_BARS and cut:
            break
    if len(bars) > MOST_BARS:
        if not cut:
            raise ValueError(f"{len(bars)} bars, more than a song file holds")
        bars = bars[:MOST_BARS]
    return Grid(bars)


# ---- the song midi2sng makes of a MIDI file -------------------------------


def program_number_name(number):
    """The name of a program number: A11..D88 for 0..255, Dr1..Dr8 for
    256..263, None above."""
    if number < 256:
        within = number % 64
        return f"{'ABCD'[number // 64]}{within // 8 + 1}{within % 8 + 1}"
    if number < 264:
        return f"Dr{number - 255}"
    return None


def program_name(program, bank, channel, named):
    """The name of a program change p after bank select MSB bank (None when
    the part sent none before it)."""
    if bank in (120, 127) or (channel == DRUM_CHANNEL and (
            bank is None or (bank == 0 and not named))):
        return f"Dr{min(program // 8, 7) + 1}"
    if bank is None or bank > 2:
        bank = 0
    return program_number_name(128 * bank + program)


class Message:
    """A channel message of a part at its song time, in file order."""

    def __init__(self, time, track, index, message):
        self.time = time
        self.order = (time, track, index)
        self.message = message

    def is_control(self, *controllers):
        return self.message.type == "control_change" and self.message.control in controllers


def export_pan_values():
    return {(2 * p * 127 + 30) // 60 for p in range(31)}


class PartPlan:
    """A part's setup program and the times of the events it stores."""

    def __init__(self, part, tracks, division, program_at_zero):
        self.part = part
        messages = []
        for track_number, channel in part.keys:
            for index, (tick, message) in enumerate(tracks[track_number].events):
                if is_channel_message(message) and message.channel == channel:
                    messages.append(Message(song_time(tick, division), track_number, index,
                                            message))
        messages.sort(key=lambda m: m.order)
        self.messages = messages
        self.named = bool(messages) and tracks[messages[0].order[1]].named()
        first_on = next((i for i, m in enumerate(messages) if is_note_on(m.message)), None)
        if first_on is None or self.named:
            opening = [i for i in range(first_on if first_on is not None else len(messages))
                       if messages[i].time == 0]
        else:
            opening = list(range(first_on))
        used = set()
        self.program = None
        setup_change = next((i for i in opening
                             if messages[i].message.type == "program_change"), None)
        if setup_change is not None:
            used.add(setup_change)
            self.program = self.program_of(setup_change) or "A11"
            later = setup_change + 1
            after = []
            while (later < len(messages) and len(after) < 2
                   and messages[later].time == messages[setup_change].time
                   and messages[later].is_control(0, 32)
                   and messages[later].message.control not in after):
                after.append(messages[later].message.control)
                used.add(later)
                later += 1
        volume = next((i for i in opening if messages[i].is_control(7)), None)
        if volume is not None:
            used.add(volume)
        pan = next((i for i in opening if messages[i].is_control(10)), None)
        if pan is not None and messages[pan].message.value in export_pan_values():
            used.add(pan)
        for i, m in enumerate(messages):
            if m.message.type == "program_change":
                used |= self.bank_selects_of(i)
        if self.program is None:
            borrowed = program_at_zero.get(part.channel)
            if borrowed is not None:
                self.program = self.program_of_message(borrowed) or "A11"
            else:
                self.program = "Dr1" if part.channel == DRUM_CHANNEL else "A11"
        self.event_times = []
        for i, m in enumerate(messages):
            if i in used or not self.is_event(i):
                continue
            self.event_times.append(m.time)

    def bank_before(self, order):
        """The value of the part's last controller 0 before a place in file
        order, None when there is none."""
        bank = None
        for m in self.messages:
            if m.order >= order:
                break
            if m.is_control(0):
                bank = m.message.value
        return bank

    def program_of(self, i):
        return self.program_of_message(self.messages[i])

    def program_of_message(self, m):
        return program_name(m.message.program, self.bank_before(m.order), self.part.channel,
                            self.named)

    def bank_selects_of(self, i):
        """The bank select messages the program change at i uses up: the
        controller 0 or 32 right before it at its time, and the one before
        that when it is the other."""
        used = set()
        time = self.messages[i].time
        wanted = (0, 32)
        for j in (i - 1, i - 2):
            if j < 0 or self.messages[j].time != time or not self.messages[j].is_control(*wanted):
                break
            used.add(j)
            wanted = tuple(c for c in wanted if c != self.messages[j].message.control)
        return used

    def is_event(self, i):
        message = self.messages[i].message
        if message.type == "program_change":
            return self.program_of(i) is not None
        if message.type == "control_change":
            return message.control < 120 and message.control != TEMPO_CONTROLLER
        return message.type in ("pitchwheel", "aftertouch")


class Song:
    """The song midi2sng makes of a MIDI file: its parts with their slots,
    channels and programs, its bars and the notes its export plays."""

    def __init__(self, midi, cut=False):
        division = midi.ticks_per_beat
        tracks = read_tracks(midi)
        self.tracks = tracks
        self.parts = parts_of(tracks)
        # The first program change at time 0 on each channel, in file order.
        program_at_zero = {}
        for track in tracks:
            for index, (tick, message) in enumerate(track.events):
                if message.type == "program_change" and song_time(tick, division) == 0:
                    program_at_zero.setdefault(message.channel,
                                               Message(0, track.number, index, message))
        self.plans = [PartPlan(part, tracks, division, program_at_zero) for part in self.parts]
        self.slots = self.assign_slots(tracks)
        self.notes = []  # per part
        self.done = collections.Counter()
        for part in self.parts:
            notes, done = part_notes(tracks, part, division)
            self.notes.append(notes)
            self.done += done

        signatures = {}
        tempo_times = []
        other_times = []  # of events kept that are not notes, for the song's end
        events = sorted(((song_time(tick, division), track.number, index, message)
                         for track in tracks
                         for index, (tick, message) in enumerate(track.events)),
                        key=lambda e: e[:3])
        for time, _, _, message in events:
            if message.type == "time_signature":
                power = message.denominator.bit_length() - 1
                meter = signature_meter(message.numerator, power)
                if meter is not None:
                    signatures[time] = meter
                    other_times.append(time)
            elif message.type == "set_tempo" and message.tempo > 0:
                tempo_times.append(time)
                other_times.append(time)
        event_times = tempo_times + [t for plan in self.plans for t in plan.event_times]
        other_times += event_times
        song_end = max([song_time(t.end, division) for t in tracks if t.has_channel_messages]
                       + [n.end for notes in self.notes for n in notes]
                       + [t + 1 for t in other_times] + [0])
        items = StoredItems(event_times, [(n.start, n.end) for notes in self.notes
                                          for n in notes])
        self.grid = bar_grid(signatures, items, song_end, cut)
        self.cut_end = self.grid.end() if cut and song_end > self.grid.end() else None
        for what, word in (("bars cut short", "cut"), ("split bars", "split"),
                           ("bars after a moved time signature", "moved")):
            self.done[what] = sum(word in how.split(", ") for _, _, how in self.grid.bars)
        self.played = self.play()

    def assign_slots(self, tracks):
        slots = [None] * len(self.parts)
        taken = set()
        for i, part in enumerate(self.parts):
            if part.by_channel:
                break
            match = TRACK_NAME.fullmatch(tracks[part.keys[0][0]].first_name or "")
            if match and int(match.group(1)) - 1 not in taken:
                slots[i] = int(match.group(1)) - 1
                taken.add(slots[i])
        for i in range(len(self.parts)):
            if slots[i] is None:
                slots[i] = min(set(range(16)) - taken)
                taken.add(slots[i])
        return slots

    def setups(self):
        """{track number (slot + 1): (channel, program name)}."""
        return {slot + 1: (part.channel, plan.program)
                for slot, part, plan in zip(self.slots, self.parts, self.plans)}

    def meters(self):
        return [str(meter) for _, meter, _ in self.grid.bars]

    def play(self):
        """Counter of (channel, key, start, end, velocity) of the export."""
        result = collections.Counter()
        for part, notes in zip(self.parts, self.notes):
            for note in notes:
                end = note.end
                if self.cut_end is not None:
                    if note.start >= self.cut_end:
                        continue
                    end = min(end, self.cut_end)
                    if end < note.end:
                        self.done["notes cut at the end of bar 512"] += 1
                played = played_end(note.start, end, self.grid)
                if played < end:
                    self.done["notes stored a tick shorter"] += 1
                if self.grid.bar_of(note.start)[1] < end:
                    self.done["notes tied over a bar line"] += 1
                result[(part.channel, note.key, note.start, played,
                        played_velocity(note.velocity))] += 1
        return result

    def explain(self):
        """The bars, one line each, and what the rules did to the notes, for
        a reader of the check's output."""
        return ([f"bar {i + 1} at {start}: {meter}{' ' + how if how else ''}"
                 for i, (start, meter, how) in enumerate(self.grid.bars)]
                + [f"{count} {what}" for what, count in sorted(self.done.items()) if count])


def listed_songs_and_patterns(table):
    """The song and pattern numbers of `sng2midi --list`'s two tables."""
    songs, patterns = [], []
    rows = None
    for line in table.splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == "song":
            rows = songs
        elif words[0] == "pattern":
            rows = patterns
        elif rows is not None and words[0].isdigit():
            rows.append(int(words[0]))
        else:
            raise ValueError(f"unexpected line in the table: {line!r}")
    return songs, patterns


def builder_song_files(work, programs):
    """The song files the exports are checked on: the demo, the examples
    that make_examples writes and the listing corpus of make_corpus, both
    written under work."""
    corpus = os.path.join(work, "corpus")
    examples = os.path.join(work, "examples")
    os.makedirs(examples, exist_ok=True)
    subprocess.run([programs["make_corpus"], corpus], check=True)
    subprocess.run([programs["make_examples"], examples], check=True)
    inputs = [os.path.join(ROOT, "examples", "demo.sng")]
    for directory in (examples, os.path.join(corpus, "listing")):
        inputs += [os.path.join(directory, name) for name in sorted(os.listdir(directory))]
    return inputs


def listed_and_documented(check, programs, song_path, song_name, validator, failures):
    """sngdump lists the song file written by midi2sng, its song 0 named
    song_name, and sng2json's document of it is valid against the schema:
    the document, or None when sng2json failed."""
    listing = run([programs["sngdump"], song_path])
    if listing.returncode != 0 or f"song 0 '{song_name}".encode() not in listing.stdout:
        failures.add(check, f"sngdump exit status {listing.returncode}, no line for song 0 "
                            f"'{song_name}'")
    document = run([programs["sng2json"], song_path])
    if document.returncode != 0:
        failures.add(check, f"sng2json exit status {document.returncode}")
        return None
    document = json.loads(document.stdout)
    errors = list(validator.iter_errors(document))
    if errors:
        failures.add(check, f"sng2json's document is not valid: {errors[0].message}")
    return document


def export_agrees(name, programs, work, song_path, expected, failures):
    """sng2midi exports song 0 of the song file, and its notes, as mido reads
    them, are the Counter expected: the number of notes checked, 0 when the
    export failed."""
    export_path = os.path.join(work, name + "-song0.mid")
    exported = run([programs["sng2midi"], "-s", "0", "-o", export_path, song_path])
    if exported.returncode != 0:
        failures.add(name, f"sng2midi exit status {exported.returncode}: "
                           f"{exported.stderr.decode(errors='replace').strip()}")
        return 0
    try:
        got = exported_notes(export_path)
    except ValueError as error:
        failures.add(name, f"the export's notes: {error}")
        return 0
    if got != expected:
        failures.add(name, show_difference(got, expected))
    return sum(expected.values())
