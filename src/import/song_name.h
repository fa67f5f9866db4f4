// The name of a song made from a MIDI file, as a song record stores it: ten
// bytes of printable ASCII, padded with blanks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <sngdump/midi/midi_reader.h>
#include <sngdump/songfile/layout.h>

namespace sngdump {

// The stored form of a song name: each character outside 0x20..0x7E as one
// '?' (a well-formed UTF-8 sequence is one character, any other byte outside
// the range one too), cut to 10 characters and padded with blanks.
using StoredName = std::array<std::uint8_t, SONG_NAME_SIZE>;
struct SongName {
  StoredName bytes{};
  bool cut = false;  // the text had more than 10 characters
};
SongName song_name_of(std::span<const std::uint8_t> text);

// The bytes of the UTF-8 character at the start of text: those of a
// well-formed sequence, else 1 (0 for no text).
std::size_t utf8_sequence_size(std::span<const std::uint8_t> text);

// The name of a song made from a MIDI file: the name given; else the first
// track name of its first track when that holds anything but blanks; else the
// file name without its folder and extension ("MIDI" for standard input, "-").
SongName imported_song_name(const std::optional<std::string>& given,
                            const MidiTrackInfo* first_track, std::string_view file_name);

// The name of piece i (from 0) of a song split into several: the song's own
// for the first; then the name without its padding, cut so that "#" and i + 1
// follow it within 10 bytes ("Long#2").
StoredName piece_name(const StoredName& name, std::size_t piece);

}  // namespace sngdump
