#include <sngdump/librarian/song_copy.h>

#include <algorithm>
#include <bitset>
#include <cstring>

#include <sngdump/songfile/blank_image.h>
#include <sngdump/songfile/bytes.h>
#include <sngdump/songfile/song_directory.h>
#include <sngdump/songtime/song_time.h>

namespace sngdump {

namespace {

constexpr auto PARAGRAPH = static_cast<std::size_t>(STREAM_UNIT);

using PatternSet = std::bitset<PATTERN_COUNT>;
using EntryBytes = std::array<std::uint8_t, PATTERN_ENTRY_SIZE>;

std::uint16_t table_entry(std::span<const std::uint8_t> file, StreamSlot s) {
  return read_le16(file, STREAM_TABLE_POSITION + static_cast<std::size_t>(s) * STREAM_ENTRY_SIZE);
}

// A slot of a source as it is copied, and whether the source ended inside
// its extent.
struct SlotCopy {
  StreamRun run;  // of no bytes when the slot is not in use
  bool cut_short = false;
};

SlotCopy slot_copy(const SongImage& image, StreamSlot s) {
  if (!image.slot_is_used(s)) return {};
  const StreamExtent extent = stream_extent(image.table(), s);
  const auto data_start = static_cast<std::int64_t>(DATA_START);
  // In use with no bytes of its own: one paragraph of zeros keeps it in use,
  // with no events.
  if (extent.length == 0 || extent.position < data_start) return {{{}, PARAGRAPH}, false};
  // The image holds every extent whole unless the file ends first.
  const std::span<const std::uint8_t> data = image.data();
  const auto held = static_cast<std::int64_t>(data.size());
  const std::int64_t from = std::min(extent.position - data_start, held);
  const std::int64_t to = std::min(extent.position - data_start + extent.length, held);
  SlotCopy copy;
  copy.run.bytes =
      data.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  copy.run.zeros = static_cast<std::size_t>(extent.length - (to - from));
  copy.cut_short = copy.run.zeros > 0;
  return copy;
}

// True when both runs are the same bytes.
bool same_bytes(const StreamRun& a, const StreamRun& b) {
  if (a.size() != b.size()) return false;
  const StreamRun& shorter = a.bytes.size() <= b.bytes.size() ? a : b;
  const StreamRun& longer = a.bytes.size() <= b.bytes.size() ? b : a;
  const std::size_t common = shorter.bytes.size();
  if (common > 0 && std::memcmp(shorter.bytes.data(), longer.bytes.data(), common) != 0) {
    return false;
  }
  // Where one has zeros, the other's bytes must be zeros too.
  const auto rest = longer.bytes.subspan(common);
  return std::all_of(rest.begin(), rest.end(), [](std::uint8_t byte) { return byte == 0; });
}

// A digest of a run's bytes, which runs of the same bytes share: its size
// and its bytes up to the last that is not zero. Patterns are compared by
// digest first, so that a hostile file of many large patterns alike in size
// costs one pass over each, not one for each pair.
std::uint64_t digest(const StreamRun& run) {
  std::span<const std::uint8_t> bytes = run.bytes;
  while (!bytes.empty() && bytes.back() == 0) bytes = bytes.first(bytes.size() - 1);
  constexpr std::uint64_t PRIME = 0x100000001B3;
  std::uint64_t h = 0xCBF29CE484222325 ^ run.size();
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    h = (h ^ word) * PRIME;
    h ^= h >> 32;
  }
  for (; at < bytes.size(); ++at) h = (h ^ bytes[at]) * PRIME;
  return h;
}

// A pattern's entry and stream, as a copy compares them.
struct PatternBytes {
  EntryBytes entry{};
  StreamRun run;  // of no bytes when its slot is not in use
  mutable std::optional<std::uint64_t> digest_kept;

  bool in_use() const { return run.size() > 0; }

  std::uint64_t digest() const {
    if (!digest_kept) digest_kept = sngdump::digest(run);
    return *digest_kept;
  }

  // The same entry and the same stream bytes. Compared with many, by digest
  // first; with one, the bytes alone are no more work.
  bool same_as(const PatternBytes& other, bool by_digest) const {
    return entry == other.entry && run.size() == other.run.size() &&
           (!by_digest || digest() == other.digest()) && same_bytes(run, other.run);
  }
};

// The patterns that the bar events of a stream call.
void add_calls(const Stream& stream, PatternSet& calls) {
  for (std::size_t i = 0; i < stream.size(); ++i) {
    const SequenceEvent event = stream.event(i);
    if (event.is_bar() && calls_pattern(event)) calls.set(event.pattern_number());
  }
}

// A pattern of the file being written.
struct FilePattern {
  PatternBytes bytes;
  bool placed = false;   // a pattern was put here in this copy
  bool changed = false;  // no longer the base's: given to the writer
};

// The base as a copy starts from: its patterns and what its songs call.
class BaseFile {
 public:
  explicit BaseFile(std::span<const std::uint8_t> base) : base_(base) {}

