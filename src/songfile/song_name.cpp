#include <sngdump/songfile/song_name.h>

#include <sngdump/songfile/midi_conventions.h>

namespace sngdump {

namespace {

constexpr std::uint8_t BLANK = ' ';

}  // namespace

std::size_t utf8_sequence_size(std::span<const std::uint8_t> text) {
  // The well-formed sequences: a lead byte, and continuation bytes 80..BF,
  // the second of them in a narrower range after E0, ED, F0 and F4 (no
  // overlong forms, no surrogates, nothing above U+10FFFF).
  struct Lead {
    std::uint8_t first, last;  // the lead bytes
    std::uint8_t size;
    std::uint8_t second_min, second_max;
  };
  static constexpr Lead LEADS[] = {
      {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
      {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
      {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
  };
  if (text.empty()) return 0;
  for (const Lead& lead : LEADS) {
    if (text[0] < lead.first || text[0] > lead.last) continue;
    if (text.size() < lead.size || text[1] < lead.second_min || text[1] > lead.second_max) return 1;
    for (std::size_t i = 2; i < lead.size; ++i) {
      if (text[i] < 0x80 || text[i] > 0xBF) return 1;
    }
    return lead.size;
  }
  return 1;
}

SongName song_name_of(std::span<const std::uint8_t> text) {
  SongName name;
  name.bytes.fill(BLANK);
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size(); ++characters) {
    const std::size_t size = utf8_sequence_size(text.subspan(at));
    if (characters < name.bytes.size()) {
      // A character of several bytes (its lead byte above 0x7F) is one '?'.
      name.bytes[characters] = static_cast<std::uint8_t>(printable_char(text[at]));
    }
    at += size;
  }
  name.cut = characters > name.bytes.size();
  return name;
}

SongName song_name_of(std::string_view text) {
  return song_name_of(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace sngdump
