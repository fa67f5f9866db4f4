// The front part of a blank song file, built in memory, and the readers of
// fixed-size fields that go with it.
#pragma once

#include <cstdint>
#include <span>

#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/song_file.h>

namespace sngdump {

// Fills a 16-byte buffer with the blank header: "KORG", 0x39, 0, 1, zeros.
void init_song_file_header(std::span<std::uint8_t, HEADER_SIZE> header);

// Fills a 296-byte buffer with a blank song record named "New Song  ".
void init_song_record(std::span<std::uint8_t, SONG_RECORD_SIZE> record);

// Fills a 2-byte buffer with a blank pattern entry: 19, 1.
void init_pattern_entry(std::span<std::uint8_t, PATTERN_ENTRY_SIZE> entry);

// Fills a 3702-byte buffer with the blank directory: ten blank records, a
// hundred blank pattern entries and a table whose 271 entries all hold 0x123C.
void init_song_directory(std::span<std::uint8_t, DIRECTORY_SIZE> directory);

// The value of every entry of a blank stream offset table.
inline constexpr std::uint16_t BLANK_STREAM_ENTRY = 0x123C;

// Size of a name buffer: the 10-character field and a NUL.
inline constexpr std::size_t NAME_BUFFER_SIZE = SONG_NAME_SIZE + 1;

// Why a name field did not arrive whole.
enum class NameFieldFault {
  none,
  cut_short,  // fewer than 10 bytes were left
};

// Reads a 10-character name field from the current position into name and
// ends it with a NUL; cut_short when fewer than ten bytes arrived. After a
// short read the NUL follows the bytes that did arrive, so name is always a
// string.
NameFieldFault read_name_field(SongFile& file, std::span<char, NAME_BUFFER_SIZE> name);

}  // namespace sngdump
