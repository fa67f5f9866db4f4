// What a hostile MIDI file can do: huge times, many tracks, many time
// signatures, more events than a song file holds. Each stays bounded, and
// with a cut or a split the result fits a song file or is refused.
#include "import_test.h"

#include <span>

#include <sngdump/songfile/song_writer.h>

namespace sngdump::import_test {
namespace {

constexpr std::uint64_t LONGEST_DELTA = 0x0FFFFFFF;

TEST(ImportLimits, TheLongestDeltaTimeInEveryEvent) {
  // At one tick a beat, each delta is 2^28 - 1 beats.
  constexpr int NOTES = 1000;
  MidiTrackBuilder track(true);
  std::uint64_t tick = 0;
  for (int i = 0; i < NOTES; ++i) {
    track.note_on(tick, 0, 60, 100);
    tick += LONGEST_DELTA;
    track.note_off(tick, 0, 60);
    tick += LONGEST_DELTA;
  }
  track.end(tick);
  const MidiFileBytes file = MidiFileBuilder(1, 1).track(track).bytes();
  const std::uint64_t bars = (tick * 96 + 383) / 384;

  const ImportResult refused = run(file);
  ASSERT_NE(refused.fault, ImportFault::none);
  EXPECT_EQ(refused.fault, ImportFault::too_many_bars);
  EXPECT_EQ(refused.bars, bars);

  const ImportResult split = run(file, LongSong::split);
  ASSERT_NE(split.fault, ImportFault::none);
  EXPECT_EQ(split.fault, ImportFault::too_many_songs);
  EXPECT_EQ(split.songs_needed, (bars + 511) / 512);

  const std::vector<ImportedSong> cut = songs(file, LongSong::cut);
  ASSERT_EQ(cut.size(), 1u);
  // The first note sounds over all 512 bars: a chain held to bar 511's end.
  const auto& part = cut[0].song.streams[0];
  EXPECT_EQ(part.size(), (512 * 2 + 1) * EVENT_SIZE);
  EXPECT_EQ(hex(std::vector<std::uint8_t>(part.begin(), part.begin() + 12)),
            hex({bar(0), note(0, 100, TIE, 60), bar(1)}));
  EXPECT_EQ(hex(std::vector<std::uint8_t>(part.end() - 8, part.end())),
            hex({note(TIE, 100, 384, 60), end()}));
  EXPECT_EQ(cli::import_counts_text(cut[0].counts), "999 events after bar 512 left out");
}

TEST(ImportLimits, TenThousandTracks) {
  MidiFileBuilder file;
  for (int t = 0; t < 10000; ++t) {
    MidiTrackBuilder track;
    track
        .note(static_cast<std::uint64_t>(t / 16), static_cast<std::uint64_t>(t / 16 + 1), t % 16,
              60, 100)
        .end(static_cast<std::uint64_t>(t / 16 + 1));
    file.track(track);
  }
  const ImportedSong made = song(file.bytes());
  // Parts by channel: 625 notes each, one tick apart, 4/4 bars of 384.
  for (int s = 0; s < 16; ++s) {
    SCOPED_TRACE(s);
    const auto& events = made.song.streams[static_cast<std::size_t>(s)];
    EXPECT_EQ(events.size(), (625 + 2 + 1) * EVENT_SIZE);
    EXPECT_EQ(setup(made, s).channel, s);
  }
  EXPECT_EQ(hex(std::vector<std::uint8_t>(made.song.streams[3].begin(),
                                          made.song.streams[3].begin() + 12)),
            hex({bar(0), note(0, 100, 1, 60), note(1, 100, 1, 60)}));
}

TEST(ImportLimits, AMillionTimeSignatures) {
  // A bar of 1/4 at every beat, each with its own time signature.
  MidiTrackBuilder conductor(true);
  for (std::uint64_t i = 0; i < 1'000'000; ++i) conductor.time_signature(i * 96, 1, 2);
  conductor.end(1'000'000 * 96);
  MidiTrackBuilder part;
  part.note(0, 10, 0, 60, 100).end(1'000'000 * 96);
  const MidiFileBytes file = MidiFileBuilder().track(conductor).track(part).bytes();

  const ImportResult refused = run(file);
  ASSERT_NE(refused.fault, ImportFault::none);
  EXPECT_EQ(refused.bars, 1'000'000u);
  const std::vector<ImportedSong> cut = songs(file, LongSong::cut);
  ASSERT_EQ(cut.size(), 1u);
  const auto& slot16 = cut[0].song.streams[16];
  EXPECT_EQ(slot16.size(), (512 + 1) * EVENT_SIZE);
  EXPECT_EQ(hex(std::vector<std::uint8_t>(slot16.end() - 8, slot16.end())),
            hex({bar(511, 16), end()}));
}

TEST(ImportLimits, MoreEventsThanASongFileHolds) {
  // 300,000 controllers of 2 bytes each in the file, 4 in the song file.
  MidiTrackBuilder track(true);
  for (int i = 0; i < 300'000; ++i) track.control(0, 0, 1, i % 128);
  track.end(0);
  const ImportResult result = run(MidiFileBuilder().track(track).bytes());
  ASSERT_NE(result.fault, ImportFault::none);
  EXPECT_EQ(result.fault, ImportFault::too_many_events);

  // Events the walk can hold make a song, even one that fits no song file:
  // the song file writer refuses it with the size the whole file would need.
  // Slot 16 takes one paragraph (its bar and end of track); the part's bar,
  // its controllers and its end of track take the rest.
  const auto stream_bytes = [](int controllers) {
    MidiTrackBuilder part(true);
    for (int i = 0; i < controllers; ++i) part.control(0, 0, 1, i % 128);
    part.end(0);
    const std::vector<ImportedSong> made = songs(MidiFileBuilder().track(part).bytes());
    EXPECT_EQ(made.size(), 1u);
    const NumberedSong song{0, &made.front().song};
    const WrittenSongFile file = write_song_file(std::span(&song, 1));
    EXPECT_EQ(file.fault == SongWriteFault::none, file.bytes.size() > 0);
    return file.stream_bytes;
  };
  // 65534 paragraphs hold the part's bar, 262,134 controllers and its end.
  EXPECT_EQ(stream_bytes(262'134), 16 * 65535);
  EXPECT_EQ(stream_bytes(262'135), 16 * 65536);
}

// The most tracks a MIDI file numbers.
constexpr int MOST_TRACKS = 65535;

TEST(ImportLimits, PlanningPartsLooksAtEachPartOnce) {
  // Tracks that set up channels and hold no note: each part looks for a
  // partner among the parts with note-ons of its channel.
  struct Case {
    const char* what;
    int tracks;
    int channels_a_track;
    bool notes_at_the_end;  // one more track a channel with a note, the partners
  };
  const Case cases[] = {
      {"4096 tracks of 16 program changes, no partner", 4096, 16, false},
      {"65535 tracks of 16 program changes, no partner", MOST_TRACKS, 16, false},
      {"65519 one-program tracks join 16 partners at the end", MOST_TRACKS - 16, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MidiFileBuilder file;
    for (int t = 0; t < c.tracks; ++t) {
      MidiTrackBuilder track;
      for (int k = 0; k < c.channels_a_track; ++k) track.program(0, (t + k) % 16, 1);
      file.track(track.end(0));
    }
    if (c.notes_at_the_end) {
      for (int channel = 0; channel < 16; ++channel) {
        file.track(MidiTrackBuilder().note(0, 96, channel, 60, 100).end(96));
      }
    }
    const ImportResult result = run(file.bytes());
    const std::uint64_t parts =
        static_cast<std::uint64_t>(c.tracks) * static_cast<std::uint64_t>(c.channels_a_track) +
        (c.notes_at_the_end ? 16 : 0);
    EXPECT_LE(result.work.partner_candidates, 2 * parts);
    EXPECT_GE(result.work.partner_candidates, parts);
    if (c.notes_at_the_end) {
      // 16 parts: every program after the first of its part is an event.
      ASSERT_EQ(result.fault, ImportFault::none);
      ASSERT_EQ(result.songs.size(), 1u);
      for (std::size_t s = 0; s < 16; ++s) {
        SCOPED_TRACE(s);
        const std::size_t programs = (static_cast<std::size_t>(c.tracks) - s + 15) / 16;
        EXPECT_EQ(result.songs[0].song.streams[s].size(), (1 + programs - 1 + 1 + 1) * EVENT_SIZE);
      }
      EXPECT_EQ(cli::import_counts_text(result.songs[0].counts), "");
    } else {
      // 16 parts by channel of a program change a track: more events than a
      // song file holds from 16384 tracks on.
      EXPECT_EQ(result.fault, c.tracks > 16384 ? ImportFault::too_many_events : ImportFault::none);
    }
  }
}

TEST(ImportLimits, TheEndOfATrackLooksAtItsOwnNotes) {
  // 65535 tracks of one note-on each on one channel, 128 keys, 256 ticks of
  // bar 0: every note is kept when the tracks end at tick 300. Two notes of
  // a key start at each tick (merged: one note), and cut short the notes of
  // their key before them; the last of each key ends at the end.
  MidiFileBuilder file;
  for (int t = 0; t < MOST_TRACKS; ++t) {
    MidiTrackBuilder track;
    file.track(track.note_on(static_cast<std::uint64_t>(t / 256), 0, t % 128, 100).end(300));
  }
  const ImportResult result = run(file.bytes());
  ASSERT_EQ(result.fault, ImportFault::none);
  ASSERT_EQ(result.songs.size(), 1u);
  EXPECT_LE(result.work.notes_at_track_ends, std::uint64_t{MOST_TRACKS});
  EXPECT_LE(result.work.merged_notes_at_frees, std::uint64_t{MOST_TRACKS});
  EXPECT_EQ(cli::import_counts_text(result.songs[0].counts),
            "65534 parts joined by channel, 32640 notes cut short by a later note of the same key, "
            "32767 doubled notes merged");
  // 128 notes a tick, of one tick each but the last of each key.
  const auto& part = result.songs[0].song.streams[0];
  ASSERT_EQ(part.size(), (1 + 256 * 128 + 1) * EVENT_SIZE);
  EXPECT_EQ(hex(std::vector<std::uint8_t>(part.begin(), part.begin() + 12)),
            hex({bar(0), note(0, 100, 1, 0), note(0, 100, 1, 1)}));
  EXPECT_EQ(hex(std::vector<std::uint8_t>(part.end() - 12, part.end())),
            hex({note(255, 100, 45, 126), note(255, 100, 45, 127), end()}));
}

}  // namespace
}  // namespace sngdump::import_test
