// A song's name as a song record stores it: ten bytes of printable ASCII,
// padded with blanks, from a name as a user or a MIDI file writes it.
//
// Printable ASCII (0x20..0x7E) is kept as it is; each other character is one
// '?': a sequence of bytes that is well-formed UTF-8 is one character ("é",
// two bytes, is one '?'), and every other byte outside printable ASCII is
// one character too. The name is then cut to ten characters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <sngdump/songfile/layout.h>

namespace sngdump {

// A byte of a name as a text shows it (a MIDI track name, a picture, a
// message): printable ASCII as it is, any other byte as '?'.
constexpr char printable_char(std::uint8_t byte) {
  return byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '?';
}

// The stored form of a song name, and whether the name had to be cut to fit.
using StoredName = std::array<std::uint8_t, SONG_NAME_SIZE>;
struct SongName {
  StoredName bytes{};
  bool cut = false;  // the text had more than 10 characters, blanks included
};

// The stored form of the name text.
SongName song_name_of(std::span<const std::uint8_t> text);
SongName song_name_of(std::string_view text);

// The bytes of the UTF-8 character at the start of text: those of a
// well-formed sequence, else 1 (0 for no text).
std::size_t utf8_sequence_size(std::span<const std::uint8_t> text);

}  // namespace sngdump
