#include <sngdump/songfile/song_name.h>

#include <sngdump/songfile/midi_conventions.h>

namespace sngdump {

namespace {

constexpr bool continuation(std::uint8_t b, std::uint8_t low = 0x80, std::uint8_t high = 0xBF) {
  return b >= low && b <= high;
}

}  // namespace

std::size_t utf8_sequence_length(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return 0;
  const std::uint8_t lead = bytes[0];
  // The well-formed sequences: the lead byte fixes the length and the range
  // of the byte after it (no overlong forms, no surrogates, nothing past
  // U+10FFFF); later bytes are 0x80..0xBF.
  struct Form {
    std::uint8_t first_lead, last_lead;  // lead bytes
    std::size_t length;                  // bytes in all
    std::uint8_t low, high;              // the byte after the lead
  };
  constexpr Form FORMS[] = {
      {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
      {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
      {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
  };
  const Form* form = nullptr;
  for (const Form& f : FORMS) {
    if (lead >= f.first_lead && lead <= f.last_lead) form = &f;
  }
  if (form == nullptr) return 0;
  const std::size_t length = form->length;
  const std::uint8_t low = form->low;
  const std::uint8_t high = form->high;
  if (bytes.size() < length || !continuation(bytes[1], low, high)) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!continuation(bytes[i])) return 0;
  }
  return length;
}

StoredSongName stored_song_name(std::string_view text) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
  StoredSongName name;
  name.field.fill(NAME_PAD);
  std::size_t characters = 0;
  for (std::size_t at = 0; at < bytes.size(); ++characters) {
    if (characters == SONG_NAME_SIZE) {
      name.cut = true;
      break;
    }
    const auto shown = static_cast<std::uint8_t>(printable_char(bytes[at]));
    const bool printable = shown == bytes[at];
    name.field[characters] = shown;
    const std::size_t sequence = printable ? 0 : utf8_sequence_length(bytes.subspan(at));
    at += sequence > 0 ? sequence : 1;
  }
  return name;
}

}  // namespace sngdump
