// Files of other writers than sng2midi: drums on channel 10 after bank 0,
// setups sent at a track's first note, doubled parts of several tracks on
// one channel, and the counts that say what the way back changed.
#include <functional>

#include "import_test.h"

namespace sngdump::import_test {
namespace {

constexpr int C4 = 60;
constexpr int KICK = 36;
constexpr int DRUMS = 9;

using Events = std::function<void(MidiTrackBuilder&)>;

SequenceEvent control(std::uint16_t position, std::uint8_t controller, std::uint8_t value) {
  return SequenceEvent::control(position, controller, value);
}

TrackSetupFields setup_with(std::uint8_t channel, std::uint8_t program, bool bank_bit,
                            std::uint8_t volume = 100) {
  TrackSetupFields fields = default_setup(channel);
  fields.program = program;
  fields.ctrlfilter = bank_bit ? 0x8F : 0x0F;
  fields.volume = volume;
  return fields;
}

// The stored bits of Dr3 and of A31 (program 16 of bank 0).
constexpr std::uint8_t DR3 = 130;
constexpr std::uint8_t A31 = 16;

TEST(ImportHabits, DrumsOnChannel10) {
  struct Case {
    const char* name;
    bool named;  // the track is named "TRACK 1", as sng2midi names it
    int channel;
    Events opening;  // at tick 0, before the note
    std::uint8_t program;
    std::string counts;
  };
  const std::vector<Case> cases = {
      {"bank 0, then the program: a drum kit", false, DRUMS,
       [](MidiTrackBuilder& t) {
         t.control(0, DRUMS, 0, 0).control(0, DRUMS, 32, 0).program(0, DRUMS, 16);
       },
       DR3, ""},
      {"the bank in the other order", false, DRUMS,
       [](MidiTrackBuilder& t) {
         t.control(0, DRUMS, 32, 0).control(0, DRUMS, 0, 0).program(0, DRUMS, 16);
       },
       DR3, ""},
      {"the bank after the program", false, DRUMS,
       [](MidiTrackBuilder& t) {
         t.program(0, DRUMS, 16).control(0, DRUMS, 0, 0).control(0, DRUMS, 32, 0);
       },
       DR3, ""},
      {"no bank", false, DRUMS, [](MidiTrackBuilder& t) { t.program(0, DRUMS, 16); }, DR3, ""},
      {"bank 127", false, DRUMS,
       [](MidiTrackBuilder& t) { t.control(0, DRUMS, 0, 127).program(0, DRUMS, 16); }, DR3, ""},
      {"a bank read as 0 is not bank 0", false, DRUMS,
       [](MidiTrackBuilder& t) { t.control(0, DRUMS, 0, 5).program(0, DRUMS, 16); }, A31,
       "1 bank select read as 0"},
      {"nor is bank 121, read as 0 without a word", false, DRUMS,
       [](MidiTrackBuilder& t) { t.control(0, DRUMS, 0, 121).program(0, DRUMS, 16); }, A31, ""},
      {"bank 120", false, DRUMS,
       [](MidiTrackBuilder& t) { t.control(0, DRUMS, 0, 120).program(0, DRUMS, 16); }, DR3, ""},
      {"bank 0 on another channel", false, 0,
       [](MidiTrackBuilder& t) { t.control(0, 0, 0, 0).program(0, 0, 16); }, A31, ""},
      {"named: bank 0 then the program is program A31", true, DRUMS,
       [](MidiTrackBuilder& t) {
         t.control(0, DRUMS, 0, 0).control(0, DRUMS, 32, 0).program(0, DRUMS, 16);
       },
       A31, ""},
      {"named: the bank in the other order", true, DRUMS,
       [](MidiTrackBuilder& t) {
         t.control(0, DRUMS, 32, 0).control(0, DRUMS, 0, 0).program(0, DRUMS, 16);
       },
       A31, ""},
      {"named: no bank", true, DRUMS, [](MidiTrackBuilder& t) { t.program(0, DRUMS, 16); }, DR3,
       ""},
      {"named: bank 127", true, DRUMS,
       [](MidiTrackBuilder& t) { t.control(0, DRUMS, 0, 127).program(0, DRUMS, 16); }, DR3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MidiTrackBuilder track;
    if (c.named) track.name(0, "TRACK 1");
    c.opening(track);
    track.note(0, 96, c.channel, KICK, 100).end(96);
    const ImportedSong made = song(MidiFileBuilder().track(track).bytes());
    EXPECT_EQ(setup(made, 0), setup_with(static_cast<std::uint8_t>(c.channel), c.program, true));
    // Every bank select and the program make the setup: no event is left.
    EXPECT_EQ(slot(made, 0), hex({bar(0), note(0, 100, 96, KICK), end()}));
    EXPECT_EQ(cli::import_counts_text(made.counts), c.counts);
  }
}

TEST(ImportHabits, ProgramChangesOnChannel10AfterTheOpening) {
  struct Case {
    const char* name;
    bool named;
    std::uint16_t code;  // of the program event at 96
  };
  const std::vector<Case> cases = {
      {"not named: bank 0 gives a drum kit", false, 0x202},  // Dr3
      {"named: bank 0 gives program A31", true, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MidiTrackBuilder track;
    if (c.named) track.name(0, "TRACK 1");
    track.note(0, 96, DRUMS, KICK, 100)
        .control(96, DRUMS, 32, 0)
        .control(96, DRUMS, 0, 0)
        .program(96, DRUMS, 16)
        .end(192);
    const ImportedSong made = song(MidiFileBuilder().track(track).bytes());
    EXPECT_EQ(slot(made, 0),
              hex({bar(0), note(0, 100, 96, KICK), SequenceEvent::program(96, c.code), end()}));
  }
}

TEST(ImportHabits, TheOpeningOfAPartNotNamedLastsToItsFirstNote) {
  struct Case {
    const char* name;
    bool named;
    bool notes;  // the part has its note at 96
    TrackSetupFields setup;
    std::string events;  // before its note, when it has one
  };
  const std::vector<Case> cases = {
      {"not named: at its first note", false, true, setup_with(0, 5, true, 80), ""},
      {"named: at tick 0 only", true, true, setup_with(0, 0, true),
       hex({SequenceEvent::program(48, 5), control(48, 0, 1), control(48, 32, 0),
            control(48, 7, 80)})},
      {"not named, without a note: at tick 0 only", false, false, setup_with(0, 0, true),
       hex({SequenceEvent::program(48, 5), control(48, 0, 1), control(48, 32, 0),
            control(48, 7, 80)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MidiTrackBuilder track;
    if (c.named) track.name(0, "TRACK 1");
    // The program and the volume in the first bar, and the bank right after
    // the program, at its time: they change nothing.
    track.program(48, 0, 5).control(48, 0, 0, 1).control(48, 0, 32, 0).control(48, 0, 7, 80);
    if (c.notes) track.note(96, 192, 0, C4, 100);
    track.program(192, 0, 7).end(192);
    const ImportedSong made = song(MidiFileBuilder().track(track).bytes());
    EXPECT_EQ(setup(made, 0), c.setup);
    std::string expected = hex({bar(0)});
    if (!c.events.empty()) expected.append(" ").append(c.events);
    if (c.notes) expected.append(" ").append(hex({note(96, 100, 96, C4)}));
    // The controller 0 after the opening's program is the bank of the next:
    // C18; without an opening, the bank is 1 all the same.
    expected.append(" ").append(hex({SequenceEvent::program(192, 0x107), end()}));
    EXPECT_EQ(slot(made, 0), expected);
  }
}

// Split, a part that is not named has its opening up to the end of the
// first song at most: what it sends in the second before its first note is
// events there.
TEST(ImportHabits, TheOpeningEndsWithTheFirstSongOfASplitSong) {
  constexpr std::uint64_t BAR = 384;
  MidiTrackBuilder track;
  track.program(100 * BAR, 0, 5)
      .control(100 * BAR, 0, 7, 80)
      .program(600 * BAR, 0, 7)
      .control(600 * BAR, 0, 7, 70)
      .note(601 * BAR, 602 * BAR, 0, C4, 100)
      .end(602 * BAR);
  const std::vector<ImportedSong> split =
      songs(MidiFileBuilder().track(track).bytes(), LongSong::split);
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(setup(split[0], 0), setup_with(0, 5, true, 80));
  EXPECT_EQ(setup(split[1], 0), setup_with(0, 5, true, 80));
  const std::string events = hex({bar(88), SequenceEvent::program(0, 7), control(0, 7, 70), bar(89),
                                  note(0, 100, 384, C4), end()});
  const std::string second = slot(split[1], 0);
  ASSERT_GE(second.size(), events.size());
  EXPECT_EQ(second.substr(second.size() - events.size()), events);
  EXPECT_EQ(slot(split[0], 0).find(hex({SequenceEvent::program(0, 5)})), std::string::npos);
}

// A part is named by the track of its first channel message in time, file
// order at equal times: a track that sets up channel 10 joins the drums of a
// track named "TRACK 1", and the part reads as sng2midi writes it only when
// that track's message comes first.
TEST(ImportHabits, APartIsNamedByTheTrackOfItsFirstMessage) {
  struct Case {
    const char* name;
    std::uint64_t setup_time;  // of the setup track's volume
    std::uint8_t program;      // bank 0 and program 16: A31 named, Dr3 not
    std::uint8_t volume;
  };
  const std::vector<Case> cases = {
      {"the named track first in time", 10, A31, 100},
      {"the setup track first at time 0, in file order", 0, DR3, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MidiTrackBuilder setups;
    setups.name(0, "Setup").control(c.setup_time, DRUMS, 7, 90).end(10);
    MidiTrackBuilder drums;
    drums.name(0, "TRACK 1")
        .control(0, DRUMS, 0, 0)
        .program(0, DRUMS, 16)
        .note(0, 96, DRUMS, KICK, 100)
        .end(96);
    const ImportedSong made = song(MidiFileBuilder().track(setups).track(drums).bytes());
    EXPECT_EQ(setup(made, 0), setup_with(DRUMS, c.program, true, c.volume));
    // A named part's opening is at time 0: the volume at 10 is an event.
    std::string expected = hex({bar(0), note(0, 100, 96, KICK)});
    if (c.setup_time > 0) expected.append(" ").append(hex({control(10, 7, 90)}));
    EXPECT_EQ(slot(made, 0), expected.append(" ").append(hex({end()})));
  }
}

// Seventeen tracks, one per part, and more: parts by channel, where tracks 0
// and 16 (and 17) double notes of channel 0 at one time.
TEST(ImportHabits, UnisonDoublesFromTwoTracksOfAPartMadeByChannel) {
  struct Case {
    const char* name;
    int doubled_keys;
    std::string counts;
  };
  const std::vector<Case> cases = {
      {"one doubled note", 1, "1 part joined by channel, 1 doubled note merged"},
      {"two doubled notes, from two more tracks", 2,
       "2 parts joined by channel, 2 doubled notes merged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MidiFileBuilder file;
    for (int t = 0; t < 16; ++t) {
      MidiTrackBuilder track;
      for (int k = 0; k < c.doubled_keys; ++k) track.note_on(0, t, C4 + k, 80);
      for (int k = 0; k < c.doubled_keys; ++k) track.note_off(48, t, C4 + k);
      file.track(track.end(48));
    }
    for (int k = 0; k < c.doubled_keys; ++k) {
      // Later in the file, longer and louder: the note takes its end and velocity.
      file.track(MidiTrackBuilder().note(0, 96, 0, C4 + k, 101).end(96));
    }
    const ImportedSong made = song(file.bytes());
    std::string expected = hex({bar(0), note(0, 100, 96, C4)});
    if (c.doubled_keys == 2) expected.append(" ").append(hex({note(0, 100, 96, C4 + 1)}));
    expected.append(" ").append(hex({end()}));
    EXPECT_EQ(slot(made, 0), expected);
    EXPECT_EQ(cli::import_counts_text(made.counts), c.counts);
  }
}

// A doubled note runs to the latest end of the notes merged into it: when a
// later note of its first track cuts it short, the note-off of that track at
// the cut does not take the count back while the other track's note sounds.
TEST(ImportHabits, ADoubledNoteCutShortEndsWithTheLastOfItsNotes) {
  struct Case {
    const char* name;
    std::uint64_t other_end;  // of the doubled note of the second track
    std::string counts;
  };
  const std::vector<Case> cases = {
      {"the other note sounds on: cut short", 96,
       "15 parts joined by channel, 1 note cut short by a later note of the same key, 1 doubled "
       "note merged"},
      {"the other note ends at the cut too", 48,
       "15 parts joined by channel, 1 doubled note merged"},
      {"the other note ended before", 24, "15 parts joined by channel, 1 doubled note merged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MidiFileBuilder file;
    MidiTrackBuilder first;
    // The later note at 48, then the first note's note-off at its time.
    first.note_on(0, 0, C4, 100).note_on(48, 0, C4, 90).note_off(48, 0, C4).note_off(96, 0, C4);
    file.track(first.end(96));
    file.track(MidiTrackBuilder().note(0, c.other_end, 0, C4, 100).end(96));
    for (int t = 0; t < 15; ++t) file.track(MidiTrackBuilder().note(0, 5, 4, 40 + t, 100).end(5));
    const ImportedSong made = song(file.bytes());
    EXPECT_EQ(slot(made, 0), hex({bar(0), note(0, 100, 48, C4), note(48, 90, 48, C4), end()}));
    EXPECT_EQ(cli::import_counts_text(made.counts), c.counts);
  }
}

// A doubled note runs from the MIDI start of the first to the latest MIDI
// end among them: at 960 ticks a beat, MIDI ticks 0 to 4 are song tick 0,
// and the note gets one tick more only when that end is after its start.
TEST(ImportHabits, ADoubledNoteOfNoLengthGetsATickForALaterMidiEndOnly) {
  struct Case {
    const char* name;
    std::uint64_t first_start, first_end, second_start, second_end;
    std::uint16_t length;
  };
  const std::vector<Case> cases = {
      {"the second ends before the first starts, in MIDI ticks", 4, 4, 0, 0, 0},
      {"the second ends after the first starts", 2, 2, 0, 4, 1},
      {"the first ends after its start", 0, 4, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MidiFileBuilder file(1, 960);
    file.track(MidiTrackBuilder().note(c.first_start, c.first_end, 0, C4, 100).end(4));
    file.track(MidiTrackBuilder().note(c.second_start, c.second_end, 0, C4, 100).end(4));
    for (int t = 0; t < 15; ++t) file.track(MidiTrackBuilder().note(0, 4, 4, 40 + t, 100).end(4));
    const ImportedSong made = song(file.bytes());
    EXPECT_EQ(slot(made, 0), hex({bar(0), note(0, 100, c.length, C4), end()}));
    EXPECT_EQ(cli::import_counts_text(made.counts),
              "15 parts joined by channel, 1 doubled note merged");
  }
}

TEST(ImportHabits, WhatIsChangedOnTheWayIsCounted) {
  struct Case {
    const char* name;
    Events events;
    std::string slot0;  // without its bar and end events; empty: not looked at
    std::string counts;
  };
  const std::vector<Case> cases = {
      {"a note cut short by a later note of its key",
       [](MidiTrackBuilder& t) { t.note_on(0, 0, C4, 100).note_on(48, 0, C4, 100); },
       hex({note(0, 100, 48, C4), note(48, 100, 48, C4)}),
       "1 note cut short by a later note of the same key"},
      {"two of them",
       [](MidiTrackBuilder& t) {
         t.note_on(0, 0, C4, 100).note_on(24, 0, C4, 100).note_on(48, 0, C4, 100);
       },
       hex({note(0, 100, 24, C4), note(24, 100, 24, C4), note(48, 100, 48, C4)}),
       "2 notes cut short by a later note of the same key"},
      {"a note that ends where the next starts is not cut short",
       [](MidiTrackBuilder& t) {
         t.note_on(0, 0, C4, 100).note_on(48, 0, C4, 100).note_off(48, 0, C4);
       },
       hex({note(0, 100, 48, C4), note(48, 100, 48, C4)}), ""},
      {"a twin",
       [](MidiTrackBuilder& t) {
         t.note_on(0, 0, C4, 100).note_on(0, 0, C4, 90).note_off(0, 0, C4);
       },
       hex({note(0, 100, 96, C4)}), "1 doubled note merged"},
      {"two twins",
       [](MidiTrackBuilder& t) {
         t.note_on(0, 0, C4, 100).note_on(0, 0, C4, 90).note_on(0, 0, C4, 110);
         t.note_off(0, 0, C4).note_off(0, 0, C4);
       },
       hex({note(0, 110, 96, C4)}), "2 doubled notes merged"},
      {"a tempo rounded", [](MidiTrackBuilder& t) { t.tempo(0, 960000); }, hex({}),
       "1 tempo rounded"},
      {"two tempos rounded", [](MidiTrackBuilder& t) { t.tempo(0, 960000).tempo(24, 499999); },
       hex({}), "2 tempos rounded"},
      {"a lyric",
       [](MidiTrackBuilder& t) {
         t.meta(0, 0x05, {'l', 'a'});
       },
       hex({}), "1 text event left out"},
      {"a cue point and a marker",
       [](MidiTrackBuilder& t) { t.meta(0, 0x07, {'c'}).meta(0, 0x06, {'m'}); }, hex({}),
       "2 text events left out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MidiTrackBuilder track;
    c.events(track);
    track.note_off(96, 0, C4).end(96);
    const ImportedSong made = song(MidiFileBuilder().track(track).bytes());
    if (!c.slot0.empty()) {
      std::string expected = hex({bar(0)});
      expected.append(" ").append(c.slot0).append(" ").append(hex({end()}));
      EXPECT_EQ(slot(made, 0), expected);
    }
    EXPECT_EQ(cli::import_counts_text(made.counts), c.counts);
  }
}

}  // namespace
}  // namespace sngdump::import_test
