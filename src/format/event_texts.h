// The texts of the event formatters for every value that an event's fields
// hold: positions and lengths 0..511, note numbers 0..127 (named with octave
// offset -1, so that 60 is C4) and meter codes 0..63. Events come by the
// million and their fields take few values, so each text is asked of its
// formatter the first time it is needed and kept for the run.
//
// Asking for a text may overwrite the buffer of the formatter that makes it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sngdump {

namespace detail {

// The fields whose texts are kept, each by values 0..511 at most.
enum class KeptField : std::uint8_t { position, length, note, meter };
inline constexpr std::size_t KEPT_FIELD_COUNT = 4;
inline constexpr std::size_t KEPT_VALUE_COUNT = 512;

// One formatter result; every result is at least one character, so a size of
// 0 marks one not yet asked.
struct KeptText {
  std::array<char, 7> chars{};
  std::uint8_t size = 0;
};

extern std::array<std::array<KeptText, KEPT_VALUE_COUNT>, KEPT_FIELD_COUNT> kept_texts;

// Asks the formatter of field for the text of value and keeps it.
const KeptText& keep(KeptField field, std::uint16_t value);

inline std::string_view kept(KeptField field, std::uint16_t value) {
  const KeptText& text = kept_texts[static_cast<std::size_t>(field)][value];
  const KeptText& known = text.size != 0 ? text : keep(field, value);
  return {known.chars.data(), known.size};
}

}  // namespace detail

// position_string of ticks 0..511 ("1.00", "TIE"); only the low 9 bits count.
inline std::string_view position_text(std::uint16_t ticks) {
  return detail::kept(detail::KeptField::position, ticks & 0x1FFu);
}

// length_string of ticks 0..511 ("0.90", "TIE"); only the low 9 bits count.
inline std::string_view length_text(std::uint16_t ticks) {
  return detail::kept(detail::KeptField::length, ticks & 0x1FFu);
}

// note_name_octave of note 0..127 with octave offset -1 ("C4" for 60); only
// the low 7 bits count.
inline std::string_view note_text(std::uint8_t note) {
  return detail::kept(detail::KeptField::note, note & 0x7Fu);
}

// meter_string of code 0..63 ("4/4", "?/?"); only the low 6 bits count.
inline std::string_view meter_text(std::uint8_t code) {
  return detail::kept(detail::KeptField::meter, code & 0x3Fu);
}

}  // namespace sngdump
