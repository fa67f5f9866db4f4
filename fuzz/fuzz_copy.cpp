// Fuzz target of the copy of songs between song files: the input is two song
// files and the songs to copy between them (copy_input.h), into a blank file
// or into a copy of the first, with songs cleared and patterns pruned.
//
// A copy refused must be refused for a reason that holds: a base that
// check_base refuses, too few songs, a pattern with no number (of a song
// copied), or streams beyond what the table counts. A copy made is read back
// with the song file's own readers and held to what a copy keeps, worked out
// here from the bytes of the files:
// - the directory reads and the table never goes down, its streams within
//   the file, which is the front part, the streams and the base's tail;
// - the songs go where copy_song_numbers says; a song copied has its
//   source's record (its name field anew when named) and, unless it is
//   empty, its 17 slots, each the source's extent (zeros past the end of the
//   file, one paragraph of zeros for a slot in use with no extent), but for
//   byte 2 of the bar events that call a pattern: one number for each
//   pattern, whose entry and stream there are the source's pattern's, and
//   counted when it changed;
// - where its slots and patterns lie within its file, each of its tracks
//   plays in the copy the events it plays in its source, at the same times,
//   pattern bars included;
// - a song cleared is the blank song; a song of the base that stays keeps
//   its record and slots, and every pattern it calls;
// - a pattern of the base is kept, unless pruned: with --prune, every
//   pattern in use is called by a song of the file written, and the count
//   of patterns pruned is that of the base's patterns in use that no song
//   that stays calls.
//
// Replayed, the song time of every song copied is checked. Under libFuzzer,
// that of one of them, chosen by a digest of the input (playing the pattern
// bars is most of the work), and everything else of all of them.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "copy_input.h"
#include "fuzz_check.h"
#include "input_digest.h"
#include "reference_player.h"
#include <sngdump/librarian/song_copy.h>
#include <sngdump/songfile/blank_image.h>
#include <sngdump/songfile/bytes.h>
#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/song_directory.h>
#include <sngdump/songfile/song_file.h>
#include <sngdump/songfile/song_image.h>
#include <sngdump/songfile/song_name.h>
#include <sngdump/songfile/song_writer.h>
#include <sngdump/songtime/song_time.h>