  // Slot s's extent, within the file (check_base has taken it).
  StreamRun slot(StreamSlot s) const {
    const std::uint16_t first = table_entry(base_, 0);
    const std::size_t from = DATA_START + PARAGRAPH * (std::size_t{table_entry(base_, s)} - first);
    const std::size_t to =
        DATA_START + PARAGRAPH * (std::size_t{table_entry(base_, s + 1)} - first);
    return {base_.subspan(from, to - from), 0};
  }

  bool song_is_empty(int k) const {
    return table_entry(base_, song_track_slot(k, 0)) ==
           table_entry(base_, song_track_slot(k + 1, 0));
  }

  // The patterns that song k's slots 0..15 call.
  PatternSet calls(int k) const {
    PatternSet calls;
    for (int t = 0; t < TEMPO_TRACK_SLOT; ++t) {
      const StreamSlot s = song_track_slot(k, t);
      const StreamRun run = slot(s);
      if (run.size() == 0) continue;
      const auto position = static_cast<std::int32_t>(run.bytes.data() - base_.data());
      add_calls(cut_stream(s, position, run.bytes, StreamEnd::extent), calls);
    }
    return calls;
  }

  FilePattern pattern(int p) const {
    FilePattern pattern;
    const std::size_t at =
        PATTERN_ENTRIES_POSITION + static_cast<std::size_t>(p) * PATTERN_ENTRY_SIZE;
    std::copy_n(base_.begin() + static_cast<std::ptrdiff_t>(at), PATTERN_ENTRY_SIZE,
                pattern.bytes.entry.begin());
    pattern.bytes.run = slot(FIRST_PATTERN_SLOT + p);
    return pattern;
  }

  SongRecord record(int k) const {
    SongRecord record;
    const std::size_t at = SONG_RECORDS_POSITION + static_cast<std::size_t>(k) * SONG_RECORD_SIZE;
    std::copy_n(base_.begin() + static_cast<std::ptrdiff_t>(at), SONG_RECORD_SIZE,
                record.bytes.begin());
    return record;
  }

 private:
  std::span<const std::uint8_t> base_;
};

// The patterns of the file being written, and the numbers that its songs
// call: those of the songs of the base that stay, then of each song copied.
class FilePatterns {
 public:
  FilePatterns(const BaseFile& base, PatternSet called) : called_(called) {
    for (int p = 0; p < PATTERN_COUNT; ++p)
      patterns_[static_cast<std::size_t>(p)] = base.pattern(p);
  }

  // Empties every pattern in use that no song calls; returns how many.
  int prune() {
    EntryBytes blank_entry{};
    init_pattern_entry(blank_entry);
    int pruned = 0;
    for (std::size_t p = 0; p < patterns_.size(); ++p) {
      if (!patterns_[p].bytes.in_use() || called_.test(p)) continue;
      patterns_[p] = {{blank_entry, {}, {}}, false, true};
      ++pruned;
    }
    return pruned;
  }

  // Where a song's pattern p, pattern, goes: to p when the pattern there is
  // the same or the number is free; else to the lowest number whose pattern
  // is the same; else to the lowest free one, where it is put. None when no
  // number is free. Its number is called from then on.
  //
  // A number already given to another pattern of the same song (taken) is
  // never the same for this one: calls of one pattern in bars one after the
  // other play its bars in turn, so two patterns of the same bytes that a
  // song calls one after the other would become one run and play other bars.
  struct Place {
    int number = 0;
    bool put = false;  // put at a free number, not found the same
  };
  std::optional<Place> take(int p, const PatternBytes& pattern, const PatternSet& taken) {
    std::optional<Place> place;
    if (!taken.test(static_cast<std::size_t>(p)) && same(p, pattern, false)) {
      place = Place{p, false};
    } else if (free(p)) {
      place = Place{p, true};
    }
    for (int q = 0; q < PATTERN_COUNT && !place; ++q) {
      if (!taken.test(static_cast<std::size_t>(q)) && same(q, pattern, true)) {
        place = Place{q, false};
      }
    }
    for (int q = 0; q < PATTERN_COUNT && !place; ++q) {
      if (free(q)) place = Place{q, true};
    }
    if (!place) return std::nullopt;
    const auto at = static_cast<std::size_t>(place->number);
    if (place->put) patterns_[at] = {pattern, true, true};
    called_.set(at);
    return place;
  }

