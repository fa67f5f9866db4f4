// A streaming JSON writer: objects, arrays, numbers, booleans, null and
// strings, written straight into an output sink's buffer as they come.
//
// Strings are taken as bytes, as song names are: every byte outside
// printable ASCII (0x20..0x7E) is written as the escape \u00XX of its byte
// value, with upper-case hex digits, and '"' and '\' as \" and \\, so any
// bytes give valid JSON (a reader decodes each byte as the character of that
// number, 0..255). Text that is valid UTF-8, as most file names are, may be
// written as text instead: the bytes of its characters beyond ASCII as they
// are, ASCII as above.
//
// Two styles: indented (two blanks a level, ": " after a key) and compact (no
// optional blank at all). Each container says how its members are laid out;
// see JsonLayout.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include <sngdump/format/digits.h>
#include <sngdump/io/output_sink.h>

namespace sngdump {

enum class JsonStyle : std::uint8_t {
  indented,  // a member a line, two blanks a level
  compact,   // no indentation, no optional blanks
};

// How a container lays out its members.
enum class JsonLayout : std::uint8_t {
  // Indented: each member on a line of its own, indented a level deeper than
  // the container; compact: no line breaks.
  block,
  // The whole container on one line: {"a": 1, "b": [2, 3]} indented,
  // {"a":1,"b":[2,3]} compact. Every container inside it is on that line too.
  line,
};

// The name of a member, known when the program is built: checked then to be
// printable ASCII without a quote or a backslash, so that it is written as it
// is, and kept quoted with its colon ("name":) in a block of fixed size that
// is copied whole.
class JsonName {
 public:
  // Longest name.
  static constexpr std::size_t MAX_SIZE = 29;
  // The block: the quoted name, the colon and room to spare.
  static constexpr std::size_t BLOCK_SIZE = MAX_SIZE + 3;

  template <std::size_t N>
  consteval JsonName(const char (&name)[N]) : size_(static_cast<std::uint8_t>(N + 2)) {
    static_assert(N - 1 <= MAX_SIZE, "a member name of at most 29 characters");
    block_[0] = '"';
    for (std::size_t i = 0; i + 1 < N; ++i) {
      const char c = name[i];
      // Not a constant expression, so a name that needs escaping does not build.
      if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') throw "a name that needs escaping";
      block_[i + 1] = c;
    }
    block_[N] = '"';
    block_[N + 1] = ':';
  }

  // "name": and what follows it in the block.
  const std::array<char, BLOCK_SIZE>& block() const { return block_; }

  // The length of "name": in the block.
  std::size_t size() const { return size_; }

 private:
  std::array<char, BLOCK_SIZE> block_{};
  std::uint8_t size_;
};

class JsonWriter {
 public:
  JsonWriter(OutputSink& out, JsonStyle style);

  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  // Containers. Inside an object every value follows a key.
  void begin_object(JsonLayout layout = JsonLayout::block);
  void end_object();
  void begin_array(JsonLayout layout = JsonLayout::block);
  void end_array();

  // The key of the next member of the current object.
  void key(const JsonName& name) {
    separate_member();
    char* const at = out_.reserve(JsonName::BLOCK_SIZE + 1);
    std::memcpy(at, name.block().data(), JsonName::BLOCK_SIZE);
    std::size_t size = name.size();
    if (style_ == JsonStyle::indented) at[size++] = ' ';
    out_.commit(size);
    after_key_ = true;
  }

  // Values.
  void number(std::int64_t value);
  void boolean(bool value);
  void null();
  void string(std::span<const std::uint8_t> bytes);
  void string(std::string_view text);
  // The bytes as text where they are valid UTF-8, else as string does.
  void text_or_bytes(std::string_view bytes);
  // The bytes as upper-case hex digits with no separators ("4B4F5247").
  void hex(std::span<const std::uint8_t> bytes);

  // A key and its value.
  template <typename Value>
  void field(const JsonName& name, const Value& value) {
    key(name);
    put(value);
  }

  // An object on one line, written with fewer steps than begin_object and
  // field, for objects that come by the hundred thousand (events):
  // begin_line(), its members by the line_ calls only, then end_line(). The
  // line is written into room that the sink hands out for it at once; each
  // member is its name, its value and the separator that a next member
  // needs, which end_line() takes back after the last.
  void begin_line() {
    separate();
    line_room(LINE_ROOM);
    *line_++ = '{';
    line_empty_ = true;
  }
  void line_number(const JsonName& name, std::int64_t value) {
    end_member(number_at(line_key(name, NUMBER_SIZE), value));
  }
  void line_string(const JsonName& name, std::string_view text) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    if (text.size() > LINE_STRING_SIZE) {
      long_line_value(name, bytes, &JsonWriter::quoted);
      return;
    }
    end_member(quoted_at(line_key(name, 2 + ESCAPE_SIZE * text.size()), bytes));
  }
  void line_hex(const JsonName& name, std::span<const std::uint8_t> bytes) {
    if (bytes.size() > LINE_STRING_SIZE) {
      long_line_value(name, bytes, &JsonWriter::hex_digits);
      return;
    }
    end_member(hex_at(line_key(name, 2 + 2 * bytes.size()), bytes));
  }
  void line_null(const JsonName& name) {
    char* const at = line_key(name, 4);
    std::memcpy(at, "null", 4);
    end_member(at + 4);
  }
  void end_line() {
    if (!line_empty_) line_ -= separator_size_;
    *line_++ = '}';
    out_.commit(static_cast<std::size_t>(line_ - line_start_));
  }