namespace sngdump::fuzz {

namespace {

using Bytes = std::vector<std::uint8_t>;
using support::play_track;
using support::time_stream;
using support::TimedStream;
using support::TrackPlay;

// Under libFuzzer, the song time of one song copied is checked.
bool one_song_time = false;

std::uint16_t entry_of(std::span<const std::uint8_t> file, StreamSlot s) {
  return read_le16(file, STREAM_TABLE_POSITION + static_cast<std::size_t>(s) * STREAM_ENTRY_SIZE);
}

// Slot s of a file whose front part is whole, as a copy writes it: none when
// it is not in use; one paragraph of zeros when its extent is empty or
// starts before the data start; else its extent, zeros where it lies past
// the end of the file.
std::optional<Bytes> slot_as_copied(std::span<const std::uint8_t> file, StreamSlot s) {
  const std::int64_t here = entry_of(file, s);
  const std::int64_t next = entry_of(file, s + 1);
  if (here == next) return std::nullopt;
  const std::int64_t position =
      static_cast<std::int64_t>(DATA_START) + STREAM_UNIT * (here - entry_of(file, 0));
  if (next < here || position < static_cast<std::int64_t>(DATA_START)) {
    return Bytes(static_cast<std::size_t>(STREAM_UNIT), 0);
  }
  const std::int64_t length = STREAM_UNIT * (next - here);
  Bytes bytes(static_cast<std::size_t>(length), 0);
  const auto size = static_cast<std::int64_t>(file.size());
  const std::int64_t held = std::clamp<std::int64_t>(size - position, 0, length);
  std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(std::min(position, size)), held,
              bytes.begin());
  return bytes;
}

// True when slot s of the file reaches past its end, so that a copy writes
// zeros for some of its bytes.
bool past_end(std::span<const std::uint8_t> file, StreamSlot s) {
  const std::int64_t here = entry_of(file, s);
  const std::int64_t next = entry_of(file, s + 1);
  const std::int64_t position =
      static_cast<std::int64_t>(DATA_START) + STREAM_UNIT * (here - entry_of(file, 0));
  return next > here && position >= static_cast<std::int64_t>(DATA_START) &&
         position + STREAM_UNIT * (next - here) > static_cast<std::int64_t>(file.size());
}

// The bytes of slot s of a file that check_base takes, none when not in use.
std::optional<Bytes> slot_of(std::span<const std::uint8_t> file, StreamSlot s) {
  if (entry_of(file, s) == entry_of(file, s + 1)) return std::nullopt;
  const std::size_t from = DATA_START + 16 * (std::size_t{entry_of(file, s)} - entry_of(file, 0));
  const std::size_t to = DATA_START + 16 * (std::size_t{entry_of(file, s + 1)} - entry_of(file, 0));
  return Bytes(file.begin() + static_cast<std::ptrdiff_t>(from),
               file.begin() + static_cast<std::ptrdiff_t>(to));
}

std::span<const std::uint8_t> record_of(std::span<const std::uint8_t> file, int k) {
  return file.subspan(SONG_RECORDS_POSITION + static_cast<std::size_t>(k) * SONG_RECORD_SIZE,
                      SONG_RECORD_SIZE);
}

std::span<const std::uint8_t> pattern_entry_of(std::span<const std::uint8_t> file, int p) {
  return file.subspan(PATTERN_ENTRIES_POSITION + static_cast<std::size_t>(p) * PATTERN_ENTRY_SIZE,
                      PATTERN_ENTRY_SIZE);
}

bool same(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// The patterns slots 0..15 of song k call, as the exports read them.
std::vector<bool> calls_of(const SongImage& image, int k) {
  std::vector<bool> calls(PATTERN_COUNT, false);
  for (int t = 0; t < TEMPO_TRACK_SLOT; ++t) {
    const Stream stream = image.stream(song_track_slot(k, t));
    for (std::size_t i = 0; i < stream.size(); ++i) {
      const SequenceEvent e = stream.event(i);
      if (e.is_bar() && calls_pattern(e)) calls[e.pattern_number()] = true;
    }
  }
  return calls;
}

SongImage image_of(std::span<const std::uint8_t> bytes, SongFileFault& outcome) {
  const auto file = SongFile::from_bytes(Bytes(bytes.begin(), bytes.end()));
  SongImage image;
  outcome = SongImage::read(*file, image);
  return image;
}

// True when every slot of song k and every pattern it calls lies within
// the file: no zeros stand in for bytes past its end.
bool within_file(std::span<const std::uint8_t> file, const SongImage& image, int k) {
  const auto whole = [&](StreamSlot s) { return !past_end(file, s); };
  for (int t = 0; t < TRACK_SLOTS_PER_SONG; ++t) {
    if (!whole(song_track_slot(k, t))) return false;
  }
  const std::vector<bool> calls = calls_of(image, k);
  for (int p = 0; p < PATTERN_COUNT; ++p) {
    if (calls[static_cast<std::size_t>(p)] && !whole(FIRST_PATTERN_SLOT + p)) return false;
  }
  return true;
}

// Each track of song k of from plays in song j of to as it plays there.
void check_same_song_time(const SongImage& from, int k, const SongImage& to, int j) {
  PatternBank from_bank(from);
  PatternBank to_bank(to);
  for (int t = 0; t < TRACK_SLOTS_PER_SONG; ++t) {
    const bool calls = t < TEMPO_TRACK_SLOT;
    const TimedStream a = time_stream(from.stream(song_track_slot(k, t)));
    const TimedStream b = time_stream(to.stream(song_track_slot(j, t)));
    FUZZ_CHECK(a.stream.size() == b.stream.size());
    FUZZ_CHECK(a.grid.bars().size() == b.grid.bars().size());
    for (std::size_t i = 0; i < a.grid.bars().size(); ++i) {
      FUZZ_CHECK(a.grid.bars()[i].start == b.grid.bars()[i].start);
      FUZZ_CHECK(a.grid.bars()[i].length == b.grid.bars()[i].length);
    }
    const TrackPlay played_a = play_track(a, calls ? &from_bank : nullptr);
    const TrackPlay played_b = play_track(b, calls ? &to_bank : nullptr);
    FUZZ_CHECK(played_a.events.size() == played_b.events.size());
    for (std::size_t i = 0; i < played_a.events.size(); ++i) {
      const PlayedEvent& x = played_a.events[i];
      const PlayedEvent& y = played_b.events[i];
      FUZZ_CHECK(x.event.bytes == y.event.bytes && x.kind == y.kind &&
                 x.from_pattern == y.from_pattern && x.time == y.time && x.end == y.end);
    }
    FUZZ_CHECK(played_a.pattern_events == played_b.pattern_events);
    FUZZ_CHECK(played_a.counts.pattern_events_past_bar == played_b.counts.pattern_events_past_bar);
    FUZZ_CHECK(played_a.counts.pattern_tempo_events == played_b.counts.pattern_tempo_events);
  }
}

void check_copy_made(const CopyInput& input, std::span<const std::uint8_t> base,
                     const std::array<std::span<const std::uint8_t>, 2>& files,
                     const std::array<const SongImage*, 2>& images, const CopyOptions& options,
                     const SongCopy& copy, std::uint32_t digest) {
  const Bytes& written = copy.written.bytes;
  SongFileFault outcome{};
  const SongImage result = image_of(written, outcome);
  FUZZ_CHECK(outcome == SongFileFault::none);
  FUZZ_CHECK(check_base(written).fault == BaseFault::none);
  const std::size_t tail = base.size() - DATA_START -
                           16 * (std::size_t{entry_of(base, END_MARK_SLOT)} - entry_of(base, 0));
  FUZZ_CHECK(written.size() ==
             DATA_START + static_cast<std::size_t>(copy.written.stream_bytes) + tail);
  FUZZ_CHECK(entry_of(written, 0) == entry_of(base, 0));
  FUZZ_CHECK(same(std::span(written).first(HEADER_SIZE), base.first(HEADER_SIZE)));

  const std::optional<std::vector<int>> numbers =
      copy_song_numbers(base, options, input.songs.size());
  FUZZ_CHECK(numbers && copy.songs.size() == input.songs.size());
  std::array<bool, SONG_COUNT> copied_to{};
  for (std::size_t i = 0; i < input.songs.size(); ++i) {
    FUZZ_CHECK(copy.songs[i].number == (*numbers)[i]);
    copied_to[static_cast<std::size_t>((*numbers)[i])] = true;
  }

  // The songs of the base: cleared, or staying as they were.
  SongFileFault base_outcome{};
  const SongImage base_image = image_of(base, base_outcome);
  FUZZ_CHECK(base_outcome == SongFileFault::none);
  std::array<std::uint8_t, SONG_RECORD_SIZE> blank_record{};
  init_song_record(blank_record);
  std::vector<bool> stays_call(PATTERN_COUNT, false);
  for (int k = 0; k < SONG_COUNT; ++k) {
    if (copied_to[static_cast<std::size_t>(k)]) continue;
    if (options.cleared[static_cast<std::size_t>(k)]) {
      FUZZ_CHECK(same(record_of(written, k), blank_record));
      for (int t = 0; t < TRACK_SLOTS_PER_SONG; ++t) {
        FUZZ_CHECK(!result.slot_is_used(song_track_slot(k, t)));
      }
      continue;
    }
    FUZZ_CHECK(same(record_of(written, k), record_of(base, k)));
    for (int t = 0; t < TRACK_SLOTS_PER_SONG; ++t) {
      FUZZ_CHECK(slot_of(written, song_track_slot(k, t)) == slot_of(base, song_track_slot(k, t)));
    }
    const std::vector<bool> calls = calls_of(base_image, k);
    for (int p = 0; p < PATTERN_COUNT; ++p) {
      if (!calls[static_cast<std::size_t>(p)]) continue;
      stays_call[static_cast<std::size_t>(p)] = true;
      FUZZ_CHECK(same(pattern_entry_of(written, p), pattern_entry_of(base, p)));
      FUZZ_CHECK(slot_of(written, FIRST_PATTERN_SLOT + p) == slot_of(base, FIRST_PATTERN_SLOT + p));
    }
  }

  // The songs copied.
  std::vector<bool> called(PATTERN_COUNT, false);
  for (std::size_t i = 0; i < input.songs.size(); ++i) {
    const CopyInput::Song& asked = input.songs[i];
    const std::span<const std::uint8_t> source = files[static_cast<std::size_t>(asked.file)];
    const SongImage& image = *images[static_cast<std::size_t>(asked.file)];
    const int k = asked.song;
    const int j = copy.songs[i].number;
    Bytes record(record_of(source, k).begin(), record_of(source, k).end());
    if (asked.named) {
      const SongName name = song_name_of(copy_song_name(i));
      std::copy(name.bytes.begin(), name.bytes.end(), record.begin() + SONG_NAME_OFFSET);
    }
    FUZZ_CHECK(same(record_of(written, j), record));
    if (song_is_empty(image.table(), k)) {
      for (int t = 0; t < TRACK_SLOTS_PER_SONG; ++t) {
        FUZZ_CHECK(!result.slot_is_used(song_track_slot(j, t)));
      }
      continue;
    }
    std::map<int, int> numbers_of;  // pattern p of the source: its number in the copy
    std::int64_t renumbered = 0;
    for (int t = 0; t < TRACK_SLOTS_PER_SONG; ++t) {
      std::optional<Bytes> expected = slot_as_copied(source, song_track_slot(k, t));
      const std::optional<Bytes> got = slot_of(written, song_track_slot(j, t));
      FUZZ_CHECK(expected.has_value() == got.has_value());
      if (!expected) continue;
      FUZZ_CHECK(expected->size() == got->size());
      const Stream stream = image.stream(song_track_slot(k, t));
      for (std::size_t e = 0; t < TEMPO_TRACK_SLOT && e < stream.size(); ++e) {
        const SequenceEvent event = stream.event(e);
        if (!event.is_bar() || !calls_pattern(event)) continue;
        const int p = event.pattern_number();
        const int q = (*got)[e * EVENT_SIZE + 2];
        FUZZ_CHECK(q <= LAST_PATTERN);
        FUZZ_CHECK(numbers_of.try_emplace(p, q).first->second == q);
        (*expected)[e * EVENT_SIZE + 2] = static_cast<std::uint8_t>(q);
        renumbered += p != q ? 1 : 0;
      }
      FUZZ_CHECK(*expected == *got);
    }
    FUZZ_CHECK(copy.songs[i].calls_renumbered == renumbered);
    for (const auto& [p, q] : numbers_of) {
      called[static_cast<std::size_t>(q)] = true;
      FUZZ_CHECK(same(pattern_entry_of(written, q), pattern_entry_of(source, p)));
      FUZZ_CHECK(slot_of(written, FIRST_PATTERN_SLOT + q) ==
                 slot_as_copied(source, FIRST_PATTERN_SLOT + p));
    }
    const bool timed = !one_song_time || i == digest % input.songs.size();
    if (timed && within_file(source, image, k)) check_same_song_time(image, k, result, j);
  }

  // The base's patterns: kept, or with --prune emptied when nothing that
  // stays calls them.
  int prunable = 0;
  for (int p = 0; p < PATTERN_COUNT; ++p) {
    const auto at = static_cast<std::size_t>(p);
    const bool in_use = base_image.slot_is_used(FIRST_PATTERN_SLOT + p);
    prunable += in_use && !stays_call[at] ? 1 : 0;
    if (!in_use) continue;
    const bool kept =
        same(pattern_entry_of(written, p), pattern_entry_of(base, p)) &&
        slot_of(written, FIRST_PATTERN_SLOT + p) == slot_of(base, FIRST_PATTERN_SLOT + p);
    FUZZ_CHECK(kept || (options.prune && !stays_call[at]));
    if (options.prune && result.slot_is_used(FIRST_PATTERN_SLOT + p)) {
      FUZZ_CHECK(stays_call[at] || called[at]);
    }
  }
  FUZZ_CHECK(copy.patterns_pruned == (options.prune ? prunable : 0));
}

void check_copy(const std::uint8_t* data, std::size_t size) {
  const std::optional<CopyInput> input = read_copy_input({data, size});
  if (!input) return;
  const std::array<std::span<const std::uint8_t>, 2> files = {input->first, input->second};
  std::array<SongImage, 2> images;
  std::array<SongFileFault, 2> outcomes{};
  for (std::size_t f = 0; f < files.size(); ++f) images[f] = image_of(files[f], outcomes[f]);
  // A source that the listing does not read is refused before any copy.
  std::vector<SongToCopy> songs;
  for (std::size_t i = 0; i < input->songs.size(); ++i) {
    const CopyInput::Song& song = input->songs[i];
    const auto f = static_cast<std::size_t>(song.file);
    if (outcomes[f] != SongFileFault::none) return;
    SongToCopy copy{&images[f], song.song, std::nullopt};
    if (song.named) copy.name = song_name_of(copy_song_name(i)).bytes;
    songs.push_back(copy);
  }
  const Bytes blank = blank_song_file();
  const std::span<const std::uint8_t> base = input->into_first ? input->first : blank;
  CopyOptions options;
  options.cleared = input->cleared;
  options.prune = input->prune;
  options.first_song = input->first_song;

  const SongCopy copy = copy_songs(base, options, songs);
  switch (copy.fault) {
    case CopyFault::base_refused:
      FUZZ_CHECK(check_base(base).fault != BaseFault::none);
      FUZZ_CHECK(copy.base.fault == check_base(base).fault);
      return;
    case CopyFault::not_enough_songs:
      FUZZ_CHECK(check_base(base).fault == BaseFault::none);
      FUZZ_CHECK(!copy_song_numbers(base, options, songs.size()));
      return;
    case CopyFault::no_free_pattern:
      FUZZ_CHECK(copy.song < songs.size());
      FUZZ_CHECK(copy.pattern >= 0 && copy.pattern <= LAST_PATTERN);
      return;
    case CopyFault::too_many_paragraphs:
      FUZZ_CHECK(copy.written.bytes.empty());
      FUZZ_CHECK(copy.written.stream_bytes >
                 std::int64_t{STREAM_UNIT} *
                     (std::int64_t{MAX_STREAM_ENTRY} - copy.written.first_entry));
      return;
    case CopyFault::none:
      break;
  }
  check_copy_made(*input, base, files, {&images[0], &images[1]}, options, copy,
                  input_digest(data, size));
}

}  // namespace

}  // namespace sngdump::fuzz

// libFuzzer calls this once before the first input; the replay main does not.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sngdump::fuzz::one_song_time = true;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sngdump::fuzz::check_copy(data, size);
  return 0;
}
