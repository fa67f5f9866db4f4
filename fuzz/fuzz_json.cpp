// Fuzz target of the JSON document: the input bytes are a song file (or make a
// spread one, see song_file_of), and its header bytes 4..15 are also taken as
// the file name, so that the name holds any bytes.
//
// When the file reads as a song file image, its document is written in both
// styles and each is read by a strict reader written here: one JSON value of
// objects, arrays, strings, integers, true, false and null, with no duplicate
// names in an object, only printable ASCII in strings, as escapes only those
// of the quote, of the backslash and \u00XX (for bytes outside printable
// ASCII only), blanks and line breaks as the only white space, and one line
// break after the value.
// Each event object must stand whole on a line of its own; the two styles
// must give the same tokens, and the compact one no blank outside strings.
// The document must hold one stream for each used slot with as many events
// as the song-time layer gives for it, and the file name and song names that
// the reader decodes must be the bytes they came from.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export/json_document.h"
#include "fuzz_check.h"
#include "io/output_sink.h"
#include "listing_input.h"
#include "songfile/layout.h"
#include "songfile/song_directory.h"
#include "songfile/song_file.h"
#include "songtime/song_image.h"

namespace sngdump::fuzz {
namespace {

// Deeper than any document goes: objects in arrays in objects, five levels.
constexpr int MAX_DEPTH = 8;

// What the reader gathers of one document.
struct Reading {
  std::string tokens;               // the text without white space outside strings
  std::vector<std::size_t> events;  // the number of events of each stream, in order
  std::string file;                 // the decoded "file"
  std::vector<std::string> names;   // the decoded "name" of each song
};

class StrictReader {
 public:
  explicit StrictReader(std::string_view text) : text_(text) {}

  Reading read() {
    value(0, "");
    FUZZ_CHECK(at_ + 1 == text_.size() && text_[at_] == '\n');
    return std::move(reading_);
  }

 private:
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

  char take() {
    FUZZ_CHECK(at_ < text_.size());
    const char c = text_[at_++];
    reading_.tokens += c;
    return c;
  }

  void expect(char c) { FUZZ_CHECK(take() == c); }

  void blanks() {
    while (peek() == ' ' || peek() == '\n') ++at_;
  }

  // One value; name is the member it is the value of ("" in an array).
  void value(int depth, std::string_view name) {
    FUZZ_CHECK(depth <= MAX_DEPTH);
    const char c = peek();
    if (c == '{') {
      object(depth);
    } else if (c == '[') {
      array(depth, name);
    } else if (c == '"') {
      const std::string decoded = string();
      if (depth == 1 && name == "file") reading_.file = decoded;
      if (depth == 3 && name == "name") reading_.names.push_back(decoded);
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      number();
    } else {
      literal();
    }
  }

  void object(int depth) {
    expect('{');
    blanks();
    std::vector<std::string> names;
    if (peek() != '}') {
      for (;;) {
        blanks();
        FUZZ_CHECK(peek() == '"');
        const std::string name = string();
        for (const std::string& seen : names) FUZZ_CHECK(seen != name);
        names.push_back(name);
        blanks();
        expect(':');
        blanks();
        value(depth + 1, name);
        blanks();
        if (peek() != ',') break;
        expect(',');
      }
    }
    expect('}');
  }

  void array(int depth, std::string_view name) {
    const bool events = name == "events";
    expect('[');
    blanks();
    std::size_t count = 0;
    if (peek() != ']') {
      for (;;) {
        blanks();
        if (events) {
          event(depth);
        } else {
          value(depth + 1, "");
        }
        ++count;
        blanks();
        if (peek() != ',') break;
        expect(',');
      }
    }
    expect(']');
    if (events) reading_.events.push_back(count);
  }

  // An event object: whole on a line of its own, "bytes" first.
  void event(int depth) {
    const std::size_t start = at_;
    std::size_t line = start;
    while (line > 0 && text_[line - 1] == ' ') --line;
    FUZZ_CHECK(line > 0 && text_[line - 1] == '\n');
    FUZZ_CHECK(text_.substr(start).starts_with("{\"bytes\":"));
    value(depth + 1, "");
    FUZZ_CHECK(text_.substr(start, at_ - start).find('\n') == std::string_view::npos);
    const std::size_t after = peek() == ',' ? at_ + 1 : at_;
    FUZZ_CHECK(after < text_.size() && text_[after] == '\n');
  }

