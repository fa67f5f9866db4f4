// Fuzz target of the import: the input bytes are a MIDI file.
//
// The import must refuse a file the MIDI reader refuses, with the same track,
// byte and reason, and take every file the reader takes unless the song does
// not fit. When it makes songs (a long song refused, cut or split, as a digest
// of the input chooses), they are written into a song file, which is read
// back with the song file's own readers: the image reads, the table never
// goes down and the streams end within the file (the writer would take it as
// a base), each used slot's stream holds the events the import made and ends
// at its end of track, the slots the import left unused are unused, and slot
// 16 is always used.
//
// For a song that is not split, the notes that song time plays from the
// written tracks (channel, key, start, end, velocity as stored) must be the
// MIDI file's notes as this target works them out on its own from the MIDI
// reader's events: times in song ticks, notes paired first in first out
// within their track and channel, twins merged, a note that rounds to no
// length lengthened by a tick unless a note of its key in its part starts
// there, overlaps of one key in a part ended, what lies past bar 512 left out
// when cut, and the lengths a bar stores (254 and 510 a tick shorter, unless
// the note ends with its bar; never more than 511 inside a bar, which is
// split for a longer one) over the bars of the written tempo track.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "fuzz_check.h"
#include "input_digest.h"
#include "reference_player.h"
#include <sngdump/import/midi_import.h>
#include <sngdump/midi/midi_reader.h>
#include <sngdump/midi/midi_writer.h>
#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/song_directory.h>
#include <sngdump/songfile/song_file.h>
#include <sngdump/songfile/song_image.h>
#include <sngdump/songfile/song_writer.h>
#include <sngdump/songtime/song_time.h>

namespace sngdump::fuzz {

namespace {

using support::play_track;
using support::time_stream;
using support::TimedStream;
using support::TrackPlay;

constexpr int CHANNELS = 16;
constexpr std::uint64_t SONG_TICKS_PER_BEAT = 96;
constexpr std::int64_t LONGEST_STORED_LENGTH = 511;
constexpr std::int64_t TIE_LENGTH_SHORT = 254;
constexpr std::int64_t TIE_LENGTH_LONG = 510;
constexpr int TEMPO_SLOT = TRACK_SLOTS_PER_SONG - 1;

// (channel, key, start, end, velocity as stored), in song ticks.
using Note = std::tuple<int, int, std::int64_t, std::int64_t, int>;

std::int64_t song_ticks(std::uint64_t tick, std::uint16_t division) {
  return static_cast<std::int64_t>((2 * SONG_TICKS_PER_BEAT * tick + division) /
                                   (2 * std::uint64_t{division}));
}

// True for a first track name "TRACK n", n = 1..16 as sng2midi writes it.
bool names_a_slot(std::span<const std::uint8_t> name) {
  const std::string text(name.begin(), name.end());
  for (int n = 1; n <= CHANNELS; ++n) {
    if (text == "TRACK " + std::to_string(n)) return true;
  }
  return false;
}

// A note of one track and channel as the pairing makes it.
struct PairedNote {
  std::uint64_t on = 0, off = 0;  // MIDI ticks
  int channel = 0;
  int key = 0;
  int velocity = 0;
  std::size_t track = 0;
  std::size_t order = 0;  // its note-on among the track's events
};

// The notes of a file, each with the part it belongs to (only parts that
// hold notes matter here): its track and channel, or its channel alone when
// there are more than 16 parts.
struct FileNotes {
  std::vector<PairedNote> notes;
  bool by_channel = false;

