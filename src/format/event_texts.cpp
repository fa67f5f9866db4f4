#include <sngdump/format/event_texts.h>

#include <algorithm>
#include <cstring>

#include <sngdump/format/event_format.h>

namespace sngdump::detail {

std::array<std::array<KeptText, KEPT_VALUE_COUNT>, KEPT_FIELD_COUNT> kept_texts;

const KeptText& keep(KeptField field, std::uint16_t value) {
  const auto signed_value = static_cast<std::int16_t>(value);
  const char* text = "";
  switch (field) {
    case KeptField::position:
      text = position_string(value);
      break;
    case KeptField::length:
      text = length_string(value);
      break;
    case KeptField::note:
      // Note 60 is C4.
      text = note_name_octave(signed_value, -1);
      break;
    case KeptField::meter:
      text = meter_string(signed_value);
      break;
  }
  // Every caller passes a field of the enumeration and a value below the
  // count; the remainders say so to the compiler, which cannot see it
  // across the call.
  KeptText& entry =
      kept_texts[static_cast<std::size_t>(field) % KEPT_FIELD_COUNT][value % KEPT_VALUE_COUNT];
  const std::size_t size = std::min(std::strlen(text), entry.chars.size());
  std::memcpy(entry.chars.data(), text, size);
  entry.size = static_cast<std::uint8_t>(size);
  return entry;
}

}  // namespace sngdump::detail