  bool in_use(int q) const { return patterns_[static_cast<std::size_t>(q)].bytes.in_use(); }

  // The patterns that are no longer the base's, for the writer.
  void give_to(SongFileParts& parts) const {
    for (std::size_t p = 0; p < patterns_.size(); ++p) {
      if (!patterns_[p].changed) continue;
      parts.pattern_entries[p] = patterns_[p].bytes.entry;
      parts.streams[static_cast<std::size_t>(FIRST_PATTERN_SLOT) + p] = patterns_[p].bytes.run;
    }
  }

 private:
  bool same(int q, const PatternBytes& pattern, bool by_digest) const {
    return patterns_[static_cast<std::size_t>(q)].bytes.same_as(pattern, by_digest);
  }

  // Not in use, nothing put there in this copy, and called by no song.
  bool free(int q) const {
    const FilePattern& there = patterns_[static_cast<std::size_t>(q)];
    return !there.bytes.in_use() && !there.placed && !called_.test(static_cast<std::size_t>(q));
  }

  std::array<FilePattern, PATTERN_COUNT> patterns_;
  PatternSet called_;
};

// Where the numbers of the patterns a song calls go in the file written.
using Renumbering = std::array<std::uint8_t, PATTERN_COUNT>;

// True when a renumbering moves a pattern.
bool moves_any(const Renumbering& numbers) {
  for (std::size_t p = 0; p < numbers.size(); ++p) {
    if (numbers[p] != p) return true;
  }
  return false;
}

// Sets byte 2 of each bar event of stream that calls a pattern to its new
// number, in the stream's copy at bytes; returns how many changed.
std::int64_t renumber_calls(const Stream& stream, const Renumbering& numbers,
                            std::span<std::uint8_t> bytes) {
  std::int64_t changed = 0;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    const SequenceEvent event = stream.event(i);
    if (!event.is_bar() || !calls_pattern(event)) continue;
    const std::uint8_t number = numbers[event.pattern_number()];
    if (number == event.pattern_number()) continue;
    bytes[i * EVENT_SIZE + 2] = number;
    ++changed;
  }
  return changed;
}

}  // namespace

std::vector<int> free_songs(std::span<const std::uint8_t> base, const CopyOptions& options) {
  const BaseFile file(base);
  std::vector<int> songs;
  for (int k = 0; k < SONG_COUNT; ++k) {
    if (options.cleared[static_cast<std::size_t>(k)] || file.song_is_empty(k)) songs.push_back(k);
  }
  return songs;
}

std::optional<std::vector<int>> copy_song_numbers(std::span<const std::uint8_t> base,
                                                  const CopyOptions& options, std::size_t count) {
  return song_numbers(options.first_song, free_songs(base, options), count);
}

