// Notes: pairing, twins, notes of no length, overlaps, and how a note is
// stored within its bar or as a chain over bar lines.
#include <algorithm>
#include <utility>
#include <vector>

#include "import_test.h"

namespace sngdump::import_test {
namespace {

// Checks how note-ons and note-offs become stored notes: which note-off ends which note, what
// happens when two notes of one key meet, and how a length is written. Each test builds a single
// track, passes it through one_track, imports the file and compares the slot of a part with the
// expected events. At the default 96 ticks to the beat the MIDI times are song ticks already, so
// expected lengths are plain differences. A length can also be TIE, which means the note sounds on
// to the end of its bar and, if it is longer, goes on as a first event in the next.
constexpr int C4 = 60;
constexpr int E4 = 64;

// One track of the given events at 96 ticks to the beat (song ticks as they
// are), ending at end.
MidiFileBytes one_track(MidiTrackBuilder track, std::uint64_t end, std::uint16_t division = 96) {
  // The track is a copy, so closing it here leaves the caller's case unchanged. The end is in MIDI
  // ticks of the given division.
  track.end(end);
  return MidiFileBuilder(1, division).track(track).bytes();
}

TEST(ImportNotes, PairingTwinsAndOverlaps) {
  struct Case {
    const char* name;
    MidiTrackBuilder track;
    std::uint64_t end;
    std::string slot0;
  };
  // In the first case the note-off at 96 belongs to the note from 0, but the start at 48 has cut
  // that note to 48 ticks; the second note runs 48..144 and keeps 96. Twins are note-ons of one
  // key at one time and give a single note. A stored velocity loses its lowest bit, so 1 becomes 0
  // and 127 becomes 126.
  const std::vector<Case> cases = {
      {"first in, first out; the later start ends the earlier note",
       MidiTrackBuilder()
           .note_on(0, 0, C4, 100)
           .note_on(48, 0, C4, 80)
           .note_off(96, 0, C4)
           .note_off(144, 0, C4),
       192, hex({bar(0), note(0, 100, 48, C4), note(48, 80, 96, C4), end()})},
      {"twins take the larger velocity and the second note-off",
       MidiTrackBuilder()
           .note_on(0, 0, C4, 60)
           .note_on(0, 0, C4, 100)
           .note_off(48, 0, C4)
           .note_off(96, 0, C4),
       192, hex({bar(0), note(0, 100, 96, C4), end()})},
      {"a twin waiting for a note-off that never comes sounds to the track's end",
       MidiTrackBuilder().note_on(0, 0, C4, 60).note_on(0, 0, C4, 100).note_off(48, 0, C4), 192,
       hex({bar(0), note(0, 100, 192, C4), end()})},
      {"a note-off with nothing sounding is left alone; velocity 0 is a note-off",
       MidiTrackBuilder()
           .note_off(0, 0, E4)
           .note_on(10, 0, C4, 90)
           .note_on(20, 0, C4, 0)
           .note_off(30, 0, C4),
       40, hex({bar(0), note(10, 90, 10, C4), end()})},
      {"velocities keep their even bits",
       MidiTrackBuilder().note(0, 10, 0, C4, 1).note(10, 20, 0, E4, 127), 40,
       hex({bar(0), note(0, 0, 10, C4), note(10, 126, 10, E4), end()})},
      {"a note still sounding at the track's end ends there",
       MidiTrackBuilder().note_on(100, 0, C4, 90), 300,
       hex({bar(0), note(100, 90, 200, C4), end()})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(slot(song(one_track(c.track, c.end)), 0), c.slot0);
  }
}

TEST(ImportNotes, NotesThatRoundToNoLength) {
  // At 960 ticks a beat, ten MIDI ticks are one song tick.
  struct Case {
    const char* name;
    MidiTrackBuilder track;
    std::string slot0;
    std::string counts;
  };
  const std::vector<Case> cases = {
      {"start and end round together: one tick more", MidiTrackBuilder().note(0, 4, 0, C4, 100),
       hex({bar(0), note(0, 100, 1, C4), end()}), ""},
      {"unless a note of its key starts there",
       MidiTrackBuilder().note(0, 4, 0, C4, 100).note(9, 30, 0, C4, 80),
       hex({bar(0), note(0, 100, 0, C4), note(1, 80, 2, C4), end()}), ""},
      {"a note of another key does not stop it",
       MidiTrackBuilder().note(0, 4, 0, C4, 100).note(9, 30, 0, E4, 80),
       hex({bar(0), note(0, 100, 1, C4), note(1, 80, 2, E4), end()}), ""},
      {"a note-on and note-off at one MIDI tick stay a note of no length",
       MidiTrackBuilder().note(20, 20, 0, C4, 100), hex({bar(0), note(2, 100, 0, C4), end()}), ""},
      {"a note that starts at the same tick cuts its tick more short",
       MidiTrackBuilder().note(0, 3, 0, C4, 100).note(4, 40, 0, C4, 80),
       hex({bar(0), note(0, 100, 0, C4), note(0, 80, 4, C4), end()}),
       "1 note cut short by a later note of the same key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ImportedSong made = song(one_track(c.track, 960, 960));
    EXPECT_EQ(slot(made, 0), c.slot0);
    EXPECT_EQ(cli::import_counts_text(made.counts), c.counts);
  }
}

TEST(ImportNotes, ChainsOverBarLines) {
  // From bar 1 at 100 to bar 3 at 50, with a short note at bar 2's start.
  MidiTrackBuilder track;
  // The C4 runs from 100 to 818 and crosses the lines at 384 and 768. Its last link is 818 - 768 =
  // 50 ticks long. The E4 starts exactly on a bar line, which tests its order against the
  // continuation.
  track.note_on(100, 0, C4, 90).note(384, 400, 0, E4, 70).note_off(768 + 50, 0, C4);
  EXPECT_EQ(slot(song(one_track(track, 1152)), 0),
            hex({bar(0), note(100, 90, TIE, C4),                       //
                 bar(1), note(TIE, 90, TIE, C4), note(0, 70, 16, E4),  // the continuation first
                 bar(2), note(TIE, 90, 50, C4), end()}));
}

TEST(ImportNotes, LengthsThatReadAsTieOrDoNotFit) {
  // Bars of 6/4 (576 ticks) from a time signature at 0. (A note above 511
  // ticks that ends before its bar's end splits the bar: import_bars_test.)
  struct Case {
    const char* name;
    std::uint64_t start, end;
    std::string notes;
    std::uint64_t shortened;
  };
  const std::vector<Case> cases = {
      {"254 ending before the bar's end: 253", 0, 254, hex({note(0, 90, 253, C4)}), 1},
      {"510 ending before the bar's end: 509", 10, 520, hex({note(10, 90, 509, C4)}), 1},
      {"511 stays", 0, 511, hex({note(0, 90, 511, C4)}), 0},
      {"253 and 255 stay", 0, 253, hex({note(0, 90, 253, C4)}), 0},
      {"254 held to the bar's end: TIE", 322, 576, hex({note(322, 90, TIE, C4)}), 0},
      {"above 511 held to the bar's end: TIE", 0, 576, hex({note(0, 90, TIE, C4)}), 0},
      {"a continuation counts from its bar's start", 500, 576 + 254,
       hex({note(500, 90, TIE, C4), bar(1, M6_4), note(TIE, 90, 253, C4)}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MidiTrackBuilder track;
    track.time_signature(0, 6, 2).note(c.start, c.end, 0, C4, 90);
    const ImportedSong made = song(one_track(track, std::max<std::uint64_t>(c.end, 576)));
    std::string expected = hex({bar(0, M6_4)});
    expected.append(" ").append(c.notes).append(" ").append(hex({end()}));
    EXPECT_EQ(slot(made, 0), expected);
    EXPECT_EQ(made.counts[ImportCount::notes_shortened], c.shortened);
  }
}

// Every key of every channel sounding at once, let go in a scrambled order:
// each note-off still finds its own note.
TEST(ImportNotes, AllKeysOfAllChannelsAtOnce) {
  // Lengths run from 1 to 250, below 254, which would read as TIE, and inside the one bar of the
  // song. Channel 0, key 1 gives 997 % 250 + 1 = 248; key 2 gives 1994 % 250 + 1 = 245, so
  // neighbouring keys end far from their starting order.
  auto length = [](int channel, int key) { return 1 + ((channel * 128 + key) * 997) % 2048 % 250; };
  MidiTrackBuilder track;
  for (int c = 0; c < 16; ++c) {
    for (int k = 0; k < 128; ++k) track.note_on(0, c, k, 100);
  }
  std::vector<std::pair<int, int>> offs;  // (time, channel * 128 + key)
  for (int i = 0; i < 2048; ++i) offs.push_back({length(i / 128, i % 128), i});
  // A track stores the time since the event before, which cannot be negative, so the note-offs
  // must go in by rising time.
  std::sort(offs.begin(), offs.end());
  for (const auto& [time, i] : offs)
    track.note_off(static_cast<std::uint64_t>(time), i / 128, i % 128);
  // The note-ons were written channel by channel, so the part of channel c is the c-th to appear
  // and takes slot c.
  const ImportedSong made = song(one_track(track, 384));
  for (int c = 0; c < 16; ++c) {
    SCOPED_TRACE(c);
    std::vector<std::uint8_t> expected;
    auto add = [&](const SequenceEvent& e) {
      expected.insert(expected.end(), e.bytes.begin(), e.bytes.end());
    };
    add(bar(0));
    // Notes that start together are expected in the order of their note-ons, which is by key, and
    // not in the order they end.
    for (int k = 0; k < 128; ++k) {
      add(note(0, 100, static_cast<std::uint16_t>(length(c, k)), static_cast<std::uint8_t>(k)));
    }
    add(end());
    EXPECT_EQ(slot(made, c), hex(expected));
  }
}

TEST(ImportNotes, AChordDoubledInManyTracksRunsToTheLatestEndOfEachKey) {
  // 300 tracks (parts by channel) of all keys of all channels at 0, each
  // key ending in each track at its own time: every note runs to the last,
  // at 300. Track 7 sends key 5 of channel 0 twice at 0: that one waits for
  // one more note-off, at 350.
  constexpr int TRACKS = 300;
  const auto end_of = [](int t, int i) { return 1 + (t + i) * 7919 % TRACKS; };
  MidiFileBuilder file;
  for (int t = 0; t < TRACKS; ++t) {
    MidiTrackBuilder track(true);
    for (int i = 0; i < 2048; ++i) track.note_on(0, i / 128, i % 128, 100);
    if (t == 7) track.note_on(0, 0, 5, 100);
    std::vector<std::pair<int, int>> offs;  // (time, channel * 128 + key)
    for (int i = 0; i < 2048; ++i) offs.push_back({end_of(t, i), i});
    if (t == 7) offs.push_back({350, 5});
    std::sort(offs.begin(), offs.end());
    for (const auto& [time, i] : offs) {
      track.note_off(static_cast<std::uint64_t>(time), i / 128, i % 128);
    }
    file.track(track.end(384));
  }
  const ImportedSong made = song(file.bytes());
  EXPECT_EQ(cli::import_counts_text(made.counts),
            "4784 parts joined by channel, 612353 doubled notes merged");
  for (int c = 0; c < 16; ++c) {
    SCOPED_TRACE(c);
    std::vector<std::uint8_t> expected;
    auto add = [&](const SequenceEvent& e) {
      expected.insert(expected.end(), e.bytes.begin(), e.bytes.end());
    };
    add(bar(0));
    for (int k = 0; k < 128; ++k) {
      add(note(0, 100, c == 0 && k == 5 ? 350 : TRACKS, static_cast<std::uint8_t>(k)));
    }
    add(end());
    EXPECT_EQ(slot(made, c), hex(expected));
  }
}

}  // namespace
}  // namespace sngdump::import_test
