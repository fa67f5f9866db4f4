#include "export/json_writer.h"

#include <cstring>

namespace sngdump {

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// Blanks of indentation per level.
constexpr std::size_t INDENT = 2;

// Longest text of one number: a sign and 19 digits.
constexpr std::size_t NUMBER_SIZE = 20;

// Longest text of one byte of a string: \u00XX.
constexpr std::size_t ESCAPE_SIZE = 6;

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

void JsonWriter::separate() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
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

void JsonWriter::key(std::string_view name) {
  separate();
  quoted(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(name.data()),
                                       name.size()));
  if (style_ == JsonStyle::indented) {
    raw(std::string_view(": "));
  } else {
    raw(':');
  }
  after_key_ = true;
}

void JsonWriter::number(std::int64_t value) {
  separate();
  // The magnitude in unsigned arithmetic, so that the lowest value has one.
  std::uint64_t magnitude = static_cast<std::uint64_t>(value);
  if (value < 0) magnitude = ~magnitude + 1;
  char digits[NUMBER_SIZE];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  char* at = reserve(NUMBER_SIZE);
  char* const begin = at;
  if (value < 0) *at++ = '-';
  while (count > 0) *at++ = digits[--count];
  used_ += static_cast<std::size_t>(at - begin);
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

void JsonWriter::quoted(std::span<const std::uint8_t> bytes) {
  raw('"');
  for (const std::uint8_t byte : bytes) {
    char* at = reserve(ESCAPE_SIZE);
    if (byte >= 0x20 && byte <= 0x7E) {
      if (byte == '"' || byte == '\\') {
        at[0] = '\\';
        at[1] = static_cast<char>(byte);
        used_ += 2;
      } else {
        at[0] = static_cast<char>(byte);
        used_ += 1;
      }
    } else {
      at[0] = '\\';
      at[1] = 'u';
      at[2] = '0';
      at[3] = '0';
      at[4] = HEX_DIGITS[byte >> 4];
      at[5] = HEX_DIGITS[byte & 0x0F];
      used_ += ESCAPE_SIZE;
    }
  }
  raw('"');
}

void JsonWriter::hex(std::span<const std::uint8_t> bytes) {
  separate();
  raw('"');
  for (const std::uint8_t byte : bytes) {
    char* at = reserve(2);
    at[0] = HEX_DIGITS[byte >> 4];
    at[1] = HEX_DIGITS[byte & 0x0F];
    used_ += 2;
  }
  raw('"');
}

void JsonWriter::finish() {
  raw('\n');
  drain();
}

}  // namespace sngdump
