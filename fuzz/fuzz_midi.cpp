// Fuzz target of the MIDI export: the input bytes are a song file, taken as
// they are (the listing's spread form of an input only matters to the
// listing, whose 64 KiB blocks the export does not have).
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
// note-on of a key that still sounds; every program change after its bank
// select MSB and LSB (0) at its tick, naming a program 0..263. The tracks are
// those of the song's used slots in slot order with their names and setups
// (the program the number of the name the listing gives the setup), and each
// track's notes are the notes that the song-time layer plays for its stream.
//
// Replayed, a run exports every song and pattern. Under libFuzzer it exports
// one song that is not empty and one used pattern, chosen by a digest of the
// whole input, and checks them as above: any change of the input picks
// again, so the inputs made from a kept one have all of its songs and
// patterns checked in turn, each run taking a tenth to a hundredth of the
// time that exporting all of them takes. A finding replays with all of them
// checked, the one picked among them.
//
// The reader checks each event as it comes and keeps nothing of it: a track's
// notes are compared with the played ones as multisets through a digest (the
// count and two sums of a 64-bit mix of each note, in any order), and only
// when the digests differ are both lists made, to show the first difference.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "fuzz_check.h"
#include "input_digest.h"
#include "reference_player.h"
#include <sngdump/export/midi_export.h>
#include <sngdump/format/setup_format.h>
#include <sngdump/io/output_sink.h>
#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/song_directory.h>
#include <sngdump/songfile/song_file.h>
#include <sngdump/songfile/song_image.h>
#include <sngdump/songtime/song_time.h>

namespace sngdump::fuzz {

namespace {

using support::play_track;
using support::time_stream;
using support::TimedStream;
using support::TrackPlay;

// A note as it sounds: where it starts and ends, its key and velocity.
using Note = std::tuple<std::uint64_t, std::uint64_t, int, int>;

std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9u;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBu;
  x ^= x >> 31;
  return x;
}

// A multiset of notes, the same whatever order the notes are added in.
struct NoteDigest {
  std::uint64_t count = 0;
  std::uint64_t sum = 0;
  std::uint64_t other_sum = 0;

  void add(std::uint64_t start, std::uint64_t end, int key, int velocity) {
    // Ticks fit in 32 bits, keys and velocities in 7.
    const std::uint64_t low =
        start << 14 | static_cast<std::uint64_t>(key) << 7 | static_cast<std::uint64_t>(velocity);
    ++count;
    sum += mix(low ^ mix(end));
    other_sum += mix(end * 0x9E3779B97F4A7C15u + mix(low + 0x632BE59BD9B4E019u));
  }