  // Ends the document with a line break.
  void finish();

 private:
  struct Frame {
    JsonLayout layout;  // as written: line inside a line container
    bool empty;         // no member written yet
  };

  // What goes before a value or a key: nothing after a key, else the comma,
  // the line break and the indentation that the current container asks for.
  void separate() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    separate_member();
  }
  void separate_member() {
    // The common case inline: the next member of a container on one line.
    if (!frames_.empty() && frames_.back().layout == JsonLayout::line && !frames_.back().empty) {
      raw(',');
      if (style_ == JsonStyle::indented) raw(' ');
      return;
    }
    separate_member_slowly();
  }
  void separate_member_slowly();
  void open(char bracket, JsonLayout layout);
  void close(char bracket);
  void line_break(std::size_t depth);
  // Room asked of the sink for an object on one line; a member that does not
  // fit in what is left of it goes out first and the line goes on in new room.
  static constexpr std::size_t LINE_ROOM = 1024;
  // Longest text or hex bytes of a member written within the line's room.
  static constexpr std::size_t LINE_STRING_SIZE = 64;
  // Longest text of one number.
  static constexpr std::size_t NUMBER_SIZE = DECIMAL_SIZE;
  // Longest text of one byte of a string: \u00XX.
  static constexpr std::size_t ESCAPE_SIZE = 6;

  // The text of a value at at, without what goes before it; each returns
  // where its text ends.
  static char* number_at(char* at, std::int64_t value);
  static char* quoted_at(char* at, std::span<const std::uint8_t> bytes);
  static char* hex_at(char* at, std::span<const std::uint8_t> bytes);
  // The same, written to the sink in pieces of any length.
  void digits(std::int64_t value);
  void quoted(std::span<const std::uint8_t> bytes);
  // The same with the bytes that stand as they are: as_is[byte].
  void quoted(std::span<const std::uint8_t> bytes, const std::array<bool, 256>& as_is);
  void hex_digits(std::span<const std::uint8_t> bytes);

  // A member's name in an object on one line, with room for its value of at
  // most value_size bytes and the separator after it; returns where the
  // value goes.
  char* line_key(const JsonName& name, std::size_t value_size) {
    if (static_cast<std::size_t>(line_end_ - line_) < JsonName::BLOCK_SIZE + value_size + 2) {
      renew_line(value_size);
    }
    char* const at = line_;
    std::memcpy(at, name.block().data(), JsonName::BLOCK_SIZE);
    at[name.size()] = ' ';
    return at + name.size() + key_blank_;
  }
  // The separator after a member's value, which ends at at.
  void end_member(char* at) {
    std::memcpy(at, separator_, 2);
    line_ = at + separator_size_;
    line_empty_ = false;
  }
  void renew_line(std::size_t value_size);
  void line_room(std::size_t room);
  void long_line_value(const JsonName& name, std::span<const std::uint8_t> bytes,
                       void (JsonWriter::*write)(std::span<const std::uint8_t>));

  void put(bool value) { boolean(value); }
  // Any field value of the song file: every one fits in 64 signed bits.
  template <std::integral Number>
  void put(Number value) {
    static_assert(sizeof(Number) < sizeof(std::int64_t) || std::is_signed_v<Number>);
    number(static_cast<std::int64_t>(value));
  }
  void put(const char* text) { string(std::string_view(text)); }
  void put(std::string_view text) { string(text); }

  // Appends raw text.
  void raw(std::string_view text) { out_.write(text); }
  void raw(char c) { out_.put(c); }

  OutputSink& out_;
  JsonStyle style_;
  // What the style puts after a key's colon (1 blank or none) and between
  // the members of a line (", " or ",").
  std::size_t key_blank_;
  char separator_[2];
  std::size_t separator_size_;
  bool after_key_ = false;
  std::vector<Frame> frames_;  // the open containers, outermost first
  // The object on one line being written: where its room starts, where the
  // next member goes and where the room ends; and whether it has a member.
  char* line_start_ = nullptr;
  char* line_ = nullptr;
  char* line_end_ = nullptr;
  bool line_empty_ = true;
};

}  // namespace sngdump
