/*
 * Builds a whole song file in memory from an accepted base and the parts that replace some of its
 * own. check_base and read_song_base apply the same rules, one to bytes already held and the other
 * while reading no further than the table asks. write_song_file first works out the new table and
 * refuses a result that is too large, then lays out front part, streams and tail in file order.
 * The overload for numbered songs turns them into SongFileParts and hands over to the one for
 * parts. Bytes from read_song_base have no tail, so its caller runs copy_base_tail after writing
 * the result.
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

// Bytes of a base's tail written out at a time.
constexpr std::size_t TAIL_PIECE = 256 * 1024;

// Entry s (0..270) of the table in a file's front part.
std::uint16_t table_entry(std::span<const std::uint8_t> file, StreamSlot s) {
  return read_le16(file, STREAM_TABLE_POSITION + static_cast<std::size_t>(s) * STREAM_ENTRY_SIZE);
}

// Where the streams of a file whose table check_base takes end.
std::int64_t streams_end(std::span<const std::uint8_t> file) {
  // Only differences between entries count, so entry 0 may have any value: entries 4668 and 4678
  // give 3718 + 16 * 10 = 3878.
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
  // The size is tested first, so that memcmp does not read past a short input.
  if (base.size() < HEADER_SIZE || std::memcmp(base.data(), MAGIC, MAGIC_SIZE) != 0) {
    return {BaseFault::not_a_song_file};
  }
  if (base.size() < DATA_START) return {BaseFault::directory_cut_short};
  // Equal neighbours pass, being an unused slot. The subtractions in streams_end and
  // write_song_file rely on this order.
  for (StreamSlot s = 1; s < STREAM_ENTRY_COUNT; ++s) {
    if (table_entry(base, s) < table_entry(base, s - 1)) return {BaseFault::table_goes_down, s};
  }
  const std::int64_t end = streams_end(base);
  // An end equal to the size passes: the base then has no bytes after its last stream.
  if (end > static_cast<std::int64_t>(base.size())) {
    return {BaseFault::streams_past_end, 0, end};
  }
  return {};
}

SongBaseRead read_song_base(SongFile& file) {
  SongBaseRead read;
  std::vector<std::uint8_t>& bytes = read.bytes;
  // Reads the bytes up to end that are not held yet; false when the file
  // ended or failed first (read.check says which).
  const auto read_to = [&](std::size_t end, BaseFault short_fault) {
    // Each call goes on where the last one stopped. The vector grows to make room and is then cut
    // back to what arrived, so its size is the count of bytes really read.
    const std::size_t held = bytes.size();
    bytes.resize(end);
    const std::size_t got =
        file.read_at(static_cast<std::int64_t>(held), std::span(bytes).subspan(held));
    bytes.resize(held + got);
    // A failed read also comes up short, so the error is tested before the count; otherwise it
    // would be reported as a file that ends too soon.
    if (file.error() != 0) {
      read.check = {BaseFault::cannot_read, 0, 0, file.error()};
      return false;
    }
    if (bytes.size() < end) {
      read.check = {short_fault};
      read.size = static_cast<std::int64_t>(bytes.size());
      return false;
    }
    return true;
  };
  if (!read_to(HEADER_SIZE, BaseFault::not_a_song_file)) return read;
  if (std::memcmp(bytes.data(), MAGIC, MAGIC_SIZE) != 0) {
    read.check = {BaseFault::not_a_song_file};
    return read;
  }
  if (!read_to(DATA_START, BaseFault::directory_cut_short)) return read;
  // The table decides how far the streams go; check_base then finds the
  // verdict on the bytes up to there as on the whole file.
  for (StreamSlot s = 1; s < STREAM_ENTRY_COUNT; ++s) {
    if (table_entry(bytes, s) < table_entry(bytes, s - 1)) {
      read.check = {BaseFault::table_goes_down, s};
      return read;
    }
  }
  // The loop above ensures that end is not below DATA_START, so read_to only ever grows the
  // vector. A smaller end would make its subspan start past the vector's end.
  const std::int64_t end = streams_end(bytes);
  if (!read_to(static_cast<std::size_t>(end), BaseFault::streams_past_end)) {
    // read_to may also have failed with cannot_read, which carries no stream end.
    if (read.check.fault == BaseFault::streams_past_end) read.check.streams_end = end;
    return read;
  }
  read.check = check_base(bytes);
  return read;
}

BaseTailCopy copy_base_tail(SongFile& base, std::int64_t from, OutputSink& out) {
  BaseTailCopy copy;
  std::vector<std::uint8_t> piece(TAIL_PIECE);
  for (std::int64_t at = from;;) {
    const std::size_t got = base.read_at(at, piece);
    // Tested before the write, so a piece whose read failed does not reach the sink; copy.bytes
    // then counts the pieces written before it.
    if (base.error() != 0) {
      copy.fault = BaseFault::cannot_read;
      copy.error = base.error();
      return copy;
    }
    // Only an empty read ends the loop; a short piece just moves the position on by what came.
    if (got == 0) return copy;
    out.write(std::span<const std::uint8_t>(piece).first(got));
    at += static_cast<std::int64_t>(got);
    copy.bytes += static_cast<std::int64_t>(got);
  }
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
    case BaseFault::cannot_read:
      break;
  }
  return 0;
}

std::vector<int> empty_songs(std::span<const std::uint8_t> base) {
  std::vector<int> songs;
  for (int k = 0; k < SONG_COUNT; ++k) {
    // The entries never go down, so when the first entry of this song equals that of the next, all
    // entries between are equal too and none of its slots is in use.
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
  if (available.size() < count) return std::nullopt;
  // With 2, 5 and 7 available and a count of 2, songs 2 and 5 are taken.
  numbers.assign(available.begin(), available.begin() + static_cast<std::ptrdiff_t>(count));
  return numbers;
}

WrittenSongFile write_song_file(std::span<const std::uint8_t> base, const SongFileParts& parts) {
  WrittenSongFile result;
  result.base = check_base(base);
  if (result.base.fault != BaseFault::none) {
    result.fault = SongWriteFault::base_refused;
    return result;
  }

  // The base's extent of slot s, which check_base has found within the file.
  const std::uint16_t first = table_entry(base, 0);
  const auto kept = [&](StreamSlot s) {
    const std::size_t from = DATA_START + PARAGRAPH * (std::size_t{table_entry(base, s)} - first);
    const std::size_t to = DATA_START + PARAGRAPH * (std::size_t{table_entry(base, s + 1)} - first);
    return base.subspan(from, to - from);
  };
  // Rounds up: 0 bytes take 0 paragraphs, 16 take 1 and 20 take 2.
  const auto paragraphs = [](std::size_t bytes) {
    return static_cast<std::uint32_t>((bytes + PARAGRAPH - 1) / PARAGRAPH);
  };

  // The new table, from entry 0 as it was; its sum in 64 bits, so that a file
  // too large is refused with the size it would have.
  std::array<std::uint64_t, STREAM_ENTRY_COUNT> entries{};
  entries[0] = first;
  for (StreamSlot s = 0; s < STREAM_SLOT_COUNT; ++s) {
    const auto at = static_cast<std::size_t>(s);
    const std::optional<StreamRun>& run = parts.streams[at];
    // A kept extent is already a multiple of 16 bytes, so rounding leaves it unchanged. From entry
    // 4668, a run of 20 bytes makes the next entry 4670.
    entries[at + 1] = entries[at] + (run ? paragraphs(run->size()) : paragraphs(kept(s).size()));
  }
  result.first_entry = first;
  // Set before the limit is tested, so a refusal can still tell the size.
  result.stream_bytes = static_cast<std::int64_t>(PARAGRAPH * (entries[END_MARK_SLOT] - first));
  // The last entry is the largest, so this one test covers the whole table and the later cast to
  // 16 bits loses nothing.
  if (entries[END_MARK_SLOT] > MAX_STREAM_ENTRY) {
    result.fault = SongWriteFault::too_many_paragraphs;
    return result;
  }

  const auto base_end = static_cast<std::size_t>(streams_end(base));
  const std::span<const std::uint8_t> tail = base.subspan(base_end);
  std::vector<std::uint8_t>& file = result.bytes;
  // This is the final size, so the inserts below need no reallocation.
  file.reserve(DATA_START + static_cast<std::size_t>(result.stream_bytes) + tail.size());
  file.assign(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(DATA_START));
  for (std::size_t k = 0; k < parts.records.size(); ++k) {
    if (!parts.records[k]) continue;
    std::copy(
        parts.records[k]->begin(), parts.records[k]->end(),
        file.begin() + static_cast<std::ptrdiff_t>(SONG_RECORDS_POSITION + k * SONG_RECORD_SIZE));
  }
  for (std::size_t p = 0; p < parts.pattern_entries.size(); ++p) {
    if (!parts.pattern_entries[p]) continue;
    std::copy(parts.pattern_entries[p]->begin(), parts.pattern_entries[p]->end(),
              file.begin() +
                  static_cast<std::ptrdiff_t>(PATTERN_ENTRIES_POSITION + p * PATTERN_ENTRY_SIZE));
  }
  // Must follow the copy of the front part, which brought the base's old table with it.
  for (std::size_t at = 0; at < entries.size(); ++at) {
    write_le16(file, STREAM_TABLE_POSITION + at * STREAM_ENTRY_SIZE,
               static_cast<std::uint16_t>(entries[at]));
  }
  for (StreamSlot s = 0; s < STREAM_SLOT_COUNT; ++s) {
    const auto at = static_cast<std::size_t>(s);
    if (const std::optional<StreamRun>& run = parts.streams[at]) {
      file.insert(file.end(), run->bytes.begin(), run->bytes.end());
      // Adds the run's own zeros and the padding in one step: 20 bytes with 4 zeros fill 2
      // paragraphs, so 12 zeros follow. The entries counted both, so this never cuts bytes off.
      file.resize(DATA_START + PARAGRAPH * (entries[at + 1] - first), 0);
      continue;
    }
    const std::span<const std::uint8_t> bytes = kept(s);
    file.insert(file.end(), bytes.begin(), bytes.end());
  }
  file.insert(file.end(), tail.begin(), tail.end());
  return result;
}

WrittenSongFile write_song_file(std::span<const NumberedSong> songs) {
  // The temporary blank image lives until the call returns, and the result owns its bytes.
  return write_song_file(blank_song_file(), songs);
}

WrittenSongFile write_song_file(std::span<const std::uint8_t> base,
                                std::span<const NumberedSong> songs) {
  SongFileParts parts;
  std::array<bool, SONG_COUNT> written{};
  for (const NumberedSong& numbered : songs) {
    // The range tests come first because the number then indexes written. A null song is refused
    // with the same fault.
    if (numbered.number < 0 || numbered.number >= SONG_COUNT || numbered.song == nullptr ||
        written[static_cast<std::size_t>(numbered.number)]) {
      WrittenSongFile result;
      result.fault = SongWriteFault::bad_song_number;
      return result;
    }
    written[static_cast<std::size_t>(numbered.number)] = true;
    // Only a view is stored, here and for the streams, so the songs must stay unchanged until the
    // file is made.
    parts.records[static_cast<std::size_t>(numbered.number)] =
        std::span<const std::uint8_t, SONG_RECORD_SIZE>(numbered.song->record);
    for (int t = 0; t < TRACK_SLOTS_PER_SONG; ++t) {
      // Empty streams are given too: a slot left out would keep the base's old stream under the
      // new record.
      parts.streams[static_cast<std::size_t>(song_track_slot(numbered.number, t))] =
          StreamRun{numbered.song->streams[static_cast<std::size_t>(t)], 0};
    }
  }
  return write_song_file(base, parts);
}

}  // namespace sngdump