SongCopy copy_songs(std::span<const std::uint8_t> base, const CopyOptions& options,
                    std::span<const SongToCopy> songs) {
  SongCopy copy;
  copy.base = check_base(base);
  if (copy.base.fault != BaseFault::none) {
    copy.fault = CopyFault::base_refused;
    return copy;
  }
  const std::optional<std::vector<int>> numbers = copy_song_numbers(base, options, songs.size());
  if (!numbers) {
    copy.fault = CopyFault::not_enough_songs;
    copy.free_songs = free_songs(base, options).size();
    return copy;
  }
  const BaseFile file(base);
  std::array<bool, SONG_COUNT> written{};
  for (const int j : *numbers) written[static_cast<std::size_t>(j)] = true;

  // The songs of the base that stay, and what they call.
  PatternSet called;
  for (int k = 0; k < SONG_COUNT; ++k) {
    const auto at = static_cast<std::size_t>(k);
    if (!options.cleared[at] && !written[at]) called |= file.calls(k);
  }
  FilePatterns patterns(file, called);
  if (options.prune) copy.patterns_pruned = patterns.prune();

  SongFileParts parts;
  std::array<std::uint8_t, SONG_RECORD_SIZE> blank_record{};
  init_song_record(blank_record);
  for (int k = 0; k < SONG_COUNT; ++k) {
    if (!options.cleared[static_cast<std::size_t>(k)]) continue;
    parts.records[static_cast<std::size_t>(k)] =
        std::span<const std::uint8_t, SONG_RECORD_SIZE>(blank_record);
    for (int t = 0; t < TRACK_SLOTS_PER_SONG; ++t) {
      parts.streams[static_cast<std::size_t>(song_track_slot(k, t))] = StreamRun{};
    }
  }

  std::vector<std::array<std::uint8_t, SONG_RECORD_SIZE>> records(songs.size());
  std::vector<Renumbering> renumberings(songs.size());
  for (std::size_t i = 0; i < songs.size(); ++i) {
    const SongToCopy& asked = songs[i];
    const SongImage& source = *asked.source;
    const int k = asked.song;
    const int j = (*numbers)[i];
    CopiedSong& song = copy.songs.emplace_back();
    song.number = j;
    if (!options.cleared[static_cast<std::size_t>(j)] && !file.song_is_empty(j)) {
      song.replaced = file.record(j);
    }
    records[i] = source.directory().songs[static_cast<std::size_t>(k)].bytes;
    if (asked.name)
      std::copy(asked.name->begin(), asked.name->end(), records[i].begin() + SONG_NAME_OFFSET);
    parts.records[static_cast<std::size_t>(j)] =
        std::span<const std::uint8_t, SONG_RECORD_SIZE>(records[i]);

    Renumbering& renumbering = renumberings[i];
    for (std::size_t p = 0; p < renumbering.size(); ++p)
      renumbering[p] = static_cast<std::uint8_t>(p);
    const bool empty = song_is_empty(source.table(), k);
    PatternSet calls;
    for (int t = 0; t < TRACK_SLOTS_PER_SONG; ++t) {
      const StreamSlot from = song_track_slot(k, t);
      SlotCopy slot;
      if (!empty) slot = slot_copy(source, from);
      parts.streams[static_cast<std::size_t>(song_track_slot(j, t))] = slot.run;
      song.streams_cut_short += slot.cut_short ? 1 : 0;
      if (!empty && t < TEMPO_TRACK_SLOT) add_calls(source.stream(from), calls);
    }

    PatternSet taken;  // the numbers given to this song's patterns
    for (int p = 0; p < PATTERN_COUNT; ++p) {
      if (!calls.test(static_cast<std::size_t>(p))) continue;
      const SlotCopy stream = slot_copy(source, FIRST_PATTERN_SLOT + p);
      const PatternBytes pattern{
          source.directory().patterns[static_cast<std::size_t>(p)].bytes, stream.run, {}};
      const std::optional<FilePatterns::Place> place = patterns.take(p, pattern, taken);
      if (!place) {
        copy.fault = CopyFault::no_free_pattern;
        copy.song = i;
        copy.pattern = p;
        return copy;
      }
      const int q = place->number;
      taken.set(static_cast<std::size_t>(q));
      if (place->put && pattern.in_use()) {
        ++song.patterns_copied;
        song.streams_cut_short += stream.cut_short ? 1 : 0;
      } else if (!place->put && patterns.in_use(q)) {
        ++song.patterns_shared;
      }
      renumbering[static_cast<std::size_t>(p)] = static_cast<std::uint8_t>(q);
    }
  }

  patterns.give_to(parts);
  copy.written = write_song_file(base, parts);
  if (copy.written.fault != SongWriteFault::none) {
    copy.fault = CopyFault::too_many_paragraphs;
    return copy;
  }

  // The calls renumbered, in the streams as they now lie.
  std::vector<std::uint8_t>& bytes = copy.written.bytes;
  for (std::size_t i = 0; i < songs.size(); ++i) {
    const SongImage& source = *songs[i].source;
    const int k = songs[i].song;
    const Renumbering& renumbering = renumberings[i];
    if (!moves_any(renumbering) || song_is_empty(source.table(), k)) continue;
    const int j = copy.songs[i].number;
    for (int t = 0; t < TEMPO_TRACK_SLOT; ++t) {
      const Stream stream = source.stream(song_track_slot(k, t));
      if (stream.size() == 0) continue;
      const StreamSlot to = song_track_slot(j, t);
      const std::size_t at =
          DATA_START + PARAGRAPH * (std::size_t{table_entry(bytes, to)} - table_entry(bytes, 0));
      copy.songs[i].calls_renumbered +=
          renumber_calls(stream, renumbering, std::span<std::uint8_t>(bytes).subspan(at));
    }
  }
  return copy;
}

}  // namespace sngdump
