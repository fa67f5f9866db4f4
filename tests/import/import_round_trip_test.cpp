// The way back: a song that sng2midi exported comes back as the same music,
// and its export is the same MIDI file again.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <sngdump/export/midi_export.h>
#include <sngdump/midi/midi_reader.h>

#include "import_test.h"
#include "song_builder.h"

namespace sngdump::import_test {
namespace {

using support::Bytes;
using support::SongBuilder;

MidiFileBytes song_midi(const Bytes& song_file, int k) {
  const std::unique_ptr<SongFile> file = SongFile::from_bytes(song_file);
  SongImage image;
  EXPECT_EQ(SongImage::read(*file, image), ImageOutcome::read);
  PatternBank bank(image);
  std::string text;
  {
    OutputSink out(text);
    write_song_midi(image, bank, k, out);
  }
  return MidiFileBytes(text.begin(), text.end());
}

// A song file holding one imported song as song 0.
Bytes song_file_of(const ImportedSong& made) {
  SongBuilder builder;
  for (std::size_t i = 0; i < SONG_RECORD_SIZE; ++i) {
    builder.byte(SONG_RECORDS_POSITION + i, made.song.record[i]);
  }
  std::map<StreamSlot, Bytes> streams;
  for (int s = 0; s < TRACK_SLOTS_PER_SONG; ++s) {
    const auto& events = made.song.streams[static_cast<std::size_t>(s)];
    if (!events.empty()) streams[song_track_slot(0, s)] = events;
  }
  builder.streams(streams);
  return builder.bytes();
}

// Each track of a MIDI file as its events sorted by tick, in hex, with the
// bank selects and program changes apart (their MIDI form is the export's
// own business) and markers left out.
struct TrackEvents {
  std::vector<std::string> events;
  std::vector<std::string> programs;
  std::uint64_t end = 0;
};

std::vector<TrackEvents> tracks_of(const MidiFileBytes& bytes) {
  std::vector<TrackEvents> tracks;
  const auto read = MidiFile::read(bytes);
  const MidiFile& file = std::get<MidiFile>(read);
  for (std::size_t t = 0; t < file.tracks().size(); ++t) {
    TrackEvents track;
    track.end = file.tracks()[t].end_tick;
    MidiTrackCursor cursor = file.cursor(t);
    MidiEvent e;
    while (cursor.next(e)) {
      if (e.is_meta(0x06) || e.is_meta(0x2F)) continue;
      std::span<const std::uint8_t> data = e.data;
      if (e.is_meta(0x03)) {
        // A track name without the blanks that pad a song's name.
        while (!data.empty() && data.back() == ' ') data = data.first(data.size() - 1);
      }
      std::string text = std::to_string(e.tick);
      text.append(": ").append(hex(std::vector<std::uint8_t>{e.status, e.data1, e.data2}));
      text.append(" ").append(hex(std::vector<std::uint8_t>(data.begin(), data.end())));
      const bool program =
          e.type() == 0xC0 || (e.type() == 0xB0 && (e.data1 == 0 || e.data1 == 32));
      (program && e.is_channel() ? track.programs : track.events).push_back(text);
    }
    std::sort(track.events.begin(), track.events.end());
    tracks.push_back(track);
  }
  return tracks;
}

TEST(ImportRoundTrip, TheDemoSongsComeBackAsTheSameMidi) {
  const Bytes demo = support::demo_song_file();
  for (const int k : {0, 2, 5}) {
    SCOPED_TRACE(k);
    const MidiFileBytes exported = song_midi(demo, k);
    const ImportedSong made = song(exported);
    const MidiFileBytes again = song_midi(song_file_of(made), 0);
    const std::vector<TrackEvents> before = tracks_of(exported);
    const std::vector<TrackEvents> after = tracks_of(again);
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t t = 0; t < before.size(); ++t) {
      SCOPED_TRACE(t);
      EXPECT_EQ(before[t].events, after[t].events);
      EXPECT_EQ(before[t].programs.size(), after[t].programs.size());
      EXPECT_EQ(before[t].end, after[t].end);
    }
  }
}

}  // namespace
}  // namespace sngdump::import_test
