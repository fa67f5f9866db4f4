// A streaming JSON writer: objects, arrays, numbers, booleans, null and
// strings, written to an output sink as they come, with only a small block of
// text held at a time.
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
  // Each member on a line of its own in both styles: as block when indented;
  // compact, a line break before each member and before the closing bracket,
  // so that line tools see one member a line.
  rows,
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

  // Hands what is held to the sink.
  ~JsonWriter();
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
    char* const at = reserve(JsonName::BLOCK_SIZE + 1);
    std::memcpy(at, name.block().data(), JsonName::BLOCK_SIZE);
    used_ += name.size();
    if (style_ == JsonStyle::indented) buffer_[used_++] = ' ';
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
  // begin_line(), its members by the line_ calls only, then end_line().
  void begin_line() {
    separate();
    raw('{');
    line_first_ = true;
  }
  void line_number(const JsonName& name, std::int64_t value) {
    line_key(name);
    digits(value);
  }
  void line_string(const JsonName& name, std::string_view text) {
    line_key(name);
    quoted(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                         text.size()));
  }
  void line_hex(const JsonName& name, std::span<const std::uint8_t> bytes) {
    line_key(name);
    hex_digits(bytes);
  }
  void line_null(const JsonName& name) {
    line_key(name);
    raw(std::string_view("null"));
  }
  void end_line() { raw('}'); }

  // Ends the document with a line break and hands everything to the sink.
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
  // The text of a value, without what goes before it.
  void quoted(std::span<const std::uint8_t> bytes, const std::array<bool, 256>& as_is);
  void quoted(std::span<const std::uint8_t> bytes);
  void digits(std::int64_t value);
  void hex_digits(std::span<const std::uint8_t> bytes);

  // A member's name in an object on one line, after a comma unless it is the
  // first.
  void line_key(const JsonName& name) {
    char* at = reserve(JsonName::BLOCK_SIZE + 3);
    char* const begin = at;
    if (!line_first_) {
      *at++ = ',';
      if (style_ == JsonStyle::indented) *at++ = ' ';
    }
    line_first_ = false;
    std::memcpy(at, name.block().data(), JsonName::BLOCK_SIZE);
    at += name.size();
    if (style_ == JsonStyle::indented) *at++ = ' ';
    used_ += static_cast<std::size_t>(at - begin);
  }

  void put(bool value) { boolean(value); }
  // Any field value of the song file: every one fits in 64 signed bits.
  template <std::integral Number>
  void put(Number value) {
    static_assert(sizeof(Number) < sizeof(std::int64_t) || std::is_signed_v<Number>);
    number(static_cast<std::int64_t>(value));
  }
  void put(const char* text) { string(std::string_view(text)); }
  void put(std::string_view text) { string(text); }

  // Appends raw text; hands the block to the sink once it is nearly full.
  void raw(std::string_view text);
  void raw(char c) {
    if (used_ == buffer_.size()) drain();
    buffer_[used_++] = c;
  }
  // Makes room for at least n bytes (n at most the block size).
  char* reserve(std::size_t n) {
    if (buffer_.size() - used_ < n) drain();
    return buffer_.data() + used_;
  }
  void drain();

  OutputSink& out_;
  JsonStyle style_;
  bool after_key_ = false;
  bool line_first_ = false;    // no member yet in the object of begin_line
  std::vector<Frame> frames_;  // the open containers, outermost first
  std::array<char, 16 * 1024> buffer_{};
  std::size_t used_ = 0;
};

}  // namespace sngdump
