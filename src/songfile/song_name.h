// A song's name as a song file stores it, from a name as a user writes it.
//
// The name field holds ten bytes of printable ASCII, padded with blanks. A
// name given in any other text keeps its printable ASCII characters and
// shows each other character as one '?': a sequence of bytes that is
// well-formed UTF-8 is one character ("é", two bytes, is one '?'), and every
// other byte outside printable ASCII is one character too. The name is then
// cut to ten characters.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include <sngdump/songfile/layout.h>

namespace sngdump {

// What pads a name field.
inline constexpr std::uint8_t NAME_PAD = ' ';

// A name field and whether the name had to be cut to fit it.
struct StoredSongName {
  std::array<std::uint8_t, SONG_NAME_SIZE> field{};
  bool cut = false;  // the name had more than ten characters, blanks included
};

// The name field of a song named text.
StoredSongName stored_song_name(std::string_view text);

// The length of the well-formed UTF-8 sequence that starts bytes (2..4), or
// 0 when none does (an ASCII byte included).
std::size_t utf8_sequence_length(std::span<const std::uint8_t> bytes);

}  // namespace sngdump
