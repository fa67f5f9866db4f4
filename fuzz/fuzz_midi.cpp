// Fuzz target of the MIDI export: the input bytes are a song file (or make a
// spread one, see song_file_of).
//
// When the file reads as a song file image, every song that is not empty and
// every used pattern is written as a Standard MIDI File, and each file is read
// back by a strict reader written here: one header chunk (format 1, division
// 96, as many track chunks as it says and nothing after them), track chunks
// whose length covers their events exactly, delta times as shortest
// variable-length quantities of at most four bytes, a status byte on every
// event (no running status is written), only channel messages and the meta
// events the export writes, one end of track as each track's last event, and
// every note-on ended by a note-off of its key later in its track, with no
// note-on of a key that still sounds. The tracks are those of the song's used
// slots in slot order with their names and setups, and each track's notes
// are the notes that the song-time layer plays for its stream.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "export/midi_export.h"
#include "fuzz_check.h"
#include "io/output_sink.h"
#include "listing_input.h"
#include "songfile/layout.h"
#include "songfile/song_directory.h"
#include "songfile/song_file.h"
#include "songtime/song_image.h"
#include "songtime/song_time.h"

namespace sngdump::fuzz {
namespace {

// A note as it sounds: where it starts and ends, its key and velocity.
using Note = std::tuple<std::uint64_t, std::uint64_t, int, int>;

// One event of a track chunk as the reader found it.
struct MidiEvent {
  std::uint64_t tick = 0;   // absolute
  std::uint8_t status = 0;  // 0x80..0xEF, or 0xFF for a meta event
  std::uint8_t meta_type = 0;
  std::string_view data;  // the data bytes of a channel message, or the meta event's data

  bool is_meta(std::uint8_t type) const { return status == 0xFF && meta_type == type; }
  std::uint8_t byte(std::size_t i) const { return static_cast<std::uint8_t>(data[i]); }
};

struct MidiTrack {
  std::vector<MidiEvent> events;  // the end of track last
  std::vector<Note> notes;        // in the order their note-offs come
  int channel = -1;               // of its channel messages; -1 when it has none
};

// Reads bytes strictly from a position, failing the run on anything outside
// what the export writes.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  bool at_end() const { return at_ == bytes_.size(); }
  std::size_t left() const { return bytes_.size() - at_; }

  std::uint8_t byte() {
    FUZZ_CHECK(at_ < bytes_.size());
    return static_cast<std::uint8_t>(bytes_[at_++]);
  }

  std::uint32_t be(int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | byte();
    return value;
  }

  std::string_view take(std::size_t n) {
    FUZZ_CHECK(n <= left());
    const std::string_view taken = bytes_.substr(at_, n);
    at_ += n;
    return taken;
  }

