// The song as a whole: its name, tempos, what is counted, how a MIDI file
// that cannot be read is refused, and songs of more than 512 bars.
#include "import_test.h"

namespace sngdump::import_test {
namespace {

constexpr int C4 = 60;

SequenceEvent tempo(std::uint16_t position, int beats_per_minute) {
  return SequenceEvent::tempo(position, beats_per_minute);
}

// The tempo is 60,000,000 divided by the microseconds per beat, kept within 30 to 285. A half
// rounds up, as 62.5 becomes 63, and even a tiny difference counts as rounded: 499,999 gives
// slightly more than 120. Zero or fewer than three bytes gives no tempo at all.
TEST(ImportSong, TempoFromMicrosecondsPerBeat) {
  struct Case {
    std::vector<std::uint8_t> data;
    std::string slot16;
    std::string counts;
  };
  const std::vector<Case> cases = {
      {{0x07, 0xA1, 0x20}, hex({bar(0), tempo(0, 120), end()}), ""},
      {{0x09, 0x27, 0xC0}, hex({bar(0), tempo(0, 100), end()}), ""},                 // 600,000
      {{0x0E, 0xA6, 0x00}, hex({bar(0), tempo(0, 63), end()}), "1 tempo rounded"},   // 62.5
      {{0x07, 0xA1, 0x1F}, hex({bar(0), tempo(0, 120), end()}), "1 tempo rounded"},  // 499,999
      {{0x2D, 0xC6, 0xC0}, hex({bar(0), tempo(0, 30), end()}), "1 tempo clamped"},   // 20
      {{0x01, 0x86, 0xA0}, hex({bar(0), tempo(0, 285), end()}), "1 tempo clamped"},  // 600
      {{0x00, 0x00, 0x01}, hex({bar(0), tempo(0, 285), end()}), "1 tempo clamped"},
      {{0x00, 0x00, 0x00}, hex({bar(0), end()}), "1 tempo left out"},
      {{0x07, 0xA1}, hex({bar(0), end()}), "1 tempo left out"},
      {{0x07, 0xA1, 0x20, 0x55}, hex({bar(0), tempo(0, 120), end()}), ""},  // its first 3 bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hex(c.data));
    MidiTrackBuilder track;
    track.meta(0, 0x51, c.data).note(0, 10, 0, C4, 100).end(10);
    const ImportedSong made = song(MidiFileBuilder().track(track).bytes());
    // Slots 0 to 15 hold the parts, so the tempos have stream 16 to themselves.
    EXPECT_EQ(slot(made, 16), c.slot16);
    EXPECT_EQ(cli::import_counts_text(made.counts), c.counts);
  }
}

TEST(ImportSong, TemposFromEveryTrackInFileOrder) {
  MidiTrackBuilder first;
  // Both tracks have a tempo at tick 200. Neither replaces the other: both are stored, the first
  // track's 60 before the second track's 150.
  first.tempo(0, 500000).tempo(200, 1000000).end(200);
  MidiTrackBuilder second;
  second.tempo(100, 750000).note(0 + 100, 110, 0, C4, 100).tempo(200, 400000).end(300);
  const ImportedSong made = song(MidiFileBuilder().track(first).track(second).bytes());
  EXPECT_EQ(slot(made, 16),
            hex({bar(0), tempo(0, 120), tempo(100, 80), tempo(200, 60), tempo(200, 150), end()}));
}

TEST(ImportSong, WhatIsLeftOutIsCountedAndSaid) {
  MidiTrackBuilder track;
  // The closing 0xF7 is part of the data. The second sysex below uses 0xF7 as its status byte as
  // well, and both forms are counted alike.
  const std::vector<std::uint8_t> sysex = {0x7E, 0x7F, 0x09, 0x01, 0xF7};
  track.name(0, "Lead")
      .sysex(0, sysex)
      .sysex(0, sysex, 0xF7)
      .meta(0, 0x06, {'A'})         // a marker
      .meta(0, 0x05, {'l', 'a'})    // a lyric
      .meta(0, 0x01, {'t'})         // a text
      .meta(0, 0x7F, {0x00, 0x01})  // sequencer-specific
      .meta(0, 0x20, {0x00})        // a channel prefix
      .poly_pressure(0, 0, C4, 30)
      .control(0, 0, 107, 1)
      .control(0, 0, 120, 0)
      .control(0, 0, 127, 0)
      .note(0, 10, 0, C4, 100)
      .end(10);
  const ImportedSong made = song(MidiFileBuilder().track(track).bytes());
  EXPECT_EQ(slot(made, 0), hex({bar(0), note(0, 100, 10, C4), end()}));
  // Marker, lyric and text make the 3 text events, while 0x7F and 0x20 are the 2 meta events. The
  // poly pressure is the other MIDI event. The track name was used, so it is not counted.
  EXPECT_EQ(cli::import_counts_text(made.counts),
            "3 controllers 107 and 120..127 left out, 2 sysex events left out, 3 text events left "
            "out, 2 meta events left out, 1 other MIDI event left out");
}

TEST(ImportSong, TheSongsName) {
  struct Case {
    const char* name;
    // A given name wins over the first track's name, which wins over the file's name. With nothing
    // usable, as for standard input, the name is MIDI.
    std::optional<std::string> given;
    const char* first_track_name;  // null: none
    const char* file_name;
    std::string stored;
    bool cut = false;
  };
  // The stored name has exactly ten characters, filled up with blanks. Characters are counted
  // after UTF-8 is decoded, so twenty bytes can still fit. Bytes that form no valid sequence count
  // one by one: seven of them, an x and two blanks make ten.
  const std::vector<Case> cases = {
      {"given", "Verse", "Conductor", "a.mid", "Verse     "},
      {"given, cut and made printable", std::string("Caf\xE9 \x01 du soir"), nullptr, "a.mid",
       "Caf? ? du ", true},
      {"ten characters are not cut", "0123456789", nullptr, "a.mid", "0123456789"},
      {"eleven are, blanks counted", "0123456789 ", nullptr, "a.mid", "0123456789", true},
      {"a UTF-8 character is one '?'", std::string("Caf\xC3\xA9 cr\xC3\xA8me"), nullptr, "a.mid",
       "Caf? cr?me"},
      {"three- and four-byte characters", std::string("\xE6\x97\xA5\xF0\x9F\x8E\xB5!"), nullptr,
       "a.mid", "?\?!       "},
      {"bytes of no well-formed sequence one each", std::string("\xC0\xAF\xED\xA0\x80\xE2\x82x"),
       nullptr, "a.mid", "???????x  "},
      {"ten UTF-8 characters of twenty bytes are not cut",
       std::string(
           "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"),
       nullptr, "a.mid", "??????????"},
      {"the first track's name", std::nullopt, "Night Walk!", "a.mid", "Night Walk", true},
      {"blanks alone are no name", std::nullopt, "   ", "songs/take.two.mid", "take.two  "},
      {"the file's name without folder and extension", std::nullopt, nullptr, "x/y/ballad.MID",
       "ballad    "},
      {"a name whose only dot is its first", std::nullopt, nullptr, "dir/.hidden", ".hidden   "},
      {"standard input", std::nullopt, nullptr, "-", "MIDI      "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MidiTrackBuilder first;
    // A null leaves the track without a name event, which differs from the case of a name made of
    // blanks.
    if (c.first_track_name != nullptr) first.name(0, c.first_track_name);
    first.end(0);
    MidiTrackBuilder second;
    // The second track has a name in every case, and no expected result contains it: a later
    // track's name does not stand in for a missing first one.
    second.name(0, "Second").note(0, 10, 0, C4, 100).end(10);
    ImportOptions options;
    options.name = c.given;
    options.file_name = c.file_name;
    const ImportResult result =
        import_midi(MidiFileBuilder().track(first).track(second).bytes(), options);
    // The checks below index songs[0], so the test has to stop here if there is none.
    ASSERT_EQ(result.songs.size(), 1u);
    const auto& record = result.songs[0].song.record;
    EXPECT_EQ(std::string(record.begin() + SONG_NAME_OFFSET,
                          record.begin() + SONG_NAME_OFFSET + SONG_NAME_SIZE),
              c.stored);
    EXPECT_EQ(result.songs[0].name_cut, c.cut);
  }
}

TEST(ImportSong, AnRmidFileWithRunningStatusAfterMetaAndMissingTracks) {
  MidiTrackBuilder track(true);
  track.note_on(0, 0, C4, 100)
      .name(0, "Lead")
      .note_on(0, 0, 64, 90)  // running status after a meta event
      .note_on(96, 0, C4, 0)  // note-offs as note-ons of velocity 0
      .note_on(96, 0, 64, 0)
      .end(96);
  // The header announces three tracks and one follows, hence the 2 missing. The import goes on
  // with what is there.
  const MidiFileBytes midi = MidiFileBuilder(0, 96).declared_tracks(3).track(track).bytes();
  const ImportedSong made = song(support::rmid(midi));
  EXPECT_EQ(slot(made, 0), hex({bar(0), note(0, 100, 96, C4), note(0, 90, 96, 64), end()}));
  EXPECT_EQ(cli::import_counts_text(made.counts), "2 tracks missing");
}

TEST(ImportSong, AFileThatCannotBeReadIsRefusedWithItsTrackAndByte) {
  // The raw bytes are a delta time of 0 and the status 0xF4, which may not occur in a track.
  const MidiFileBytes file =
      MidiFileBuilder().track(MidiTrackBuilder().note(0, 10, 0, C4, 100).raw({0x00, 0xF4})).bytes();
  const ImportResult result = run(file);
  ASSERT_NE(result.fault, ImportFault::none);
  EXPECT_TRUE(result.songs.empty());
  EXPECT_EQ(result.fault, ImportFault::midi_file);
  // The track is counted from 1. The byte is 14 of file header plus 8 of track header, 8 for the
  // note's two events and 1 for the delta time: 31, where 0xF4 stands.
  EXPECT_EQ(result.midi_error,
            (MidiReadError{MidiReadFault::not_a_track_event, 1, 22 + 8 + 1, 0xF4, {}}));
}

// 600 bars of 4/4: a note sounds over bar 512, the program, volume and pan
// change before it, and the tempo changes in bar 300.
MidiFileBytes long_song() {
  // Four beats of 96 ticks.
  constexpr std::uint64_t BAR = 384;
  MidiTrackBuilder conductor;
  conductor.name(0, "Long").tempo(0, 500000).tempo(300 * BAR, 600000).end(0 + 300 * BAR);
  MidiTrackBuilder part;
  // The changes in bar 100 come after the first note, so they are events in the first song and can
  // reach the second song only through its setup.
  part.program(0, 0, 5)
      .note(0, 96, 0, C4, 100)
      .program(100 * BAR, 0, 70)
      .control(100 * BAR, 0, 7, 80)
      .control(100 * BAR, 0, 10, 0)
      .note(511 * BAR + 200, 512 * BAR + 100, 0, 64, 90)
      .note(520 * BAR, 520 * BAR + 10, 0, C4, 70)
      .end(600 * BAR);
  // A part with nothing after bar 512 still has its slot in the second song.
  MidiTrackBuilder early;
  early.note(0, 10, 1, C4, 100).end(10);
  return MidiFileBuilder().track(conductor).track(part).track(early).bytes();
}

TEST(ImportSong, LongSongsAreRefusedCutOrSplit) {
  // No mode is given here, and the default is to refuse a song that is too long, reporting its
  // bars.
  const ImportResult refused = run(long_song());
  ASSERT_NE(refused.fault, ImportFault::none);
  EXPECT_EQ(refused.fault, ImportFault::too_many_bars);
  EXPECT_EQ(refused.bars, 600u);

  const std::vector<ImportedSong> cut = songs(long_song(), LongSong::cut);
  ASSERT_EQ(cut.size(), 1u);
  const std::vector<std::uint8_t>& slot16 = cut[0].song.streams[16];
  EXPECT_EQ(slot16.size(), (512 + 2 + 1) * EVENT_SIZE);  // 512 bars, 2 tempos, the end
  // An event is 4 bytes, so the last 8 are two events. The bars run up to the cut even though no
  // tempo follows bar 300.
  EXPECT_EQ(hex(std::vector<std::uint8_t>(slot16.end() - 8, slot16.end())), hex({bar(511), end()}));
  const std::vector<std::uint8_t>& part = cut[0].song.streams[0];
  // The note over bar 512 ends at bar 511's end; the note in bar 520 is left out.
  EXPECT_EQ(hex(std::vector<std::uint8_t>(part.end() - 12, part.end())),
            hex({bar(511), note(200, 90, 184, 64), end()}));
  // The one event is the note in bar 520. The note across the cut was shortened to 384 - 200 = 184
  // and is not counted.
  EXPECT_EQ(cli::import_counts_text(cut[0].counts), "1 event after bar 512 left out");

  const std::vector<ImportedSong> split = songs(long_song(), LongSong::split);
  ASSERT_EQ(split.size(), 2u);
  const auto name = [](const ImportedSong& s) {
    return std::string(s.song.record.begin() + SONG_NAME_OFFSET,
                       s.song.record.begin() + SONG_NAME_OFFSET + SONG_NAME_SIZE);
  };
  EXPECT_EQ(name(split[0]), "Long      ");
  EXPECT_EQ(name(split[1]), "Long#2    ");
  // The split note is counted in the song where it starts, so the second song has nothing to
  // report.
  EXPECT_EQ(cli::import_counts_text(split[0].counts), "1 note split");
  EXPECT_EQ(cli::import_counts_text(split[1].counts), "");
  // The second song: bars 512..599 as 0..87, the note sounding again first,
  // the tempo in force at its start, the setup in force there.
  const std::string second = slot(split[1], 0);
  const std::string opening = hex({bar(0), note(0, 90, 100, 64), bar(1), bar(2)});
  EXPECT_EQ(second.substr(0, opening.size()), opening);
  // Bar 520 of the file is bar 520 - 512 = 8 of the second song.
  const std::string last = hex({bar(8), note(0, 70, 10, C4), bar(9)});
  EXPECT_NE(second.find(last), std::string::npos);
  const std::string ending = hex({bar(87), end()});
  EXPECT_EQ(second.substr(second.size() - ending.size()), ending);
  // 600,000 microseconds are 100 beats per minute. That tempo was set in bar 300 and has to be
  // repeated at the start.
  const std::string tempo_track = hex({bar(0), tempo(0, 100), bar(1)});
  EXPECT_EQ(slot(split[1], 16).substr(0, tempo_track.size()), tempo_track);
  // The first song keeps the opening's program 5, while the second starts with the values set in
  // bar 100.
  EXPECT_EQ(setup(split[0], 0).program, 5);
  EXPECT_EQ(setup(split[1], 0).program, 70);
  EXPECT_EQ(setup(split[1], 0).volume, 80);
  EXPECT_EQ(setup(split[1], 0).pan, 0);
  // This part keeps its slot and channel with one bar and the end event. It is not filled up to 88
  // bars.
  EXPECT_EQ(slot(split[1], 1), hex({bar(0), end()}));
  EXPECT_EQ(setup(split[1], 1), default_setup(1));
}

// A song split inside a bar of the MIDI file: after a bar of 4/4, bars of
// 10/4 are stored as 5/4 + 5/4, so the second song starts in the middle of
// one. What lies before that point belongs to the first song.
TEST(ImportSong, ASplitInsideABar) {
  // Bar 0 is the 4/4 bar, and 255 bars of 10/4 make stored bars 1 to 510. The next 10/4 bar, 960
  // ticks long, therefore becomes 511 and 512, and the split falls 480 ticks into it.
  constexpr std::uint64_t SPLIT_BAR = 384 + 255 * 960;  // stored bars 511 and 512
  constexpr std::uint64_t SECOND_SONG = SPLIT_BAR + 480;
  const std::vector<std::uint8_t> sysex = {0x7E, 0xF7};
  MidiTrackBuilder conductor;
  conductor.time_signature(0, 4, 2)
      .tempo(0, 500000)
      .time_signature(384, 10, 2)
      .tempo(SECOND_SONG, 600000)  // exactly at the second song's start
      .end(SECOND_SONG);
  MidiTrackBuilder part;
  // One sysex lies on each side of the split, so each song must count its own. The note runs from
  // 400 to 600 in the bar: 80 ticks before the split and 120 after it.
  part.sysex(SPLIT_BAR + 10, sysex)
      .note_on(SPLIT_BAR + 400, 0, C4, 100)
      .sysex(SECOND_SONG + 10, sysex)
      .note_off(SECOND_SONG + 120, 0, C4)
      .end(384 + 300 * 960);
  const std::vector<ImportedSong> split =
      songs(MidiFileBuilder().track(conductor).track(part).bytes(), LongSong::split);
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(cli::import_counts_text(split[0].counts), "1 note split, 1 sysex event left out");
  EXPECT_EQ(cli::import_counts_text(split[1].counts), "1 sysex event left out");
  const std::string first = slot(split[0], 0);
  const std::string first_end = hex({bar(511, M5_4), note(400, 100, 80, C4), end()});
  EXPECT_EQ(first.substr(first.size() - first_end.size()), first_end);
  const std::string second = hex({bar(0, M5_4), note(0, 100, 120, C4), bar(1, M5_4)});
  EXPECT_EQ(slot(split[1], 0).substr(0, second.size()), second);
  // A tempo exactly on the boundary belongs to the second song and replaces the 120 carried over,
  // so there is one tempo at 0 and not two.
  const std::string tempo_track = hex({bar(0, M5_4), tempo(0, 100), bar(1, M5_4)});
  EXPECT_EQ(slot(split[1], 16).substr(0, tempo_track.size()), tempo_track);
}

TEST(ImportSong, TimesAreReckonedIn64Bits) {
  // 2 * 96 * t passes 32 bits: at 960 ticks a beat, tick 30,000,000 is song
  // time 3,000,000, in bar 7812 of 4/4.
  MidiTrackBuilder track;
  // The product is 5,760,000,000, past the 4,294,967,295 that 32 unsigned bits can hold. A wrapped
  // value would put the note in a much earlier bar.
  track.note(30'000'000, 30'000'010, 0, C4, 100).end(30'000'010);
  const MidiFileBytes file = MidiFileBuilder(1, 960).track(track).bytes();
  const ImportResult refused = run(file);
  ASSERT_NE(refused.fault, ImportFault::none);
  // Bar 7812 counts from 0, so the song has 7813 bars.
  EXPECT_EQ(refused.bars, 7813u);
  const ImportResult split = run(file, LongSong::split);
  ASSERT_NE(split.fault, ImportFault::none);
  EXPECT_EQ(split.fault, ImportFault::too_many_songs);
  // 7813 / 512 is a little over 15, rounded up to 16 songs. Splitting is refused at that number,
  // while cutting still works.
  EXPECT_EQ(split.songs_needed, 16u);
  const std::vector<ImportedSong> cut = songs(file, LongSong::cut);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cli::import_counts_text(cut[0].counts), "1 event after bar 512 left out");
}

}  // namespace
}  // namespace sngdump::import_test