  std::string string() {
    expect('"');
    std::string decoded;
    for (;;) {
      const char c = take();
      const auto byte = static_cast<unsigned char>(c);
      FUZZ_CHECK(byte >= 0x20 && byte <= 0x7E);
      if (c == '"') break;
      if (c != '\\') {
        decoded += c;
        continue;
      }
      const char escape = take();
      if (escape == '"' || escape == '\\') {
        decoded += escape;
        continue;
      }
      FUZZ_CHECK(escape == 'u');
      FUZZ_CHECK(take() == '0' && take() == '0');
      const int high = hex_digit(take());
      const int low = hex_digit(take());
      const int escaped = high * 16 + low;
      // Only a byte outside printable ASCII is escaped.
      FUZZ_CHECK(escaped < 0x20 || escaped > 0x7E);
      decoded += static_cast<char>(escaped);
    }
    return decoded;
  }

  static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    FUZZ_CHECK(c >= 'A' && c <= 'F');
    return c - 'A' + 10;
  }

  void number() {
    if (peek() == '-') take();
    const char first = take();
    FUZZ_CHECK(first >= '0' && first <= '9');
    int digits = 1;
    if (first != '0') {
      while (peek() >= '0' && peek() <= '9') {
        take();
        ++digits;
      }
    }
    FUZZ_CHECK(digits <= 19);
  }

  void literal() {
    for (const std::string_view word : {"true", "false", "null"}) {
      if (text_.substr(at_).starts_with(word)) {
        for (std::size_t i = 0; i < word.size(); ++i) take();
        return;
      }
    }
    FUZZ_CHECK(false);
  }

  std::string_view text_;
  std::size_t at_ = 0;
  Reading reading_;
};

std::string document(const SongImage& image, const std::string& name, JsonStyle style) {
  std::string text;
  {
    OutputSink out(text);
    write_json_document(image, name, style, out);
  }
  return text;
}

void check_document(const std::vector<std::uint8_t>& bytes) {
  const auto file = SongFile::from_bytes(bytes);
  SongImage image;
  if (SongImage::read(*file, image) != ImageOutcome::read) return;
  const std::string name(bytes.begin() + 4,
                         bytes.begin() + static_cast<std::ptrdiff_t>(HEADER_SIZE));

  const std::string indented = document(image, name, JsonStyle::indented);
  const std::string compact = document(image, name, JsonStyle::compact);
  const Reading reading = StrictReader(indented).read();
  const Reading compact_reading = StrictReader(compact).read();
  FUZZ_CHECK_EQ_TEXT(compact_reading.tokens, reading.tokens);
  // Compact: the tokens and the line breaks around events, nothing else.
  std::string unbroken = compact;
  std::erase(unbroken, '\n');
  FUZZ_CHECK_EQ_TEXT(unbroken, reading.tokens);

  std::vector<std::size_t> expected;
  for (StreamSlot s = 0; s < STREAM_SLOT_COUNT; ++s) {
    if (image.slot_is_used(s)) expected.push_back(image.stream(s).size());
  }
  FUZZ_CHECK(reading.events == expected);
  FUZZ_CHECK(reading.file == name);
  FUZZ_CHECK(reading.names.size() == static_cast<std::size_t>(SONG_COUNT));
  for (int k = 0; k < SONG_COUNT; ++k) {
    const auto field = image.directory().songs[static_cast<std::size_t>(k)].name_field();
    std::string stored(field.begin(), field.end());
    stored = stored.substr(0, stored.find('\0'));
    FUZZ_CHECK(reading.names[static_cast<std::size_t>(k)] == stored);
  }
}

}  // namespace
}  // namespace sngdump::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sngdump::fuzz::check_document(sngdump::fuzz::song_file_of(data, size));
  return 0;
}
