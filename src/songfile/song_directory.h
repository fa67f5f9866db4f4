// The front part of a song file (header, song records, pattern entries and the
// stream offset table) and how a stream is found from it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/song_file.h>
#include <sngdump/songfile/track_setup.h>

namespace sngdump {

// The 16-byte header: the magic "KORG" and twelve bytes not examined.
struct SongFileHeader {
  std::array<std::uint8_t, HEADER_SIZE> bytes{};
};

// One song: its name field, its sixteen track setups and bytes carried as they are.
struct SongRecord {
  std::array<std::uint8_t, SONG_RECORD_SIZE> bytes{};

  // The 10-byte name field; a NUL ends the name early, a full name has none.
  std::span<const std::uint8_t, SONG_NAME_SIZE> name_field() const {
    return std::span<const std::uint8_t, SONG_RECORD_SIZE>(bytes)
        .subspan<SONG_NAME_OFFSET, SONG_NAME_SIZE>();
  }

  // The name: the bytes of the name field up to a NUL, at most all ten.
  std::span<const std::uint8_t> name() const {
    const auto field = name_field();
    return field.first(static_cast<std::size_t>(
        std::find(field.begin(), field.end(), std::uint8_t{0}) - field.begin()));
  }

  // The name without the blanks that pad it to the end of its field, as a
  // song's name is shown outside the song file ("Ballad    " is "Ballad").
  std::span<const std::uint8_t> unpadded_name() const {
    std::span<const std::uint8_t> text = name();
    while (!text.empty() && text.back() == ' ') text = text.first(text.size() - 1);
    return text;
  }

  // The setup of track slot 0..15.
  TrackSetup setup(int slot) const {
    const std::size_t offset = SONG_SETUPS_OFFSET + static_cast<std::size_t>(slot) * SETUP_SIZE;
    return TrackSetup(std::span<const std::uint8_t, SETUP_SIZE>(bytes.data() + offset, SETUP_SIZE));
  }
};

// One 2-byte pattern entry; the listing steps over them, a copy of a pattern
// takes them along.
struct PatternEntry {
  std::array<std::uint8_t, PATTERN_ENTRY_SIZE> bytes{};
};

// Index into the stream offset table: 0..169 song tracks, 170..269 patterns,
// 270 the end mark.
using StreamSlot = int;

// The 271 unsigned 16-bit entries, in 16-byte units, that place the streams.
struct StreamOffsetTable {
  std::array<std::uint8_t, STREAM_TABLE_SIZE> bytes{};

  // Entry s (0..270).
  std::uint16_t entry(StreamSlot s) const;
};

// The ten song records, the hundred pattern entries and the stream offset
// table, as a reader keeps them.
struct SongDirectory {
  std::array<SongRecord, SONG_COUNT> songs{};
  std::array<PatternEntry, PATTERN_COUNT> patterns{};
  StreamOffsetTable table{};
};

// Returns the song that stream slot s (0..169) belongs to.
constexpr int slot_song(StreamSlot s) {
  return s / TRACK_SLOTS_PER_SONG;
}

// Returns the track slot (0..16) of stream slot s (0..169) within its song.
constexpr int slot_track(StreamSlot s) {
  return s % TRACK_SLOTS_PER_SONG;
}

// Returns the stream slot of track slot 0..16 of song 0..9.
constexpr StreamSlot song_track_slot(int song, int track) {
  return song * TRACK_SLOTS_PER_SONG + track;
}

// Why the front part of a file does not read as a song file's.
enum class SongFileFault {
  none,
  not_a_song_file,      // shorter than a header, or no magic
  directory_cut_short,  // the directory does not arrive whole
  cannot_read,          // a read of the file failed: the file's error() says why
};

// Reads the first N bytes of the file into buffer from its start; none when
// they all arrived and begin with the magic, cannot_read when a read failed,
// else not_a_song_file (also when there is no file).
SongFileFault probe_header_n(SongFile* file, std::span<std::uint8_t> buffer);

// The header probe of the listing: 16 bytes.
SongFileFault probe_header(SongFile* file, SongFileHeader& header);

// Probes of the longer header forms: 32 and 88 bytes.
SongFileFault probe_header_32(SongFile* file, std::span<std::uint8_t, 32> buffer);
SongFileFault probe_header_88(SongFile* file, std::span<std::uint8_t, 88> buffer);

// Reads the records, the pattern entries and the table from position 16, one
// read request for each record and entry and one for the table;
// directory_cut_short at the first read that comes up short (cannot_read
// when it failed). After none the position is the data start.
SongFileFault read_song_directory(SongFile& file, SongDirectory& directory);

// True when slot s (0..269) has no stream: its entry equals the next one.
bool stream_is_empty(const StreamOffsetTable& table, StreamSlot s);

// True when song k (0..9) is empty: entry 17k equals entry 17k + 17.
bool song_is_empty(const StreamOffsetTable& table, int k);

// The position of slot s's stream: data_start + 16 * (entry s - entry 0), in
// 32-bit signed arithmetic with the entries taken as unsigned.
std::int32_t stream_position(const StreamOffsetTable& table, StreamSlot s, std::int32_t data_start);

}  // namespace sngdump
