/*
 * Builds a whole song file in memory from a base image and a set of numbered songs. The base is
 * checked first, because the slot arithmetic after it relies on a table that never goes down and
 * on streams that lie inside the base. The new offset table is then worked out in full before a
 * byte is produced, so a refused request leaves the result without bytes. Last, the front part is
 * copied and patched, the streams are appended in slot order and the base's trailing bytes follow.
 */
#include <sngdump/songfile/song_writer.h>

#include <algorithm>
#include <array>
#include <cstring>

#include <sngdump/songfile/blank_image.h>
#include <sngdump/songfile/bytes.h>
#include <sngdump/songfile/song_directory.h>

namespace sngdump {

namespace {

constexpr auto PARAGRAPH = static_cast<std::size_t>(STREAM_UNIT);

// Entry s (0..270) of the table in a file's front part.
std::uint16_t table_entry(std::span<const std::uint8_t> file, StreamSlot s) {
  // Does no length check of its own: the file must already be known to reach DATA_START.
  return read_le16(file, STREAM_TABLE_POSITION + static_cast<std::size_t>(s) * STREAM_ENTRY_SIZE);
}

// Where the streams of a file whose table check_base takes end.
std::int64_t streams_end(std::span<const std::uint8_t> file) {
  // Only the distance from entry 0 counts: entries running from 4668 to 4678 end the streams at
  // 3718 + 16 * 10 = 3878.
  return static_cast<std::int64_t>(DATA_START) +
         std::int64_t{STREAM_UNIT} *
             (std::int64_t{table_entry(file, END_MARK_SLOT)} - std::int64_t{table_entry(file, 0)});
}

}  // namespace

std::vector<std::uint8_t> blank_song_file() {
  std::vector<std::uint8_t> file(DATA_START);
  const std::span<std::uint8_t> bytes(file);
  init_song_file_header(bytes.first<HEADER_SIZE>());
  init_song_directory(bytes.subspan<HEADER_SIZE, DIRECTORY_SIZE>());
  return file;
}

BaseCheck check_base(std::span<const std::uint8_t> base) {
  if (base.size() < HEADER_SIZE || std::memcmp(base.data(), MAGIC, MAGIC_SIZE) != 0) {
    return {BaseFault::not_a_song_file};
  }
  // Must come before the loop, which reads entries up to the end of the table.
  if (base.size() < DATA_START) return {BaseFault::directory_cut_short};
  for (StreamSlot s = 1; s < STREAM_ENTRY_COUNT; ++s) {
    // Equal neighbours pass, since they mark an empty slot.
    if (table_entry(base, s) < table_entry(base, s - 1)) return {BaseFault::table_goes_down, s};
  }
  const std::int64_t end = streams_end(base);
  // An end equal to the size is accepted; the base then has no bytes after its streams.
  if (end > static_cast<std::int64_t>(base.size())) {
    return {BaseFault::streams_past_end, 0, end};
  }
  return {};
}

std::int64_t base_fault_position(const BaseCheck& check, std::size_t base_size) {
  switch (check.fault) {
    case BaseFault::table_goes_down:
      return static_cast<std::int64_t>(STREAM_TABLE_POSITION) +
             std::int64_t{check.entry} * static_cast<std::int64_t>(STREAM_ENTRY_SIZE);
    case BaseFault::directory_cut_short:
    case BaseFault::streams_past_end:
      return static_cast<std::int64_t>(base_size);
    case BaseFault::none:
    case BaseFault::not_a_song_file:
      break;
  }
  return 0;
}

std::vector<int> empty_songs(std::span<const std::uint8_t> base) {
  std::vector<int> songs;
  for (int k = 0; k < SONG_COUNT; ++k) {
    // One comparison covers all the track slots of song k: entries never go down, so equal ends
    // mean that every entry between them is equal too.
    if (table_entry(base, song_track_slot(k, 0)) == table_entry(base, song_track_slot(k + 1, 0))) {
      songs.push_back(k);
    }
  }
  return songs;
}

std::optional<std::vector<int>> song_numbers(std::optional<int> first,
                                             const std::vector<int>& available, std::size_t count) {
  std::vector<int> numbers;
  if (first) {
    if (*first < 0 || static_cast<std::size_t>(SONG_COUNT - *first) < count) return std::nullopt;
    for (std::size_t i = 0; i < count; ++i) numbers.push_back(*first + static_cast<int>(i));
    return numbers;
  }
  // A count of 0 passes and gives an empty list, which is not the same as nothing.
  if (available.size() < count) return std::nullopt;
  numbers.assign(available.begin(), available.begin() + static_cast<std::ptrdiff_t>(count));
  return numbers;
}

WrittenSongFile write_song_file(std::span<const NumberedSong> songs) {
  // The temporary blank image lives until the call returns, and the result holds its own copy of
  // the bytes.
  return write_song_file(blank_song_file(), songs);
}

WrittenSongFile write_song_file(std::span<const std::uint8_t> base,
                                std::span<const NumberedSong> songs) {
  WrittenSongFile result;
  result.base = check_base(base);
  if (result.base.fault != BaseFault::none) {
    result.fault = SongWriteFault::base_refused;
    return result;
  }

  // The song written into each song number, if any.
  std::array<const SongToWrite*, SONG_COUNT> written{};
  for (const NumberedSong& numbered : songs) {
    // The range is tested before the number is used as an index. A null song is reported as a bad
    // number too, and a pointer already in place reveals a duplicate.
    if (numbered.number < 0 || numbered.number >= SONG_COUNT || numbered.song == nullptr ||
        written[static_cast<std::size_t>(numbered.number)] != nullptr) {
      result.fault = SongWriteFault::bad_song_number;
      return result;
    }
    written[static_cast<std::size_t>(numbered.number)] = numbered.song;
  }
  // The events of slot s when it is written, else null.
  const auto written_events = [&](StreamSlot s) -> const std::vector<std::uint8_t>* {
    // Pattern slots belong to no song, so they are kept from the base. For a written song the
    // pointer is non-null even when the slot has no events, which empties the slot instead of
    // keeping the old stream.
    if (s >= FIRST_PATTERN_SLOT) return nullptr;
    const SongToWrite* song = written[static_cast<std::size_t>(slot_song(s))];
    return song == nullptr ? nullptr : &song->streams[static_cast<std::size_t>(slot_track(s))];
  };

  // The new table, from entry 0 as it was; nothing is made when it would
  // pass the largest entry.
  std::array<std::uint32_t, STREAM_ENTRY_COUNT> entries{};
  entries[0] = table_entry(base, 0);
  for (StreamSlot s = 0; s < STREAM_SLOT_COUNT; ++s) {
    const std::vector<std::uint8_t>* events = written_events(s);
    // Rounds up to whole paragraphs: 20 bytes give (20 + 15) / 16 = 2, and 0 bytes give 0. The
    // kept slot's difference cannot wrap, as check_base has ruled out falling entries.
    const std::uint32_t paragraphs =
        events != nullptr ? static_cast<std::uint32_t>((events->size() + PARAGRAPH - 1) / PARAGRAPH)
                          : std::uint32_t{table_entry(base, s + 1)} - table_entry(base, s);
    const auto next = static_cast<std::size_t>(s) + 1;
    entries[next] = entries[next - 1] + paragraphs;
    // The sums are held in 32 bits so that an excess shows here instead of wrapping. From a first
    // entry of 4668, 60867 paragraphs fit.
    if (entries[next] > MAX_STREAM_ENTRY) {
      result.fault = SongWriteFault::too_many_paragraphs;
      return result;
    }
  }

  const auto base_end = static_cast<std::size_t>(streams_end(base));
  const std::span<const std::uint8_t> tail = base.subspan(base_end);
  std::vector<std::uint8_t>& file = result.bytes;
  // This is the exact final size, so the appends below need no reallocation.
  file.reserve(DATA_START + PARAGRAPH * (entries[END_MARK_SLOT] - entries[0]) + tail.size());
  // Brings the old records and table along; the loops below overwrite the written songs' records
  // and the whole table.
  file.assign(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(DATA_START));
  for (int k = 0; k < SONG_COUNT; ++k) {
    const SongToWrite* song = written[static_cast<std::size_t>(k)];
    if (song == nullptr) continue;
    std::copy(
        song->record.begin(), song->record.end(),
        file.begin() + static_cast<std::ptrdiff_t>(SONG_RECORDS_POSITION +
                                                   static_cast<std::size_t>(k) * SONG_RECORD_SIZE));
  }
  for (StreamSlot s = 0; s < STREAM_ENTRY_COUNT; ++s) {
    const auto at = static_cast<std::size_t>(s);
    write_le16(file, STREAM_TABLE_POSITION + at * STREAM_ENTRY_SIZE,
               static_cast<std::uint16_t>(entries[at]));
  }
  for (StreamSlot s = 0; s < STREAM_SLOT_COUNT; ++s) {
    if (const std::vector<std::uint8_t>* events = written_events(s)) {
      file.insert(file.end(), events->begin(), events->end());
      // Pads with zeros to where the next slot starts. If slot 0 has 20 bytes of events, they end
      // at 3738 and the file grows to 3718 + 32 = 3750. It never shrinks, as the paragraphs were
      // rounded up.
      file.resize(DATA_START + PARAGRAPH * (entries[static_cast<std::size_t>(s) + 1] - entries[0]),
                  0);
      continue;
    }
    // Kept streams are located through the base's own table, not the new entries, because a
    // written song before them may have moved their place in the new file.
    const std::size_t from =
        DATA_START + PARAGRAPH * (std::size_t{table_entry(base, s)} - table_entry(base, 0));
    const std::size_t to =
        DATA_START + PARAGRAPH * (std::size_t{table_entry(base, s + 1)} - table_entry(base, 0));
    file.insert(file.end(), base.begin() + static_cast<std::ptrdiff_t>(from),
                base.begin() + static_cast<std::ptrdiff_t>(to));
  }
  file.insert(file.end(), tail.begin(), tail.end());
  return result;
}

}  // namespace sngdump