  bool operator==(const NoteDigest&) const = default;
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
    check_failed("a variable-length quantity of at most four bytes", __FILE__, __LINE__);
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// Failed checks of the track reader, out of line like check_failed().
[[noreturn, gnu::noinline, gnu::cold]] void failed_at_event(const char* condition, int line,
                                                            int type, std::size_t index) {
  check_failed(condition, __FILE__, line,
               "meta event type " + std::to_string(type) + " at event " + std::to_string(index));
}

[[noreturn, gnu::noinline, gnu::cold]] void failed_name(std::string_view got,
                                                        std::string_view expected) {
  FUZZ_CHECK_EQ_TEXT(got, expected);
  std::abort();
}

// Data bytes of a channel message of this status.
std::size_t data_bytes(std::uint8_t status) {
  const int kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// What a track holds besides the rules that every track follows.
enum class TrackKind {
  // Meta events only: its name, a time signature at tick 0, then time
  // signatures, tempos and markers.
  conductor,
  // Its name, then the setup at tick 0 (bank select MSB and LSB, program
  // change, volume, then pan when the setup has one), and channel messages
  // of its channel only.
  song_track,
  // Its name, then channel messages of its channel only, if any.
  pattern_track,
};

struct TrackRules {
  TrackKind kind = TrackKind::conductor;
  std::string_view name;
  int channel = -1;  // the channel of the messages of a song or pattern track
  int program = -1;  // of a song track's setup: the number of its name in the listing
};

// The number of a program name as the listing writes it: A, B, C and D at
// 0, 64, 128 and 192 plus 8 * (first digit - 1) + second digit - 1; Dr1..Dr8
// at 256..263.
int number_of_program_name(std::string_view name) {
  if (name.size() == 3 && name[0] == 'D' && name[1] == 'r') return 256 + (name[2] - '1');
  FUZZ_CHECK(name.size() == 3 && name[0] >= 'A' && name[0] <= 'D');
  FUZZ_CHECK(name[1] >= '1' && name[1] <= '8' && name[2] >= '1' && name[2] <= '8');
  return 64 * (name[0] - 'A') + 8 * (name[1] - '1') + (name[2] - '1');
}

// What the reader keeps of a track.
struct TrackSummary {
  std::uint64_t end = 0;         // the tick of its end of track
  std::uint64_t last_event = 0;  // the tick of the event before it
  int channel = -1;              // of its channel messages; -1 when it has none
  bool tempo = false;            // it sets a tempo
  NoteDigest notes;
};

// The setup event at index i of a song track: a control change of the given
// controller, or a program change when controller is -1, at tick 0.
void check_setup_event(std::size_t i, std::uint64_t tick, std::uint8_t status,
                       std::string_view data, int channel) {
  const auto is = [&](std::uint8_t kind, int controller) {
    return tick == 0 && status == (kind | channel) &&
           (controller < 0 || static_cast<std::uint8_t>(data[0]) == controller);
  };
  switch (i) {
    case 1:
      FUZZ_CHECK(is(0xB0, 0));
      break;
    case 2:
      FUZZ_CHECK(is(0xB0, 32));
      break;
    case 3:
      FUZZ_CHECK(is(0xC0, -1));
      break;
    case 4:
      FUZZ_CHECK(is(0xB0, 7));
      break;
    default:
      break;
  }
}

// Reads one track chunk's data, checking every event as it comes and pairing
// its notes; the paired notes also go to collected when it is given.
TrackSummary read_track(std::string_view data, const TrackRules& rules,
                        std::vector<Note>* collected = nullptr) {
  TrackSummary track;
  Reader in(data);
  std::uint64_t tick = 0;
  // The two channel messages before the current one and their ticks: a
  // program change comes after its bank select MSB and LSB.
  std::array<std::uint32_t, 2> before{};
  std::array<std::uint64_t, 2> before_tick{};
  // The start and velocity of the sounding note of each key, or none.
  std::array<std::uint64_t, 128> sounding_from{};
  std::array<int, 128> sounding_velocity{};
  std::array<bool, 128> sounding{};
  int still_sounding = 0;
  bool ended = false;
  for (std::size_t index = 0; !in.at_end(); ++index) {
    FUZZ_CHECK(!ended);  // nothing after the end of track
    track.last_event = tick;
    tick += in.vlq();
    FUZZ_CHECK(tick <= UINT32_MAX);
    const std::uint8_t status = in.byte();
    FUZZ_CHECK(status >= 0x80);  // a status byte on every event
    if (status == 0xFF) {
      const std::uint8_t type = in.byte();
      const std::uint32_t length = in.vlq();
      const std::string_view meta = in.take(length);
      const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(meta[i]); };
      switch (type) {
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
              static_cast<std::uint32_t>(at(0) << 16 | at(1) << 8 | at(2));
          // Tempos 30..285 beats a minute.
          FUZZ_CHECK(microseconds >= 210526 && microseconds <= 2000000);
          track.tempo = true;
          break;
        }
        case 0x58:
          FUZZ_CHECK(length == 4);
          FUZZ_CHECK(at(0) >= 1 && at(0) <= 16);
          FUZZ_CHECK(at(1) >= 2 && at(1) <= 4);
          FUZZ_CHECK(at(2) == 24 && at(3) == 8);
          break;
        default:
          failed_at_event("a meta event the export writes", __LINE__, type, index);
      }
      if (index == 0) {
        // The name first, at tick 0.
        FUZZ_CHECK(type == 0x03 && tick == 0);
        if (meta != rules.name) failed_name(meta, rules.name);
      } else if (type != 0x2F) {
        if (rules.kind != TrackKind::conductor) {
          failed_at_event("no meta event between a track's name and its end", __LINE__, type,
                          index);
        }
        if (index == 1) FUZZ_CHECK(type == 0x58 && tick == 0);
        FUZZ_CHECK(type == 0x58 || type == 0x51 || type == 0x06);
        if (type == 0x06) {
          // "TRACK n PATnn", "(H)" after the number for mark 3.
          FUZZ_CHECK(meta.starts_with("TRACK "));
          FUZZ_CHECK(meta.find(" PAT") != std::string_view::npos);
        }
      } else {
        // The conductor has its time signature, a song track its setup.
        FUZZ_CHECK(rules.kind != TrackKind::conductor || index >= 2);
        FUZZ_CHECK(rules.kind != TrackKind::song_track || index >= 5);
      }
      continue;
    }
    FUZZ_CHECK(index > 0);  // the name comes first
    FUZZ_CHECK(rules.kind != TrackKind::conductor);
    FUZZ_CHECK(status < 0xF0);  // a channel message, no system message
    const std::string_view bytes = in.take(data_bytes(status));
    for (const char c : bytes) FUZZ_CHECK(static_cast<std::uint8_t>(c) < 0x80);
    const int channel = status & 0x0F;
    FUZZ_CHECK(track.channel == -1 || track.channel == channel);
    track.channel = channel;
    FUZZ_CHECK(channel == rules.channel);
    if (rules.kind == TrackKind::song_track && index <= 4) {
      check_setup_event(index, tick, status, bytes, channel);
    }
    const int kind = status & 0xF0;
    const auto key = static_cast<std::uint8_t>(bytes[0]);
    if (kind == 0xC0) {
      // Bank select MSB n div 128 and LSB 0 at the same tick, then program
      // change n mod 128, n the number of a program's name, 0..263.
      const std::uint32_t msb = before[0];
      const std::uint32_t lsb = before[1];
      FUZZ_CHECK((msb & ~0x7Fu) == 0xB00000u);  // controller 0
      FUZZ_CHECK(lsb == 0xB02000u);             // controller 32, value 0
      FUZZ_CHECK(before_tick[0] == tick && before_tick[1] == tick);
      const int program = static_cast<int>(msb & 0x7Fu) * 128 + key;
      FUZZ_CHECK(program < 264);
      if (rules.kind == TrackKind::song_track && index == 3) FUZZ_CHECK(program == rules.program);
    }
    before[0] = before[1];
    before_tick[0] = before_tick[1];
    before[1] = static_cast<std::uint32_t>(kind) << 16 | static_cast<std::uint32_t>(key) << 8 |
                (bytes.size() > 1 ? static_cast<std::uint8_t>(bytes[1]) : 0u);
    before_tick[1] = tick;
    if (kind == 0x90) {
      const auto velocity = static_cast<std::uint8_t>(bytes[1]);
      // The export writes no note-on of velocity 0: stored 0 plays as 1.
      FUZZ_CHECK(velocity > 0);
      FUZZ_CHECK(!sounding[key]);
      sounding[key] = true;
      ++still_sounding;
      sounding_from[key] = tick;
      sounding_velocity[key] = velocity;
    } else if (kind == 0x80) {
      FUZZ_CHECK(sounding[key]);
      FUZZ_CHECK(static_cast<std::uint8_t>(bytes[1]) == 64);
      sounding[key] = false;
      --still_sounding;
      track.notes.add(sounding_from[key], tick, key, sounding_velocity[key]);
      if (collected != nullptr) {
        collected->emplace_back(sounding_from[key], tick, key, sounding_velocity[key]);
      }
    }
  }
  FUZZ_CHECK(ended);
  FUZZ_CHECK(still_sounding == 0);
  track.end = tick;
  return track;
}

// The track chunks of a file after its header chunk, one at a time.
class MidiFile {
 public:
  explicit MidiFile(std::string_view bytes) : in_(bytes) {
    FUZZ_CHECK(in_.take(4) == "MThd");
    FUZZ_CHECK(in_.be(4) == 6);
    FUZZ_CHECK(in_.be(2) == 1);
    count_ = in_.be(2);
    FUZZ_CHECK(in_.be(2) == 96);
  }