  // A variable-length quantity: at most four bytes, the shortest form (no
  // leading group of zero bits).
  std::uint32_t vlq() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const std::uint8_t b = byte();
      if (i == 0) FUZZ_CHECK(b != 0x80);
      value = value << 7 | (b & 0x7Fu);
      if ((b & 0x80) == 0) return value;
    }
    check_failed("a variable-length quantity of at most four bytes", __FILE__, __LINE__, {});
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// Data bytes of a channel message of this status.
std::size_t data_bytes(std::uint8_t status) {
  const int kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// Reads one track chunk's data, checking every event and pairing its notes.
MidiTrack read_track(std::string_view data) {
  MidiTrack track;
  Reader in(data);
  std::uint64_t tick = 0;
  // The start and velocity of the sounding note of each key, or none.
  std::array<std::uint64_t, 128> sounding_from{};
  std::array<int, 128> sounding_velocity{};
  std::array<bool, 128> sounding{};
  bool ended = false;
  while (!in.at_end()) {
    FUZZ_CHECK(!ended);  // nothing after the end of track
    tick += in.vlq();
    FUZZ_CHECK(tick <= UINT32_MAX);
    MidiEvent event;
    event.tick = tick;
    event.status = in.byte();
    FUZZ_CHECK(event.status >= 0x80);  // a status byte on every event
    if (event.status == 0xFF) {
      event.meta_type = in.byte();
      const std::uint32_t length = in.vlq();
      event.data = in.take(length);
      switch (event.meta_type) {
        case 0x03:  // track name
        case 0x06:  // marker
          break;
        case 0x2F:
          FUZZ_CHECK(length == 0);
          ended = true;
          break;
        case 0x51: {
          FUZZ_CHECK(length == 3);
          const std::uint32_t microseconds =
              static_cast<std::uint32_t>(event.byte(0) << 16 | event.byte(1) << 8 | event.byte(2));
          // Tempos 30..285 beats a minute.
          FUZZ_CHECK(microseconds >= 210526 && microseconds <= 2000000);
          break;
        }
        case 0x58:
          FUZZ_CHECK(length == 4);
          FUZZ_CHECK(event.byte(0) >= 1 && event.byte(0) <= 16);
          FUZZ_CHECK(event.byte(1) >= 2 && event.byte(1) <= 4);
          FUZZ_CHECK(event.byte(2) == 24 && event.byte(3) == 8);
          break;
        default:
          check_failed("a meta event the export writes", __FILE__, __LINE__,
                       "type " + std::to_string(event.meta_type));
      }
    } else {
      FUZZ_CHECK(event.status < 0xF0);  // a channel message, no system message
      event.data = in.take(data_bytes(event.status));
      for (const char c : event.data) FUZZ_CHECK(static_cast<std::uint8_t>(c) < 0x80);
      const int channel = event.status & 0x0F;
      FUZZ_CHECK(track.channel == -1 || track.channel == channel);
      track.channel = channel;
      const int kind = event.status & 0xF0;
      const std::uint8_t key = event.byte(0);
      if (kind == 0x90) {
        // The export writes no note-on of velocity 0: stored 0 plays as 1.
        FUZZ_CHECK(event.byte(1) > 0);
        FUZZ_CHECK(!sounding[key]);
        sounding[key] = true;
        sounding_from[key] = tick;
        sounding_velocity[key] = event.byte(1);
      } else if (kind == 0x80) {
        FUZZ_CHECK(sounding[key]);
        FUZZ_CHECK(event.byte(1) == 64);
        sounding[key] = false;
        track.notes.emplace_back(sounding_from[key], tick, key, sounding_velocity[key]);
      }
    }
    track.events.push_back(event);
  }
  FUZZ_CHECK(ended);
  for (const bool still : sounding) FUZZ_CHECK(!still);
  // The name first, at tick 0.
  FUZZ_CHECK(track.events.front().is_meta(0x03));
  FUZZ_CHECK(track.events.front().tick == 0);
  return track;
}

// Reads a whole file: the header chunk and its tracks.
std::vector<MidiTrack> read_midi_file(const std::string& bytes) {
  Reader in(bytes);
  FUZZ_CHECK(in.take(4) == "MThd");
  FUZZ_CHECK(in.be(4) == 6);
  FUZZ_CHECK(in.be(2) == 1);
  const std::uint32_t count = in.be(2);
  FUZZ_CHECK(in.be(2) == 96);
  std::vector<MidiTrack> tracks;
  while (!in.at_end()) {
    FUZZ_CHECK(in.take(4) == "MTrk");
    const std::uint32_t length = in.be(4);
    tracks.push_back(read_track(in.take(length)));
  }
  FUZZ_CHECK(tracks.size() == count);
  return tracks;
}

std::uint64_t end_tick(const MidiTrack& track) {
  return track.events.back().tick;
}

// The conductor track: meta events only, its name first, a time signature at
// tick 0, and its end at the latest end of the other tracks or after.
void check_conductor(const std::vector<MidiTrack>& tracks, std::string_view name) {
  const MidiTrack& conductor = tracks.front();
  FUZZ_CHECK(conductor.channel == -1);
  FUZZ_CHECK_EQ_TEXT(std::string(conductor.events[0].data), std::string(name));
  FUZZ_CHECK(conductor.events.size() >= 3);
  FUZZ_CHECK(conductor.events[1].is_meta(0x58) && conductor.events[1].tick == 0);
  std::uint64_t latest = 0;
  for (std::size_t i = 1; i < tracks.size(); ++i) latest = std::max(latest, end_tick(tracks[i]));
  const std::uint64_t last_event = conductor.events[conductor.events.size() - 2].tick;
  FUZZ_CHECK(end_tick(conductor) == std::max(latest, last_event));
  for (std::size_t i = 1; i + 1 < conductor.events.size(); ++i) {
    const MidiEvent& e = conductor.events[i];
    FUZZ_CHECK(e.is_meta(0x58) || e.is_meta(0x51) || e.is_meta(0x06));
    if (e.is_meta(0x06)) {
      // "TRACK n PATnn", "(H)" after the number for mark 3.
      FUZZ_CHECK(e.data.starts_with("TRACK "));
      FUZZ_CHECK(e.data.find(" PAT") != std::string_view::npos);
    }
  }
}

// The setup at tick 0 after a song track's name: bank select MSB and LSB,
// program change, volume, then pan when the setup has one.
void check_setup(const MidiTrack& track, int channel) {
  FUZZ_CHECK(track.events.size() >= 6);
  const auto is = [&](std::size_t i, std::uint8_t status, int controller) {
    const MidiEvent& e = track.events[i];
    return e.tick == 0 && e.status == (status | channel) &&
           (controller < 0 || e.byte(0) == controller);
  };
  FUZZ_CHECK(is(1, 0xB0, 0) && track.events[1].byte(1) <= 1);
  FUZZ_CHECK(is(2, 0xB0, 32) && track.events[2].byte(1) <= 1);
  FUZZ_CHECK(is(3, 0xC0, -1));
  FUZZ_CHECK(is(4, 0xB0, 7));
}

// The notes the song-time layer plays for a stream, as the file should hold
// them; the pattern events it plays come off the limit that the tracks of a
// song share.
std::vector<Note> played_notes(const TimedStream& timed, PatternBank* bank,
                               std::int64_t& pattern_events_left) {
  const TrackPlay play = play_track(timed, bank, pattern_events_left);
  pattern_events_left -= play.pattern_events;
  std::vector<Note> notes;
  for (const PlayedEvent& e : play.events) {
    if (e.kind != PlayedKind::note) continue;
    notes.emplace_back(static_cast<std::uint64_t>(e.time), static_cast<std::uint64_t>(e.end),
                       e.event.note_number(), sounding_velocity(e.event));
  }
  return notes;
}

void check_notes(std::vector<Note> got, std::vector<Note> expected) {
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  FUZZ_CHECK(got == expected);
}

// The name the conductor of song k shows: the name field up to a NUL, bytes
// outside printable ASCII as '?'.
std::string song_name(const SongImage& image, int k) {
  std::string name;
  for (const std::uint8_t b : image.directory().songs[static_cast<std::size_t>(k)].name_field()) {
    if (b == 0) break;
    name += b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : '?';
  }
  return name;
}

void check_song(const SongImage& image, PatternBank& bank, int k) {
  std::string bytes;
  {
    OutputSink sink(bytes);
    write_song_midi(image, bank, k, sink);
  }
  const std::vector<MidiTrack> tracks = read_midi_file(bytes);
  check_conductor(tracks, song_name(image, k));
  std::size_t next = 1;
  std::int64_t pattern_events_left = DEFAULT_PATTERN_EVENT_LIMIT;
  for (int t = 0; t < SETUPS_PER_SONG; ++t) {
    const StreamSlot s = song_track_slot(k, t);
    if (!image.slot_is_used(s)) continue;
    FUZZ_CHECK(next < tracks.size());
    const MidiTrack& track = tracks[next++];
    FUZZ_CHECK_EQ_TEXT(std::string(track.events[0].data), "TRACK " + std::to_string(t + 1));
    const int channel =
        image.directory().songs[static_cast<std::size_t>(k)].setup(t).channel() & 0x0F;
    FUZZ_CHECK(track.channel == channel);
    check_setup(track, channel);
    for (std::size_t i = 1; i + 1 < track.events.size(); ++i) {
      FUZZ_CHECK(track.events[i].status != 0xFF);  // no meta event between name and end
    }
    check_notes(track.notes,
                played_notes(time_stream(image.stream(s)), &bank, pattern_events_left));
  }
  FUZZ_CHECK(next == tracks.size());
}

void check_pattern(const SongImage& image, int p) {
  std::string bytes;
  {
    OutputSink sink(bytes);
    write_pattern_midi(image, p, DEFAULT_PATTERN_CHANNEL, sink);
  }
  const std::vector<MidiTrack> tracks = read_midi_file(bytes);
  FUZZ_CHECK(tracks.size() == 2);
  const std::string name = "PATTERN " + std::to_string(p);
  check_conductor(tracks, name);
  // A pattern on its own sets a tempo at tick 0 when it has none of its own.
  bool tempo = false;
  for (const MidiEvent& e : tracks[0].events) tempo = tempo || e.is_meta(0x51);
  FUZZ_CHECK(tempo);
  const MidiTrack& track = tracks[1];
  FUZZ_CHECK_EQ_TEXT(std::string(track.events[0].data), name);
  FUZZ_CHECK(track.channel == -1 || track.channel == DEFAULT_PATTERN_CHANNEL - 1);
  for (std::size_t i = 1; i + 1 < track.events.size(); ++i)
    FUZZ_CHECK(track.events[i].status != 0xFF);
  std::int64_t limit = DEFAULT_PATTERN_EVENT_LIMIT;  // a pattern on its own calls none
  check_notes(track.notes,
              played_notes(time_stream(image.stream(FIRST_PATTERN_SLOT + p)), nullptr, limit));
}

void check_export(const std::vector<std::uint8_t>& bytes) {
  auto file = SongFile::from_bytes(bytes);
  SongImage image;
  if (SongImage::read(*file, image) != ImageOutcome::read) return;
  PatternBank bank(image);
  for (int k = 0; k < SONG_COUNT; ++k) {
    if (!song_is_empty(image.table(), k)) check_song(image, bank, k);
  }
  for (int p = 0; p < PATTERN_COUNT; ++p) {
    if (image.slot_is_used(FIRST_PATTERN_SLOT + p)) check_pattern(image, p);
  }
}

}  // namespace
}  // namespace sngdump::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sngdump::fuzz::check_export(sngdump::fuzz::song_file_of(data, size));
  return 0;
}
