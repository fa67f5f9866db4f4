/*
 * Recognises a song file by its first bytes, loads its directory into fixed arrays and works out
 * stream positions from the table. A probe rewinds the file first, but the directory read starts
 * wherever the file stands, so it has to follow a 16-byte probe directly.
 */
#include <sngdump/songfile/song_directory.h>

#include <cstring>

#include <sngdump/songfile/bytes.h>

namespace sngdump {

std::uint16_t StreamOffsetTable::entry(StreamSlot s) const {
  return read_le16(bytes, static_cast<std::size_t>(s) * STREAM_ENTRY_SIZE);
}

SongFileFault probe_header_n(SongFile* file, std::span<std::uint8_t> buffer) {
  if (file == nullptr) return SongFileFault::not_a_song_file;
  file->seek(0);
  // With items of one byte the result is a byte count; a short file and a failed read both fall
  // below the size, and only error() tells them apart.
  if (file->read(buffer.data(), 1, buffer.size()) < buffer.size()) {
    return file->error() != 0 ? SongFileFault::cannot_read : SongFileFault::not_a_song_file;
  }
  return std::memcmp(buffer.data(), MAGIC, MAGIC_SIZE) == 0 ? SongFileFault::none
                                                            : SongFileFault::not_a_song_file;
}

SongFileFault probe_header(SongFile* file, SongFileHeader& header) {
  return probe_header_n(file, header.bytes);
}

SongFileFault probe_header_32(SongFile* file, std::span<std::uint8_t, 32> buffer) {
  return probe_header_n(file, buffer);
}

SongFileFault probe_header_88(SongFile* file, std::span<std::uint8_t, 88> buffer) {
  return probe_header_n(file, buffer);
}

SongFileFault read_song_directory(SongFile& file, SongDirectory& directory) {
  const auto cut_short = [&file] {
    return file.error() != 0 ? SongFileFault::cannot_read : SongFileFault::directory_cut_short;
  };
  // No seeks from here on: the order of the three reads is the order in the file.
  for (SongRecord& record : directory.songs) {
    if (file.read(record.bytes.data(), record.bytes.size(), 1) != 1) return cut_short();
  }
  for (PatternEntry& entry : directory.patterns) {
    if (file.read(entry.bytes.data(), entry.bytes.size(), 1) != 1) return cut_short();
  }
  if (file.read(directory.table.bytes.data(), directory.table.bytes.size(), 1) != 1) {
    return cut_short();
  }
  return SongFileFault::none;
}

bool stream_is_empty(const StreamOffsetTable& table, StreamSlot s) {
  return table.entry(s) == table.entry(s + 1);
}

// Song 9 compares entry 153 with entry 170, the first pattern's.
bool song_is_empty(const StreamOffsetTable& table, int k) {
  return table.entry(song_track_slot(k, 0)) == table.entry(song_track_slot(k + 1, 0));
}

std::int32_t stream_position(const StreamOffsetTable& table, StreamSlot s,
                             std::int32_t data_start) {
  // Summed in 64 bits so that nothing overflows on the way: data_start 1000 with entries 2 and 5
  // gives 1000 - 32 + 80 = 1048.
  const std::int64_t position = std::int64_t{data_start} -
                                STREAM_UNIT * std::int64_t{table.entry(0)} +
                                STREAM_UNIT * std::int64_t{table.entry(s)};
  // Positions are 32-bit numbers: keep the low 32 bits, as 32-bit arithmetic does.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(position & 0xFFFFFFFF));
}

}  // namespace sngdump
