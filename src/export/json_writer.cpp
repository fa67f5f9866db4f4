#include <sngdump/export/json_writer.h>

#include <algorithm>
#include <cstring>

#include <sngdump/format/digits.h>

namespace sngdump {

namespace {

// Blanks of indentation per level.
constexpr std::size_t INDENT = 2;

// Longest text of one byte of a string: \u00XX.
constexpr std::size_t ESCAPE_SIZE = 6;

// The bytes a string holds as they are: printable ASCII but '"' and '\'.
constexpr std::array<bool, 256> AS_IS = [] {
  std::array<bool, 256> as_is{};
  for (int b = 0x20; b <= 0x7E; ++b) as_is[static_cast<std::size_t>(b)] = b != '"' && b != '\\';
  return as_is;
}();

// The same in valid UTF-8 text, where every byte from 0x80 on belongs to a
// character beyond ASCII.
constexpr std::array<bool, 256> AS_IS_IN_TEXT = [] {
  std::array<bool, 256> as_is = AS_IS;
  for (std::size_t b = 0x80; b <= 0xFF; ++b) as_is[b] = true;
  return as_is;
}();

// True when bytes are valid UTF-8: every character in its shortest form, none
// a surrogate or beyond U+10FFFF.
bool is_valid_utf8(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The bytes that follow the lead, and the range the first of them must
    // lie in (the others lie in 0x80..0xBF).
    std::size_t more = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      if (lead == 0xE0) low = 0xA0;   // no overlong form
      if (lead == 0xED) high = 0x9F;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      if (lead == 0xF0) low = 0x90;   // no overlong form
      if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
      return false;
    }
    if (bytes.size() - i <= more) return false;
    if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
    for (std::size_t k = 2; k <= more; ++k) {
      if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return false;
    }
    i += more + 1;
  }
  return true;
}

}  // namespace

JsonWriter::JsonWriter(OutputSink& out, JsonStyle style) : out_(out), style_(style) {
  frames_.reserve(8);
}

JsonWriter::~JsonWriter() {
  drain();
}

void JsonWriter::drain() {
  if (used_ > 0) out_.write(std::string_view(buffer_.data(), used_));
  used_ = 0;
}

void JsonWriter::raw(std::string_view text) {
  if (text.size() > buffer_.size() - used_) {
    drain();
    if (text.size() >= buffer_.size()) {
      out_.write(text);
      return;
    }
  }
  std::memcpy(buffer_.data() + used_, text.data(), text.size());
  used_ += text.size();
}

void JsonWriter::line_break(std::size_t depth) {
  const std::size_t blanks = depth * INDENT;
  if (blanks + 1 > buffer_.size()) {
    // Deeper than any document of this project goes; kept correct anyway.
    raw('\n');
    for (std::size_t i = 0; i < blanks; ++i) raw(' ');
    return;
  }
  char* at = reserve(blanks + 1);
  at[0] = '\n';
  std::memset(at + 1, ' ', blanks);
  used_ += blanks + 1;
}

void JsonWriter::separate_member_slowly() {
  if (frames_.empty()) return;
  Frame& frame = frames_.back();
  const bool first = frame.empty;
  frame.empty = false;
  if (!first) raw(',');
  switch (frame.layout) {
    case JsonLayout::block:
      if (style_ == JsonStyle::indented) line_break(frames_.size());
      break;
    case JsonLayout::line:
      if (!first && style_ == JsonStyle::indented) raw(' ');
      break;
    case JsonLayout::rows:
      if (style_ == JsonStyle::indented) {
        line_break(frames_.size());
      } else {
        raw('\n');
      }
      break;
  }
}

void JsonWriter::open(char bracket, JsonLayout layout) {
  separate();
  raw(bracket);
  const bool inside_line = !frames_.empty() && frames_.back().layout == JsonLayout::line;
  frames_.push_back({inside_line ? JsonLayout::line : layout, true});
}

void JsonWriter::close(char bracket) {
  const Frame frame = frames_.back();
  frames_.pop_back();
  if (!frame.empty && frame.layout != JsonLayout::line) {
    if (style_ == JsonStyle::indented) {
      line_break(frames_.size());
    } else if (frame.layout == JsonLayout::rows) {
      raw('\n');
    }
  }
  raw(bracket);
}

void JsonWriter::begin_object(JsonLayout layout) {
  open('{', layout);
}

void JsonWriter::end_object() {
  close('}');
}

void JsonWriter::begin_array(JsonLayout layout) {
  open('[', layout);
}

void JsonWriter::end_array() {
  close(']');
}

void JsonWriter::number(std::int64_t value) {
  separate();
  digits(value);
}

void JsonWriter::digits(std::int64_t value) {
  char* const at = reserve(DECIMAL_SIZE);
  used_ += static_cast<std::size_t>(write_decimal(at, value) - at);
}

void JsonWriter::boolean(bool value) {
  separate();
  raw(value ? std::string_view("true") : std::string_view("false"));
}

void JsonWriter::null() {
  separate();
  raw(std::string_view("null"));
}

void JsonWriter::string(std::span<const std::uint8_t> bytes) {
  separate();
  quoted(bytes);
}

void JsonWriter::string(std::string_view text) {
  string(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                       text.size()));
}

void JsonWriter::text_or_bytes(std::string_view text) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
  separate();
  quoted(bytes, is_valid_utf8(bytes) ? AS_IS_IN_TEXT : AS_IS);
}

void JsonWriter::quoted(std::span<const std::uint8_t> bytes) {
  quoted(bytes, AS_IS);
}

void JsonWriter::quoted(std::span<const std::uint8_t> bytes, const std::array<bool, 256>& as_is) {
  raw('"');
  // Pieces small enough that each, escaped whole, fits in the block.
  constexpr std::size_t PIECE = 512;
  for (std::size_t from = 0; from < bytes.size(); from += PIECE) {
    const std::span<const std::uint8_t> piece =
        bytes.subspan(from, std::min(PIECE, bytes.size() - from));
    char* const begin = reserve(piece.size() * ESCAPE_SIZE);
    char* out = begin;
    for (const std::uint8_t byte : piece) {
      if (as_is[byte]) {
        *out++ = static_cast<char>(byte);
      } else if (byte == '"' || byte == '\\') {
        *out++ = '\\';
        *out++ = static_cast<char>(byte);
      } else {
        *out++ = '\\';
        *out++ = 'u';
        *out++ = '0';
        *out++ = '0';
        *out++ = HEX_DIGITS[byte >> 4];
        *out++ = HEX_DIGITS[byte & 0x0F];
      }
    }
    used_ += static_cast<std::size_t>(out - begin);
  }
  raw('"');
}

void JsonWriter::hex(std::span<const std::uint8_t> bytes) {
  separate();
  hex_digits(bytes);
}

void JsonWriter::hex_digits(std::span<const std::uint8_t> bytes) {
  raw('"');
  constexpr std::size_t PIECE = 512;
  for (std::size_t from = 0; from < bytes.size(); from += PIECE) {
    const std::span<const std::uint8_t> piece =
        bytes.subspan(from, std::min(PIECE, bytes.size() - from));
    char* out = reserve(2 * piece.size());
    for (const std::uint8_t byte : piece) {
      *out++ = HEX_DIGITS[byte >> 4];
      *out++ = HEX_DIGITS[byte & 0x0F];
    }
    used_ += 2 * piece.size();
  }
  raw('"');
}

void JsonWriter::finish() {
  raw('\n');
  drain();
}

}  // namespace sngdump