  // The data of the next track chunk, which must be there.
  std::string_view next_track() {
    FUZZ_CHECK(!in_.at_end());
    FUZZ_CHECK(in_.take(4) == "MTrk");
    const std::uint32_t length = in_.be(4);
    ++read_;
    return in_.take(length);
  }

  // No track chunk follows, and the header said as many as there were.
  void finish() {
    FUZZ_CHECK(in_.at_end());
    FUZZ_CHECK(read_ == count_);
  }

 private:
  Reader in_;
  std::uint32_t count_ = 0;
  std::uint32_t read_ = 0;
};

// The conductor ends at the latest end of the other tracks, or at its last
// event when that is later.
void check_conductor_end(const TrackSummary& conductor, std::uint64_t latest) {
  FUZZ_CHECK(conductor.end == std::max(latest, conductor.last_event));
}

// The notes the song-time layer plays for a stream; the pattern events it
// plays come off the limit that the tracks of a song share.
NoteDigest played_notes(const TimedStream& timed, PatternBank* bank,
                        std::int64_t& pattern_events_left, std::vector<Note>* collected = nullptr) {
  const TrackPlay play = play_track(timed, bank, pattern_events_left);
  pattern_events_left -= play.pattern_events;
  NoteDigest notes;
  for (const PlayedEvent& e : play.events) {
    if (e.kind != PlayedKind::note) continue;
    const auto start = static_cast<std::uint64_t>(e.time);
    const auto end = static_cast<std::uint64_t>(e.end);
    const int key = e.event.note_number();
    const int velocity = sounding_velocity(e.event);
    notes.add(start, end, key, velocity);
    if (collected != nullptr) collected->emplace_back(start, end, key, velocity);
  }
  return notes;
}

std::string describe(const Note& note) {
  const auto& [start, end, key, velocity] = note;
  return "key " + std::to_string(key) + " velocity " + std::to_string(velocity) + " from " +
         std::to_string(start) + " to " + std::to_string(end);
}

// Fails the run on two lists of notes that are not the same multiset, saying
// where their sorted forms first differ.
void report_notes(std::vector<Note> got, std::vector<Note> expected) {
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  if (got == expected) return;  // a digest collision: the notes are right
  std::size_t i = 0;
  while (i < got.size() && i < expected.size() && got[i] == expected[i]) ++i;
  std::string detail = std::to_string(got.size()) + " notes, expected " +
                       std::to_string(expected.size()) + "; first difference at " +
                       std::to_string(i) + ":";
  detail += "\n  got:      " + (i < got.size() ? describe(got[i]) : "none");
  detail += "\n  expected: " + (i < expected.size() ? describe(expected[i]) : "none");
  check_failed("a track's notes are the played notes", __FILE__, __LINE__, detail);
}

// The name the conductor of song k shows: the name field up to a NUL, without
// the blanks that pad it, bytes outside printable ASCII as '?'.
std::string song_name(const SongImage& image, int k) {
  std::string name;
  for (const std::uint8_t b : image.directory().songs[static_cast<std::size_t>(k)].name_field()) {
    if (b == 0) break;
    name += b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : '?';
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// The bytes of one exported file; kept from run to run so that its memory is
// not asked for again each time.
std::string& file_buffer() {
  static std::string bytes;
  bytes.clear();
  return bytes;
}

void check_song(const SongImage& image, PatternBank& bank, int k) {
  std::string& bytes = file_buffer();
  {
    OutputSink sink(bytes);
    write_song_midi(image, bank, k, sink);
  }
  MidiFile file(bytes);
  const std::string name = song_name(image, k);
  const TrackSummary conductor = read_track(file.next_track(), {TrackKind::conductor, name});
  std::uint64_t latest = 0;
  std::int64_t pattern_events_left = DEFAULT_PATTERN_EVENT_LIMIT;
  const SongRecord& record = image.directory().songs[static_cast<std::size_t>(k)];
  for (int t = 0; t < SETUPS_PER_SONG; ++t) {
    const StreamSlot s = song_track_slot(k, t);
    if (!image.slot_is_used(s)) continue;
    char track_name[24];  // room for any int, as the compiler checks
    std::snprintf(track_name, sizeof track_name, "TRACK %d", t + 1);
    const TrackSetup setup = record.setup(t);
    const TrackRules rules{
        TrackKind::song_track, track_name, setup.channel() & 0x0F,
        number_of_program_name(setup_program_name(setup.program(), setup.ctrlfilter()))};
    const std::string_view data = file.next_track();
    const TrackSummary track = read_track(data, rules);
    FUZZ_CHECK(track.channel == rules.channel);
    latest = std::max(latest, track.end);
    const TimedStream timed = time_stream(image.stream(s));
    const std::int64_t left_before = pattern_events_left;
    if (played_notes(timed, &bank, pattern_events_left) == track.notes) continue;
    std::vector<Note> got;
    std::vector<Note> expected;
    read_track(data, rules, &got);
    std::int64_t left = left_before;
    played_notes(timed, &bank, left, &expected);
    report_notes(std::move(got), std::move(expected));
  }
  file.finish();
  check_conductor_end(conductor, latest);
}

void check_pattern(const SongImage& image, int p) {
  std::string& bytes = file_buffer();
  {
    OutputSink sink(bytes);
    write_pattern_midi(image, p, DEFAULT_PATTERN_CHANNEL, sink);
  }
  MidiFile file(bytes);
  const std::string name = "PATTERN " + std::to_string(p);
  const TrackSummary conductor = read_track(file.next_track(), {TrackKind::conductor, name});
  // A pattern on its own sets a tempo at tick 0 when it has none of its own.
  FUZZ_CHECK(conductor.tempo);
  const TrackRules rules{TrackKind::pattern_track, name, DEFAULT_PATTERN_CHANNEL - 1};
  const std::string_view data = file.next_track();
  const TrackSummary track = read_track(data, rules);
  file.finish();
  check_conductor_end(conductor, track.end);
  const TimedStream timed = time_stream(image.stream(FIRST_PATTERN_SLOT + p));
  std::int64_t limit = DEFAULT_PATTERN_EVENT_LIMIT;  // a pattern on its own calls none
  if (played_notes(timed, nullptr, limit) == track.notes) return;
  std::vector<Note> got;
  std::vector<Note> expected;
  read_track(data, rules, &got);
  limit = DEFAULT_PATTERN_EVENT_LIMIT;
  played_notes(timed, nullptr, limit, &expected);
  report_notes(std::move(got), std::move(expected));
}

// True when a run exports one song and one pattern, not all of them.
bool one_of_each = false;

void check_export(const std::uint8_t* data, std::size_t size) {
  auto file = SongFile::from_bytes(std::vector<std::uint8_t>(data, data + size));
  SongImage image;
  if (SongImage::read(*file, image) != SongFileFault::none) return;
  PatternBank bank(image);
  std::array<int, SONG_COUNT> songs{};
  std::size_t song_count = 0;
  for (int k = 0; k < SONG_COUNT; ++k) {
    if (!song_is_empty(image.table(), k)) songs[song_count++] = k;
  }
  std::array<int, PATTERN_COUNT> patterns{};
  std::size_t pattern_count = 0;
  for (int p = 0; p < PATTERN_COUNT; ++p) {
    if (image.slot_is_used(FIRST_PATTERN_SLOT + p)) patterns[pattern_count++] = p;
  }
  if (!one_of_each) {
    for (std::size_t i = 0; i < song_count; ++i) check_song(image, bank, songs[i]);
    for (std::size_t i = 0; i < pattern_count; ++i) check_pattern(image, patterns[i]);
    return;
  }
  const std::uint32_t digest = input_digest(data, size);
  if (song_count > 0) check_song(image, bank, songs[digest % song_count]);
  if (pattern_count > 0) check_pattern(image, patterns[(digest >> 16) % pattern_count]);
}

}  // namespace
}  // namespace sngdump::fuzz

// libFuzzer calls this once before the first input; the replay main does not.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sngdump::fuzz::one_of_each = true;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sngdump::fuzz::check_export(data, size);
  return 0;
}