  int part_of(const PairedNote& note) const {
    return by_channel ? note.channel : static_cast<int>(note.track) * CHANNELS + note.channel;
  }
};

FileNotes paired_notes(const MidiFile& file) {
  FileNotes result;
  const std::size_t tracks = file.tracks().size();
  // Each track's channels in order of their first message, those with
  // note-ons, and whether its first name asks for a slot.
  std::vector<std::vector<int>> channels(tracks);
  std::vector<std::uint16_t> noted(tracks, 0);
  std::vector<bool> named_slot(tracks, false);
  for (std::size_t i = 0; i < tracks; ++i) {
    // Sounding notes by channel and key, each with the note-offs it waits for.
    std::map<int, std::vector<std::pair<PairedNote, int>>> sounding;
    bool named = false;
    MidiTrackCursor cursor = file.cursor(i);
    MidiEvent e;
    std::size_t order = 0;
    while (cursor.next(e)) {
      ++order;
      if (e.is_meta(META_TRACK_NAME) && !named) {
        named = true;
        named_slot[i] = names_a_slot(e.data);
      }
      if (!e.is_channel()) continue;
      const int channel = e.channel();
      if (std::find(channels[i].begin(), channels[i].end(), channel) == channels[i].end()) {
        channels[i].push_back(channel);
      }
      if (e.type() != MIDI_NOTE_ON && e.type() != MIDI_NOTE_OFF) continue;
      std::vector<std::pair<PairedNote, int>>& keyed = sounding[channel * 128 + e.data1];
      if (e.type() == MIDI_NOTE_ON) {
        noted[i] = static_cast<std::uint16_t>(noted[i] | 1u << channel);
        const std::int64_t at = song_ticks(e.tick, file.division());
        const auto twin = std::find_if(keyed.begin(), keyed.end(), [&](const auto& entry) {
          return song_ticks(entry.first.on, file.division()) == at;
        });
        if (twin != keyed.end()) {
          twin->first.velocity = std::max<int>(twin->first.velocity, e.data2);
          ++twin->second;
        } else {
          keyed.push_back({{e.tick, 0, channel, e.data1, e.data2, i, order}, 1});
        }
      } else if (!keyed.empty() && --keyed.front().second == 0) {
        PairedNote note = keyed.front().first;
        note.off = e.tick;
        result.notes.push_back(note);
        keyed.erase(keyed.begin());
      }
    }
    for (auto& [key, keyed] : sounding) {
      for (auto& [note, offs] : keyed) {
        note.off = file.tracks()[i].end_tick;
        result.notes.push_back(note);
      }
    }
  }
  std::size_t parts = 0;
  for (std::size_t i = 0; i < tracks; ++i) {
    for (const int channel : channels[i]) {
      bool joins = false;
      if ((noted[i] >> channel & 1u) == 0 && !named_slot[i]) {
        for (std::size_t j = 0; j < tracks && !joins; ++j) {
          joins = j != i && (noted[j] >> channel & 1u) != 0;
        }
      }
      if (!joins) ++parts;
    }
  }
  result.by_channel = parts > CHANNELS;
  return result;
}

// The bars of the written tempo track, as [start, end) pairs.
using Bars = std::vector<std::pair<std::int64_t, std::int64_t>>;

Bars bars_of(const TimedStream& tempo_track) {
  Bars bars;
  for (const Bar& bar : tempo_track.grid.bars()) bars.push_back({bar.start, bar.end()});
  return bars;
}

// The bar that holds t.
std::size_t bar_holding(const Bars& bars, std::int64_t t) {
  const auto it =
      std::upper_bound(bars.begin(), bars.end(), t,
                       [](std::int64_t time, const auto& bar) { return time < bar.second; });
  FUZZ_CHECK(it != bars.end() && it->first <= t);
  return static_cast<std::size_t>(it - bars.begin());
}

// Where a note of start..end ends once stored in its bar, or as a chain
// whose last link lies in the bar where it ends.
std::int64_t stored_end(const Bars& bars, std::int64_t start, std::int64_t end) {
  const std::size_t first = bar_holding(bars, start);
  std::size_t last = first;
  while (end > bars[last].second) ++last;
  FUZZ_CHECK(last < bars.size());
  const std::int64_t from = last == first ? start : bars[last].first;
  const std::int64_t length = end - from;
  if (end == bars[last].second) return end;
  if (length == TIE_LENGTH_SHORT || length == TIE_LENGTH_LONG) return end - 1;
  // A longer one has its bar split.
  FUZZ_CHECK(length <= LONGEST_STORED_LENGTH);
  return end;
}

// The notes the song should play: the file's notes by the rules, stored over
// bars, cut at cut_at when it is above 0.
std::vector<Note> expected_notes(const MidiFile& file, const Bars& bars, std::int64_t cut_at) {
  const FileNotes paired = paired_notes(file);
  struct Timed {
    std::int64_t start, end;
    const PairedNote* note;
    std::uint64_t off;  // the MIDI tick of its end
    int velocity;
  };
  std::map<int, std::vector<Timed>> parts;
  for (const PairedNote& note : paired.notes) {
    parts[paired.part_of(note)].push_back({song_ticks(note.on, file.division()),
                                           song_ticks(note.off, file.division()), &note, note.off,
                                           note.velocity});
  }
  std::vector<Note> expected;
  for (auto& [part, all_notes] : parts) {
    // Notes of one key that start at one time from different tracks (a part
    // made by channel) are one note, the first in file order, to the latest
    // MIDI end among them, with the largest velocity: a note merges into the
    // note of its key that started last, when that one starts with it and
    // comes from another track.
    std::stable_sort(all_notes.begin(), all_notes.end(), [](const Timed& a, const Timed& b) {
      return std::tie(a.start, a.note->track, a.note->order) <
             std::tie(b.start, b.note->track, b.note->order);
    });
    std::vector<Timed> notes;
    std::map<int, std::size_t> last_of_key;
    for (const Timed& n : all_notes) {
      const auto last = last_of_key.find(n.note->key);
      if (last == last_of_key.end() || notes[last->second].start != n.start ||
          notes[last->second].note->track == n.note->track) {
        last_of_key[n.note->key] = notes.size();
        notes.push_back(n);
        continue;
      }
      Timed& first = notes[last->second];
      first.off = std::max(first.off, n.off);
      first.end = std::max(first.end, n.end);
      first.velocity = std::max(first.velocity, n.velocity);
    }
    // A note that rounds to no length lasts a tick, unless a note of its key
    // starts there; judged before overlaps.
    std::vector<std::pair<int, std::int64_t>> starts;
    for (const Timed& n : notes) starts.push_back({n.note->key, n.start});
    std::sort(starts.begin(), starts.end());
    for (Timed& n : notes) {
      if (n.note->on != n.off && n.start == n.end &&
          !std::binary_search(starts.begin(), starts.end(),
                              std::pair<int, std::int64_t>{n.note->key, n.start + 1})) {
        ++n.end;
      }
    }
    std::stable_sort(notes.begin(), notes.end(), [](const Timed& a, const Timed& b) {
      return std::tie(a.start, a.note->track, a.note->order) <
             std::tie(b.start, b.note->track, b.note->order);
    });
    std::map<int, Timed*> last;
    for (Timed& n : notes) {
      Timed*& earlier = last[n.note->key];
      if (earlier != nullptr && earlier->start <= n.start && n.start < earlier->end) {
        earlier->end = n.start;
      }
      earlier = &n;
    }
    for (const Timed& n : notes) {
      if (cut_at > 0 && n.start >= cut_at) continue;
      const std::int64_t end = cut_at > 0 ? std::min(n.end, cut_at) : n.end;
      expected.push_back({n.note->channel, n.note->key, n.start, stored_end(bars, n.start, end),
                          n.velocity & 0x7E});
    }
  }
  std::sort(expected.begin(), expected.end());
  return expected;
}

// The notes song time plays from the written song k's tracks.
std::vector<Note> played_notes(const SongImage& image, int k) {
  std::vector<Note> played;
  for (int t = 0; t < TEMPO_SLOT; ++t) {
    const StreamSlot s = song_track_slot(k, t);
    if (!image.slot_is_used(s)) continue;
    const int channel =
        image.directory().songs[static_cast<std::size_t>(k)].setup(t).channel() & 0x0F;
    const TrackPlay play = play_track(time_stream(image.stream(s)), nullptr);
    for (const PlayedEvent& e : play.events) {
      if (e.kind != PlayedKind::note) continue;
      played.push_back({channel, e.event.note_number(), e.time, e.end, e.event.velocity()});
    }
  }
  std::sort(played.begin(), played.end());
  return played;
}

std::string describe(const std::vector<Note>& got, const std::vector<Note>& expected) {
  std::size_t i = 0;
  while (i < got.size() && i < expected.size() && got[i] == expected[i]) ++i;
  const auto show = [&](const std::vector<Note>& notes) {
    if (i >= notes.size()) return std::string("none");
    const auto& [channel, key, start, end, velocity] = notes[i];
    return "channel " + std::to_string(channel) + " key " + std::to_string(key) + " " +
           std::to_string(start) + ".." + std::to_string(end) + " velocity " +
           std::to_string(velocity);
  };
  return std::to_string(got.size()) + " notes played, " + std::to_string(expected.size()) +
         " expected; first difference: played " + show(got) + ", expected " + show(expected);
}

// Imports the file one way of taking long songs and checks the song file.
void check_import(std::span<const std::uint8_t> bytes, LongSong long_song) {
  ImportOptions options;
  options.file_name = "fuzz.mid";
  options.long_song = long_song;
  const ImportResult result = import_midi(bytes, options);

  const MidiRead read = MidiFile::read(bytes);
  const MidiReadError* read_error = read.error.fault == MidiReadFault::none ? nullptr : &read.error;
  if (result.fault != ImportFault::none) {
    FUZZ_CHECK(result.songs.empty());
    FUZZ_CHECK((result.fault == ImportFault::midi_file) == (read_error != nullptr));
    if (read_error != nullptr) FUZZ_CHECK(result.midi_error == *read_error);
    if (result.fault == ImportFault::too_many_bars) {
      FUZZ_CHECK(options.long_song == LongSong::refuse);
    }
    return;
  }
  FUZZ_CHECK(read_error == nullptr);
  FUZZ_CHECK(!result.songs.empty() && result.songs.size() <= SONG_COUNT);
  FUZZ_CHECK(result.songs.size() == 1 || options.long_song == LongSong::split);

  std::vector<NumberedSong> numbered;
  for (std::size_t i = 0; i < result.songs.size(); ++i) {
    numbered.push_back({static_cast<int>(i), &result.songs[i].song});
  }
  const WrittenSongFile written = write_song_file(numbered);
  if (written.fault == SongWriteFault::too_many_paragraphs) return;
  FUZZ_CHECK(written.fault == SongWriteFault::none);
  FUZZ_CHECK(check_base(written.bytes).fault == BaseFault::none);
  const auto file = SongFile::from_bytes(written.bytes);
  SongImage image;
  FUZZ_CHECK(SongImage::read(*file, image) == SongFileFault::none);

  for (std::size_t i = 0; i < result.songs.size(); ++i) {
    const int k = static_cast<int>(i);
    const SongToWrite& song = result.songs[i].song;
    FUZZ_CHECK(!song.streams[TEMPO_SLOT].empty());
    for (int t = 0; t < TRACK_SLOTS_PER_SONG; ++t) {
      const std::vector<std::uint8_t>& events = song.streams[static_cast<std::size_t>(t)];
      const StreamSlot s = song_track_slot(k, t);
      FUZZ_CHECK(image.slot_is_used(s) == !events.empty());
      if (events.empty()) continue;
      const Stream stream = image.stream(s);
      FUZZ_CHECK(stream.end == StreamEnd::end_of_track);
      FUZZ_CHECK(events.size() % EVENT_SIZE == 0);
      FUZZ_CHECK(stream.events.size() == events.size() - EVENT_SIZE);
      FUZZ_CHECK(std::equal(stream.events.begin(), stream.events.end(), events.begin()));
    }
  }
  if (result.songs.size() != 1) return;

  const MidiFile& midi = read.file;
  const Bars bars = bars_of(time_stream(image.stream(song_track_slot(0, TEMPO_SLOT))));
  const std::int64_t cut_at =
      options.long_song == LongSong::cut && bars.size() == SONG_BARS_MAX ? bars.back().second : 0;
  const std::vector<Note> expected = expected_notes(midi, bars, cut_at);
  const std::vector<Note> played = played_notes(image, 0);
  if (played != expected) {
    check_failed("played == expected", __FILE__, __LINE__, describe(played, expected));
  }
}

// Replayed, every input is imported each of the three ways of taking a long
// song; under libFuzzer one of them, by a digest of the input.
bool one_way = false;

}  // namespace

}  // namespace sngdump::fuzz

// libFuzzer calls this once before the first input; the replay main does not.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sngdump::fuzz::one_way = true;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using sngdump::LongSong;
  const std::span<const std::uint8_t> bytes(data, size);
  constexpr LongSong WAYS[] = {LongSong::refuse, LongSong::cut, LongSong::split};
  if (sngdump::fuzz::one_way) {
    sngdump::fuzz::check_import(bytes, WAYS[sngdump::fuzz::input_digest(data, size) % 3]);
  } else {
    for (const LongSong way : WAYS) sngdump::fuzz::check_import(bytes, way);
  }
  return 0;
}
