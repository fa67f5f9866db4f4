// Parts and slots, the opening that makes a setup, and programs by name.
#include <functional>

#include "import_test.h"

namespace sngdump::import_test {
namespace {

constexpr int C4 = 60;
// Channels count from 0 here, so 9 is General MIDI's percussion channel 10. The drum kit defaults
// tested below depend on it.
constexpr std::uint8_t DRUMS = 9;

// Setup fields as the import writes them: a program's bits, volume, pan and
// channel over the blank setup's other bytes.
TrackSetupFields setup_of(std::uint8_t program, bool bank_bit, std::uint8_t volume,
                          std::uint8_t pan, std::uint8_t channel) {
  // Starting from the blank setup leaves the fields not set here at their defaults, so comparing
  // whole setups also catches an import that disturbs one of them.
  TrackSetupFields fields = default_setup(channel);
  fields.program = program;
  // Bit 7 carries the program number beyond its own byte: program 0 with the bit set is A11, while
  // with the bit clear it is program 64 of bank 1. The low four bits are set either way.
  fields.ctrlfilter = bank_bit ? 0x8F : 0x0F;
  fields.volume = volume;
  fields.pan = pan;
  return fields;
}

SequenceEvent control(std::uint16_t position, std::uint8_t controller, std::uint8_t value) {
  return SequenceEvent::control(position, controller, value);
}

TEST(ImportParts, PartsPerTrackAndChannelInTheOrderOfTheirFirstMessage) {
  // Format 0: one track, three channels; the drum channel's default is Dr1.
  MidiTrackBuilder track(true);
  // The first messages come on channels 2, 0 and 9, and the slots must follow that order, not the
  // channel numbers. The two long notes overlap, so a note-off has to find its note by channel and
  // key.
  track.note_on(0, 2, C4, 100)
      .note_on(0, 0, 62, 90)
      .note(10, 20, DRUMS, 36, 80)
      .note_off(96, 2, C4)
      .note_off(96, 0, 62)
      .end(96);
  const ImportedSong made = song(MidiFileBuilder(0, 96).track(track).bytes());
  EXPECT_EQ(slot(made, 0), hex({bar(0), note(0, 100, 96, C4), end()}));
  EXPECT_EQ(slot(made, 1), hex({bar(0), note(0, 90, 96, 62), end()}));
  EXPECT_EQ(slot(made, 2), hex({bar(0), note(10, 80, 10, 36), end()}));
  EXPECT_EQ(slot(made, 3), "");
  EXPECT_EQ(setup(made, 0), default_setup(2));
  EXPECT_EQ(setup(made, 1), default_setup(0));
  // The channel alone gives the kit, as there is no program change. Volume 100 and pan 31 are what
  // a setup holds when the opening sets neither.
  EXPECT_EQ(setup(made, 2), setup_of(128, true, 100, 31, DRUMS));  // Dr1
}

TEST(ImportParts, MoreThanSixteenPartsAreMadeByChannel) {
  MidiFileBuilder file;
  // Seventeen tracks make one part more than the 16 part slots. Channels alternate with t % 2, so
  // joining by channel leaves two parts, with nine notes on channel 0 and eight on channel 1.
  for (int t = 0; t < 17; ++t) {
    MidiTrackBuilder track;
    // A note lasts 5 ticks and the next one starts 10 ticks after it, so joined notes do not
    // overlap. The last ends at 165, inside the first bar of 384 ticks, which is why one bar event
    // is enough below.
    track
        .note(static_cast<std::uint64_t>(t * 10), static_cast<std::uint64_t>(t * 10 + 5), t % 2,
              40 + t, 100)
        .end(200);
    file.track(track);
  }
  const ImportedSong made = song(file.bytes());
  std::vector<SequenceEvent> even = {bar(0)};
  std::vector<SequenceEvent> odd = {bar(0)};
  for (int t = 0; t < 17; ++t) {
    (t % 2 == 0 ? even : odd)
        .push_back(
            note(static_cast<std::uint16_t>(t * 10), 100, 5, static_cast<std::uint8_t>(40 + t)));
  }
  even.push_back(end());
  odd.push_back(end());
  // Flattens a list built at run time into its bytes, event after event, to get the same text that
  // slot gives.
  auto hex_of = [](const std::vector<SequenceEvent>& events) {
    std::vector<std::uint8_t> bytes;
    for (const auto& e : events) bytes.insert(bytes.end(), e.bytes.begin(), e.bytes.end());
    return hex(bytes);
  };
  EXPECT_EQ(slot(made, 0), hex_of(even));
  EXPECT_EQ(slot(made, 1), hex_of(odd));
  EXPECT_EQ(slot(made, 2), "");
  // The count is of parts that disappeared into another one: 17 parts became 2, so 15 were joined.
  EXPECT_EQ(cli::import_counts_text(made.counts), "15 parts joined by channel");
}

TEST(ImportParts, SetupTracksAndDrumTracksJoinTheFirstPartWithNotes) {
  MidiTrackBuilder conductor;
  conductor.name(0, "Set up").tempo(0, 500000).end(0);
  // Sets up channels 0 and 9 at time 0 and has no notes.
  MidiTrackBuilder setups;
  // One track serves two channels, so its messages must be handed out by channel: program 5 and
  // volume 90 to the melody, program 17 and controller 1 to the first drum part.
  setups.program(0, 0, 5).control(0, 0, 7, 90).program(0, DRUMS, 17).control(0, DRUMS, 1, 3).end(0);
  MidiTrackBuilder melody;
  melody.note(0, 96, 0, C4, 100).end(96);
  MidiTrackBuilder kick;
  kick.note(0, 24, DRUMS, 36, 100).end(96);
  MidiTrackBuilder snare;
  snare.note(48, 72, DRUMS, 38, 100).end(96);
  // A note-less part of a track named TRACK n stays a part of its own.
  MidiTrackBuilder named;
  named.name(0, "TRACK 8").control(10, 0, 1, 2).end(96);
  // The order of the tracks decides who gets the free slots: melody, kick and snare take 0, 1 and
  // 2, and neither the conductor nor the setup track uses one up.
  const ImportedSong made = song(MidiFileBuilder()
                                     .track(conductor)
                                     .track(setups)
                                     .track(melody)
                                     .track(kick)
                                     .track(snare)
                                     .track(named)
                                     .bytes());
  EXPECT_EQ(slot(made, 0), hex({bar(0), note(0, 100, 96, C4), end()}));
  EXPECT_EQ(setup(made, 0), setup_of(5, true, 90, 31, 0));  // A16
  // The drum kit part: its setup from the setup track (Dr3), its
  // controller at its time.
  EXPECT_EQ(slot(made, 1), hex({bar(0), control(0, 1, 3), note(0, 100, 24, 36), end()}));
  // On channel 9 program 17 selects Dr3. Dr1 is stored as 128, so Dr3 is 128 + 2 = 130.
  EXPECT_EQ(setup(made, 1), setup_of(130, true, 100, 31, DRUMS));
  // The second drum track borrows the first program change at time 0 of its
  // channel.
  EXPECT_EQ(slot(made, 2), hex({bar(0), note(48, 100, 24, 38), end()}));
  EXPECT_EQ(setup(made, 2), setup_of(130, true, 100, 31, DRUMS));
  // Track names count from 1 and slots from 0, so TRACK 8 is slot 7.
  EXPECT_EQ(slot(made, 7), hex({bar(0), control(10, 1, 2), end()}));
  EXPECT_EQ(setup(made, 7), setup_of(5, true, 100, 31, 0));  // borrowed: A16
}

TEST(ImportParts, TracksNamedTrackNTakeTheirSlots) {
  struct Named {
    const char* name;
    int channel;
  };
  // The second TRACK 3 finds its slot taken, TRACK 03 has a leading zero and TRACK 17 is out of
  // range, so these three get free slots: 1, 3 and 4.
  const std::vector<Named> tracks = {{"TRACK 3", 0},  {"TRACK 1", 1},  {"TRACK 3", 2},
                                     {"TRACK 03", 3}, {"TRACK 17", 4}, {"TRACK 16", 5}};
  MidiFileBuilder file;
  for (const Named& t : tracks) {
    MidiTrackBuilder track;
    // Every track here has its own channel, which serves as a tag: the channel in a slot's setup
    // tells which track landed there.
    track.name(0, t.name).note(0, 10, t.channel, C4, 100).end(10);
    file.track(track);
  }
  // Only a track's first part can take its slot.
  MidiTrackBuilder two;
  // Channel 6 sounds first, so its part is the one that takes slot 8. Channel 7 starts at the same
  // tick but second, and goes to free slot 5.
  two.name(0, "TRACK 9").note_on(0, 6, C4, 100).note(0, 10, 7, C4, 100).note_off(10, 6, C4).end(10);
  file.track(two);
  const ImportedSong made = song(file.bytes());
  const std::vector<std::pair<int, std::uint8_t>> slot_channels = {{2, 0}, {0, 1},  {1, 2}, {3, 3},
                                                                   {4, 4}, {15, 5}, {8, 6}, {5, 7}};
  for (const auto& [s, channel] : slot_channels) {
    SCOPED_TRACE(s);
    EXPECT_EQ(setup(made, s).channel, channel);
    EXPECT_NE(slot(made, s), "");
  }
  // Eight parts fill slots 0 to 5, 8 and 15, so the free slots were used from the lowest up and 6
  // stays empty.
  EXPECT_EQ(slot(made, 6), "");
}

TEST(ImportParts, TheOpeningMakesTheSetup) {
  struct Case {
    const char* name;
    MidiTrackBuilder opening;
    TrackSetupFields setup;
    std::string events;  // after bar 0, before the note at 0
  };
  // MIDI pans 0, 4, 64 and 127 become 0, 1, 15 and 30, and 31 remains when no pan was taken.
  // Programs are packed: bank 1 program 3 is stored as 137, but bank 1 program 64 as 0 with bit 7
  // clear. A message taken into the setup makes no event, so an empty events string means that the
  // whole opening was absorbed.
  const std::vector<Case> cases = {
      {"program, volume and pan",
       MidiTrackBuilder().program(0, 0, 5).control(0, 0, 7, 90).control(0, 0, 10, 64),
       setup_of(5, true, 90, 15, 0), ""},
      {"the pans the export writes", MidiTrackBuilder().control(0, 0, 10, 0),
       setup_of(0, true, 100, 0, 0), ""},
      {"the hardest right", MidiTrackBuilder().control(0, 0, 10, 127),
       setup_of(0, true, 100, 30, 0), ""},
      {"one step right of the left", MidiTrackBuilder().control(0, 0, 10, 4),
       setup_of(0, true, 100, 1, 0), ""},
      {"a pan the export does not write stays an event, and so do later ones",
       MidiTrackBuilder().control(0, 0, 10, 63).control(0, 0, 10, 64),
       setup_of(0, true, 100, 31, 0), hex({control(0, 10, 63), control(0, 10, 64)})},
      {"only the first volume", MidiTrackBuilder().control(0, 0, 7, 90).control(0, 0, 7, 80),
       setup_of(0, true, 90, 31, 0), hex({control(0, 7, 80)})},
      {"other controllers stay events", MidiTrackBuilder().control(0, 0, 91, 40).program(0, 0, 70),
       setup_of(70, true, 100, 31, 0), hex({control(0, 91, 40)})},
      {"a program after the first stays an event",
       MidiTrackBuilder().program(0, 0, 70).program(0, 0, 71), setup_of(70, true, 100, 31, 0),
       hex({SequenceEvent::program(0, 71 - 64 + 0x40)})},
      {"D bank: bit 7 clear",
       MidiTrackBuilder().control(0, 0, 0, 1).control(0, 0, 32, 0).program(0, 0, 64),
       setup_of(0, false, 100, 31, 0), ""},
      {"C bank", MidiTrackBuilder().control(0, 0, 0, 1).program(0, 0, 3),
       setup_of(137, true, 100, 31, 0), ""},
      {"drum kits Dr7 and Dr8: bit 7 clear",
       MidiTrackBuilder().control(0, 0, 0, 2).program(0, 0, 7), setup_of(65, false, 100, 31, 0),
       ""},
      {"a program with no name: A11", MidiTrackBuilder().control(0, 0, 0, 2).program(0, 0, 8),
       setup_of(0, true, 100, 31, 0), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The note is added to a copy, since the case is const. It closes the opening and gives the
    // part something to play.
    MidiTrackBuilder track = c.opening;
    track.note(0, 96, 0, C4, 100).end(96);
    const ImportedSong made = song(MidiFileBuilder().track(track).bytes());
    std::string expected = hex({bar(0)});
    // The hex text has a blank between bytes, so one is added only when there are events.
    // Otherwise the expected text would hold two in a row.
    if (!c.events.empty()) expected.append(" ").append(c.events);
    expected.append(" ").append(hex({note(0, 100, 96, C4), end()}));
    EXPECT_EQ(slot(made, 0), expected);
    EXPECT_EQ(setup(made, 0), c.setup);
  }
}

TEST(ImportParts, TheOpeningEndsAtTheFirstNoteOrAfterTime0) {
  MidiTrackBuilder track;
  // Volume 90 is the one message before the note-on. The later volume 80 must not replace it in
  // the setup.
  track.control(0, 0, 7, 90)
      .note_on(0, 0, C4, 100)
      .control(0, 0, 10, 64)  // after the first note-on: an event
      .program(0, 0, 9)       // an event, and the setup's program too
      .control(1, 0, 7, 80)
      .note_off(96, 0, C4)
      .end(96);
  const ImportedSong made = song(MidiFileBuilder().track(track).bytes());
  // The note stands where its note-on was, ahead of the pan and program, although its length of 96
  // is known only at the note-off.
  EXPECT_EQ(slot(made, 0), hex({bar(0), note(0, 100, 96, C4), control(0, 10, 64),
                                SequenceEvent::program(0, 9), control(1, 7, 80), end()}));
  // With no program in the opening, the setup takes the part's first later one, 9. The pan gets no
  // such treatment: it stays 31.
  EXPECT_EQ(setup(made, 0), setup_of(9, true, 90, 31, 0));
}

// Files that send the bank after the program: up to two bank selects right
// after the opening's program change make no events and leave its bank, but
// a controller 0 among them is the bank of the program changes after it.
TEST(ImportParts, BankSelectsRightAfterTheOpeningsProgramMakeNoEvents) {
  MidiTrackBuilder track;
  // The first two bank selects vanish and the third stays as an event. The program at 96 has none
  // beside it, so it shows whether bank 1 was remembered.
  track.program(0, 0, 5)
      .control(0, 0, 0, 1)
      .control(0, 0, 32, 0)
      .control(0, 0, 0, 1)  // a third one is an event
      .note(0, 10, 0, C4, 100)
      .program(96, 0, 7)
      .end(96);
  const ImportedSong made = song(MidiFileBuilder().track(track).bytes());
  // Program 5 keeps bank 0: the bank selects come after it and do not change it in hindsight.
  EXPECT_EQ(setup(made, 0), setup_of(5, true, 100, 31, 0));  // A16
  EXPECT_EQ(slot(made, 0), hex({bar(0), control(0, 0, 1), note(0, 100, 10, C4),
                                SequenceEvent::program(96, 0x107), end()}));  // C18
}

TEST(ImportParts, ProgramsByNameFromTheirBankSelects) {
  using Events = std::function<void(MidiTrackBuilder&)>;
  // The events member is a function rather than a finished track, because the loop must put a note
  // in front of its messages.
  struct Case {
    const char* name;
    int channel;
    Events events;  // after a note from 0 to 10
    std::string slot_events;
    std::string counts;
  };
  // The high byte of the code is the bank and the low byte the program: 0x105 is program 5 of bank
  // 1, and 0x202 is the third drum kit.
  auto program = [](std::uint16_t code) { return SequenceEvent::program(96, code); };
  const std::vector<Case> cases = {
      {"the pair before it is used up", 0,
       [](MidiTrackBuilder& t) { t.control(96, 0, 0, 1).control(96, 0, 32, 0).program(96, 0, 5); },
       hex({program(0x105)}), ""},
      {"a bank select after it stays an event", 0,
       [](MidiTrackBuilder& t) { t.program(96, 0, 5).control(96, 0, 0, 1).control(96, 0, 32, 0); },
       hex({program(0x05), control(96, 0, 1), control(96, 32, 0)}), ""},
      {"controller 32 before controller 0: both are used up", 0,
       [](MidiTrackBuilder& t) { t.control(96, 0, 32, 0).control(96, 0, 0, 1).program(96, 0, 5); },
       hex({program(0x105)}), ""},
      {"a third bank select before them stays", 0,
       [](MidiTrackBuilder& t) {
         // At most two bank selects directly before the program are used up, counted backwards
         // from it, so the first of these three stays.
         t.control(96, 0, 0, 1).control(96, 0, 32, 0).control(96, 0, 0, 1).program(96, 0, 5);
       },
       hex({control(96, 0, 1), program(0x105)}), ""},
      {"a bank select at another time stays", 0,
       [](MidiTrackBuilder& t) { t.control(90, 0, 0, 1).program(96, 0, 5); },
       hex({control(90, 0, 1), program(0x105)}), ""},
      {"a message between them keeps it", 0,
       [](MidiTrackBuilder& t) { t.control(96, 0, 0, 1).control(96, 0, 7, 50).program(96, 0, 5); },
       hex({control(96, 0, 1), control(96, 7, 50), program(0x105)}), ""},
      {"drum banks of other makers", 0,
       [](MidiTrackBuilder& t) {
         // Banks 120 and 127 both lead to drum kits, but their numbers are read differently: 17 in
         // bank 120 gives 0x202, 100 in bank 127 gives 0x207.
         t.control(96, 0, 0, 120).program(96, 0, 17).control(96, 0, 0, 127).program(96, 0, 100);
       },
       hex({program(0x202), program(0x207)}), ""},
      {"channel 9 with no bank select: a drum kit", DRUMS,
       [](MidiTrackBuilder& t) { t.program(96, DRUMS, 20); }, hex({program(0x202)}), ""},
      {"channel 9 after bank 1: by its bank", DRUMS,
       [](MidiTrackBuilder& t) { t.control(96, DRUMS, 0, 1).program(96, DRUMS, 20); },
       hex({program(0x114)}), ""},
      {"bank 121 is bank 0", 0,
       [](MidiTrackBuilder& t) { t.control(96, 0, 0, 121).program(96, 0, 3); }, hex({program(3)}),
       ""},
      {"another bank above 2 is read as 0 and counted", 0,
       [](MidiTrackBuilder& t) { t.control(96, 0, 0, 5).program(96, 0, 3).program(96, 0, 4); },
       hex({program(3), program(4)}), "2 bank selects read as 0"},
      {"a number with no name is left out, its bank selects used up", 0,
       [](MidiTrackBuilder& t) { t.control(96, 0, 0, 2).control(96, 0, 32, 0).program(96, 0, 8); },
       "", "1 program with no name left out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MidiTrackBuilder track;
    // This note ends the opening, so the messages at 96 are tested as events and none is absorbed
    // into the setup.
    track.note(0, 10, c.channel, C4, 100);
    c.events(track);
    track.end(96);
    const ImportedSong made = song(MidiFileBuilder().track(track).bytes());
    std::string expected = hex({bar(0), note(0, 100, 10, C4)});
    if (!c.slot_events.empty()) expected.append(" ").append(c.slot_events);
    expected.append(" ").append(hex({end()}));
    EXPECT_EQ(slot(made, 0), expected);
    // An empty text means that nothing was counted. Bank 5 is counted once for each program change
    // that uses it, hence 2 from a single controller 0.
    EXPECT_EQ(cli::import_counts_text(made.counts), c.counts);
  }
}

}  // namespace
}  // namespace sngdump::import_test
