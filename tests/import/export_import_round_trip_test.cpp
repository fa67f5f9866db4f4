// The way there and back: every song of the bundled examples and of the seed
// corpus whose events lie within their bars and whose streams keep one bar
// grid is exported as a MIDI file, imported into a song file, and exported
// again; the second MIDI file has the same channel messages (those at tick 0
// before a track's first note in any order), notes, track names, time
// signatures, tempos and track ends as the first, markers aside, and notes
// that the song file stores one tick shorter end one tick earlier.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "program_test.h"
#include "reference_player.h"
#include "run_program.h"
#include "song_builder.h"
#include <sngdump/export/midi_export.h>
#include <sngdump/import/midi_import.h>
#include <sngdump/io/output_sink.h>
#include <sngdump/midi/midi_reader.h>
#include <sngdump/midi/midi_writer.h>
#include <sngdump/songfile/song_image.h>
#include <sngdump/songfile/song_writer.h>
#include <sngdump/songtime/song_time.h>

namespace sngdump {
namespace {

using support::Bytes;
using support::time_stream;
using support::TimedEvent;
using support::TimedStream;

// The name the imported MIDI file goes by: a blank song name comes back as it.
constexpr const char* MIDI_NAME = "round.mid";
constexpr const char* MIDI_STEM = "round";

Bytes exported(const SongImage& image, int k) {
  std::string text;
  {
    OutputSink out(text);
    PatternBank bank(image);
    write_song_midi(image, bank, k, out);
  }
  return Bytes(text.begin(), text.end());
}

// True when every event of every used slot of song k lies within its bar and
// every slot's bars have the meters of slot 16's (or of the lowest used
// slot's when slot 16 opens no bar), the last meter going on past its end.
bool within_bars_on_one_grid(const SongImage& image, int k) {
  std::vector<TimedStream> streams;  // by slot
  const TimedStream* reference = nullptr;
  for (int t = TRACK_SLOTS_PER_SONG - 1; t >= 0; --t) {
    const StreamSlot s = song_track_slot(k, t);
    if (!image.slot_is_used(s)) continue;
    streams.push_back(time_stream(image.stream(s)));
  }
  // Slot 16 first, then the others from the highest down: the reference is
  // slot 16's grid when it opens a bar, else the lowest slot's that does.
  for (std::size_t i = 0; i < streams.size(); ++i) {
    if (!streams[i].grid.opened_any()) continue;
    if (streams[i].stream.slot == song_track_slot(k, TRACK_SLOTS_PER_SONG - 1)) {
      reference = &streams[i];
      break;
    }
    reference = &streams[i];
  }
  for (const TimedStream& stream : streams) {
    for (const TimedEvent& e : stream.events) {
      if (e.kind == PlayedKind::bar) continue;
      const Ticks position = e.time - stream.grid.bar(e.bar).start;
      if (position >= stream.grid.bar(e.bar).length) return false;
    }
    if (reference == nullptr) continue;
    const std::vector<Bar>& ours = stream.grid.bars();
    const std::vector<Bar>& theirs = reference->grid.bars();
    for (std::size_t b = 0; b < ours.size(); ++b) {
      if (!(ours[b].meter == theirs[std::min(b, theirs.size() - 1)].meter)) return false;
    }
  }
  return true;
}

// One MIDI file as this test compares it.
struct MidiView {
  struct Track {
    std::string name;
    std::multiset<std::vector<std::uint64_t>> opening;  // channel messages at 0 before a note
    std::vector<std::vector<std::uint64_t>> messages;   // the other channel messages, notes aside
    std::multiset<std::tuple<int, int, std::uint64_t, std::uint64_t, int>> notes;
    std::vector<std::vector<std::uint64_t>> meters, tempos;
    std::uint64_t end = 0;
  };
  std::vector<Track> tracks;
};

MidiView view_of(const Bytes& bytes) {
  MidiView view;
  const MidiRead read = MidiFile::read(bytes);
  EXPECT_EQ(read.error.fault, MidiReadFault::none);
  if (read.error.fault != MidiReadFault::none) return view;
  const MidiFile* file = &read.file;
  for (std::size_t i = 0; i < file->tracks().size(); ++i) {
    MidiView::Track track;
    track.end = file->tracks()[i].end_tick;
    std::map<std::pair<int, int>, std::vector<std::pair<std::uint64_t, int>>> sounding;
    bool noted = false;
    MidiTrackCursor cursor = file->cursor(i);
    MidiEvent e;
    while (cursor.next(e)) {
      if (e.is_meta(META_TRACK_NAME) && track.name.empty()) {
        track.name.assign(e.data.begin(), e.data.end());
      } else if (e.is_meta(META_TIME_SIGNATURE)) {
        track.meters.push_back({e.tick, e.data[0], e.data[1]});
      } else if (e.is_meta(META_SET_TEMPO)) {
        track.tempos.push_back(
            {e.tick, std::uint64_t{e.data[0]} << 16 | std::uint64_t{e.data[1]} << 8 | e.data[2]});
      } else if (e.is_channel() && e.type() == MIDI_NOTE_ON && e.data2 > 0) {
        noted = true;
        sounding[{e.channel(), e.data1}].push_back({e.tick, e.data2});
      } else if (e.is_channel() && e.type() == MIDI_NOTE_OFF) {
        auto& starts = sounding[{e.channel(), e.data1}];
        EXPECT_FALSE(starts.empty());
        if (starts.empty()) continue;
        track.notes.insert(
            {e.channel(), e.data1, starts.front().first, e.tick, starts.front().second});
        starts.erase(starts.begin());
      } else if (e.is_channel()) {
        std::vector<std::uint64_t> message = {e.tick, e.status, e.data1, e.data2};
        if (!noted && e.tick == 0) {
          track.opening.insert(message);
        } else {
          track.messages.push_back(message);
        }
      }
    }
    view.tracks.push_back(track);
  }
  return view;
}

// Bar starts of a MIDI file's conductor: its time signatures from bar to bar.
class ConductorBars {
 public:
  explicit ConductorBars(const MidiView::Track& conductor) : meters_(conductor.meters) {}

