#include <sngdump/export/json_writer.h>

#include <algorithm>
#include <cstring>

#include <sngdump/format/digits.h>

namespace sngdump {

namespace {

// Blanks of indentation per level.
constexpr std::size_t INDENT = 2;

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

// Pieces of a long string or hex text, each small enough to fit in one
// reserve() once written out.
constexpr std::size_t PIECE = 512;

}  // namespace

JsonWriter::JsonWriter(OutputSink& out, JsonStyle style)
    : out_(out),
      style_(style),
      key_blank_(style == JsonStyle::indented ? 1 : 0),
      separator_{',', ' '},
      separator_size_(style == JsonStyle::indented ? 2 : 1) {
  frames_.reserve(8);
}

void JsonWriter::line_break(std::size_t depth) {
  const std::size_t blanks = depth * INDENT;
  if (blanks + 1 > OutputSink::MAX_RESERVE) {
    // Deeper than any document of this project goes; kept correct anyway.
    raw('\n');
    for (std::size_t i = 0; i < blanks; ++i) raw(' ');
    return;
  }
  char* at = out_.reserve(blanks + 1);
  at[0] = '\n';
  std::memset(at + 1, ' ', blanks);
  out_.commit(blanks + 1);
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
  if (!frame.empty && frame.layout != JsonLayout::line && style_ == JsonStyle::indented) {
    line_break(frames_.size());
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

char* JsonWriter::number_at(char* at, std::int64_t value) {
  return write_decimal(at, value);
}

void JsonWriter::digits(std::int64_t value) {
  char* const at = out_.reserve(NUMBER_SIZE);
  out_.commit(static_cast<std::size_t>(number_at(at, value) - at));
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

namespace {

// The bytes as a string's text, without its quotes, with as_is[byte] for
// those that stand as they are; returns its end.
char* escaped_at(char* out, std::span<const std::uint8_t> bytes,
                 const std::array<bool, 256>& as_is = AS_IS) {
  for (const std::uint8_t byte : bytes) {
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
      out = write_hex_byte(out, byte);
    }
  }
  return out;
}

// The bytes as hex digits, without quotes; returns their end.
char* hex_digits_at(char* out, std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) out = write_hex_byte(out, byte);
  return out;
}

}  // namespace

char* JsonWriter::quoted_at(char* at, std::span<const std::uint8_t> bytes) {
  *at++ = '"';
  at = escaped_at(at, bytes);
  *at++ = '"';
  return at;
}

char* JsonWriter::hex_at(char* at, std::span<const std::uint8_t> bytes) {
  *at++ = '"';
  at = hex_digits_at(at, bytes);
  *at++ = '"';
  return at;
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
  for (std::size_t from = 0; from < bytes.size(); from += PIECE) {
    const std::span<const std::uint8_t> piece =
        bytes.subspan(from, std::min(PIECE, bytes.size() - from));
    char* const at = out_.reserve(piece.size() * ESCAPE_SIZE);
    out_.commit(static_cast<std::size_t>(escaped_at(at, piece, as_is) - at));
  }
  raw('"');
}

void JsonWriter::hex(std::span<const std::uint8_t> bytes) {
  separate();
  hex_digits(bytes);
}

void JsonWriter::hex_digits(std::span<const std::uint8_t> bytes) {
  raw('"');
  for (std::size_t from = 0; from < bytes.size(); from += PIECE) {
    const std::span<const std::uint8_t> piece =
        bytes.subspan(from, std::min(PIECE, bytes.size() - from));
    char* const at = out_.reserve(2 * piece.size());
    out_.commit(static_cast<std::size_t>(hex_digits_at(at, piece) - at));
  }
  raw('"');
}

void JsonWriter::renew_line(std::size_t value_size) {
  out_.commit(static_cast<std::size_t>(line_ - line_start_));
  line_room(std::max(LINE_ROOM, JsonName::BLOCK_SIZE + value_size + 2));
}

void JsonWriter::line_room(std::size_t room) {
  line_start_ = out_.reserve(room);
  line_ = line_start_;
  line_end_ = line_start_ + room;
}

void JsonWriter::long_line_value(const JsonName& name, std::span<const std::uint8_t> bytes,
                                 void (JsonWriter::*write)(std::span<const std::uint8_t>)) {
  // The line so far and the key go out, then the value in pieces; the line
  // goes on in new room.
  const char* const value = line_key(name, 0);
  out_.commit(static_cast<std::size_t>(value - line_start_));
  (this->*write)(bytes);
  line_room(LINE_ROOM);
  end_member(line_);
}

void JsonWriter::finish() {
  raw('\n');
}

}  // namespace sngdump