  // The start and end of the bar that holds t (t itself when it is a start).
  std::pair<std::uint64_t, std::uint64_t> bar_of(std::uint64_t t) const {
    std::uint64_t start = 0;
    for (;;) {
      std::uint64_t length = 384;
      for (const auto& m : meters_) {
        if (m[0] <= start) length = m[1] * 384 / (std::uint64_t{1} << m[2]);
      }
      if (t < start + length) return {start, start + length};
      start += length;
    }
  }

 private:
  std::vector<std::vector<std::uint64_t>> meters_;
};

// The end a note of the first export has once stored: a last link of 254
// or 510 ticks that ends before its bar does is one tick shorter, one above
// 511 ticks 511 long.
std::uint64_t stored_end(const ConductorBars& bars, std::uint64_t start, std::uint64_t end) {
  auto [bar_start, bar_end] = bars.bar_of(start);
  while (end > bar_end) std::tie(bar_start, bar_end) = bars.bar_of(bar_end);
  const std::uint64_t from = std::max(start, bar_start);
  const std::uint64_t length = end - from;
  if (end == bar_end) return end;
  if (length == 254 || length == 510) return end - 1;
  return from + std::min<std::uint64_t>(length, 511);
}

// A song's name is stored padded with blanks.
std::string unpadded(std::string name) {
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

void expect_same_music(const MidiView& first, const MidiView& second) {
  ASSERT_EQ(first.tracks.size(), second.tracks.size());
  const ConductorBars bars(first.tracks[0]);
  for (std::size_t i = 0; i < first.tracks.size(); ++i) {
    SCOPED_TRACE("track " + std::to_string(i));
    const MidiView::Track& a = first.tracks[i];
    const MidiView::Track& b = second.tracks[i];
    const std::string a_name = unpadded(a.name);
    EXPECT_EQ(unpadded(b.name), i == 0 && a_name.empty() ? std::string(MIDI_STEM) : a_name);
    EXPECT_EQ(b.opening, a.opening);
    EXPECT_EQ(b.messages, a.messages);
    auto notes = a.notes;
    notes.clear();
    for (const auto& [channel, key, start, end, velocity] : a.notes) {
      notes.insert({channel, key, start, stored_end(bars, start, end), velocity});
    }
    EXPECT_EQ(b.notes, notes);
    EXPECT_EQ(b.meters, a.meters);
    EXPECT_EQ(b.tempos, a.tempos);
    EXPECT_EQ(b.end, a.end);
  }
}

// The song files of the round trip: the bundled examples, the seed corpus
// of the listing as make_corpus writes it, and a song whose export holds a
// note that the song file stores a tick shorter: a tied note ended 254 ticks
// in by the next note of its key.
std::map<std::string, Bytes> song_files() {
  using namespace support::build;
  std::map<std::string, Bytes> files = support::example_files();
  files["shortened"] =
      support::SongBuilder()
          .streams({{song_track_slot(0, 0), stream({bar(1, METER_4_4), note(0, 60, 100, TIE_LONG),
                                                    note(254, 60, 100, 48)})},
                    {song_track_slot(0, 16), stream({bar(1, METER_4_4), tempo(100)})}})
          .bytes();
  support::TempDir dir;
  const auto made = support::run_program(SNGDUMP_MAKE_CORPUS, {dir.path("corpus")});
  EXPECT_EQ(made.status, 0) << made.err;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path("corpus/listing"))) {
    const std::string text = support::read_text(entry.path().string());
    files["corpus/" + entry.path().filename().string()] = Bytes(text.begin(), text.end());
  }
  return files;
}

TEST(ExportImportRoundTrip, SongsComeBackAsTheSameMusic) {
  int songs = 0;
  for (const auto& [name, bytes] : song_files()) {
    // A file whose front part does not read has no song to export.
    const std::optional<SongImage> read = support::read_image(bytes);
    if (!read) continue;
    const SongImage& image = *read;
    for (int k = 0; k < SONG_COUNT; ++k) {
      if (song_is_empty(image.table(), k) || !within_bars_on_one_grid(image, k)) {
        continue;
      }
      const std::string where = name + " song " + std::to_string(k);
      SCOPED_TRACE(where);
      const Bytes first = exported(image, k);
      ImportOptions options;
      options.file_name = MIDI_NAME;
      const ImportResult imported = import_midi(first, options);
      if (imported.fault == ImportFault::too_many_bars) {
        continue;
      }
      ASSERT_EQ(imported.fault, ImportFault::none);
      ASSERT_EQ(imported.songs.size(), 1u);
      const std::vector<NumberedSong> numbered = {{k, &imported.songs[0].song}};
      const WrittenSongFile written = write_song_file(numbered);
      // Pattern bars played out into every bar may hold more than a song file.
      if (written.fault == SongWriteFault::too_many_paragraphs) continue;
      ASSERT_EQ(written.fault, SongWriteFault::none);
      const Bytes second = exported(support::read_image(written.bytes).value(), k);
      expect_same_music(view_of(first), view_of(second));
      ++songs;
    }
  }
  // The examples alone hold more songs than this.
  EXPECT_GE(songs, 5);
}

}  // namespace
}  // namespace sngdump
