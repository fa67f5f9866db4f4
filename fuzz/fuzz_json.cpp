// Fuzz target of the JSON document: the input bytes are a song file, taken as
// they are (the listing's spread form of an input only matters to the
// listing, whose 64 KiB blocks the export does not have), and its header
// bytes 4..15 are also taken as the file name, so that the name holds any
// bytes.
//
// When the file reads as a song file image, its document is written in both
// styles and each is read by a strict reader written here: one JSON value of
// objects, arrays, strings, integers, true, false and null, with no duplicate
// names in an object, only printable ASCII in strings, as escapes only those
// of the quote, of the backslash and \u00XX (for bytes outside printable
// ASCII only), blanks and line breaks as the only white space, and one line
// break after the value. The file name is the one string that may hold bytes
// beyond ASCII: those of its characters when it is valid UTF-8, and then no
// escape of such a byte.
// In the indented style each event object must stand whole on a line of its
// own; the compact style is one line, the document's closing line break its
// only one. The two styles must give the same tokens, and the compact one no
// blank outside strings.
// The document must hold one stream for each used slot with as many events
// as the song-time layer gives for it, and the file name and song names that
// the reader decodes must be the bytes they came from (a song name without
// the blanks that pad it).
//
// The reader keeps no copy of what it reads: the tokens of each style go into
// a digest (their count and a 64-bit hash), and only when the digests differ
// are both token texts made, to show where they first differ.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include <sngdump/export/json_document.h>
#include <sngdump/io/output_sink.h>
#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/song_directory.h>
#include <sngdump/songfile/song_file.h>
#include <sngdump/songfile/song_image.h>

namespace sngdump::fuzz {

namespace {

// Deeper than any document goes: objects in arrays in objects, five levels.
constexpr int MAX_DEPTH = 8;

// The tokens of a document (the text without white space outside strings),
// as their count and a hash taken eight bytes at a time, so that the same
// tokens give the same digest however white space cuts them into runs.
class TokenDigest {
 public:
  [[gnu::always_inline]] void add(char c) {
    ++count_;
    word_ = word_ << 8 | static_cast<std::uint8_t>(c);
    if (++filled_ == 8) flush();
  }

  void add(std::string_view run) {
    std::size_t i = 0;
    while (i < run.size() && filled_ != 0) add(run[i++]);
    for (; i + 8 <= run.size(); i += 8) {
      std::uint64_t word = 0;
      for (std::size_t j = 0; j < 8; ++j) word = word << 8 | static_cast<std::uint8_t>(run[i + j]);
      count_ += 8;
      word_ = word;
      flush();
    }
    for (; i < run.size(); ++i) add(run[i]);
  }

  // Equal for equal tokens; pending bytes count as they stand.
  bool operator==(const TokenDigest& other) const {
    return count_ == other.count_ && hash_ == other.hash_ && word_ == other.word_;
  }

 private:
  void flush() {
    hash_ = (hash_ ^ word_) * 0x9E3779B97F4A7C15u;
    hash_ ^= hash_ >> 29;
    word_ = 0;
    filled_ = 0;
  }

  std::uint64_t count_ = 0;
  std::uint64_t hash_ = 0x243F6A8885A308D3u;
  std::uint64_t word_ = 0;
  int filled_ = 0;
};

// What the reader gathers of one document; kept from run to run so that its
// vectors and strings keep their memory.
struct Reading {
  TokenDigest tokens;
  std::vector<std::size_t> events;  // the number of events of each stream, in order
  std::string file;                 // the decoded "file"
  std::vector<std::string> names;   // the decoded "name" of each song
  std::size_t name_count = 0;       // names in use

  void clear() {
    tokens = {};
    events.clear();
    file.clear();
    name_count = 0;
  }
};

// True when text is valid UTF-8: each character decoded, in its shortest
// form, neither a surrogate nor beyond U+10FFFF.
bool is_utf8(std::string_view text) {
  constexpr std::uint32_t SHORTEST[] = {0, 0x80, 0x800, 0x10000};
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    std::size_t more = 0;
    std::uint32_t code = lead;
    if (lead >= 0x80) {
      if ((lead >> 5) == 0x6) {
        more = 1;
        code = lead & 0x1Fu;
      } else if ((lead >> 4) == 0xE) {
        more = 2;
        code = lead & 0x0Fu;
      } else if ((lead >> 3) == 0x1E) {
        more = 3;
        code = lead & 0x07u;
      } else {
        return false;
      }
    }
    if (i + more >= text.size() && more > 0) return false;
    for (std::size_t k = 1; k <= more; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      if ((next >> 6) != 0x2) return false;
      code = code << 6 | (next & 0x3Fu);
    }
    if (code < SHORTEST[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += more + 1;
  }
  return true;
}

// Two texts of the same bytes, compared without memcmp, which the fuzzer's
// hooks would look into.
[[gnu::always_inline]] inline bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

class StrictReader {
 public:
  // compact: the text is of the compact style, so no blank and no line break
  // may stand outside a string.
  // file_is_text: the file name is valid UTF-8, so the document writes it as
  // text.
  StrictReader(std::string_view text, bool compact, bool file_is_text, Reading& reading)
      : text_(text), compact_(compact), file_is_text_(file_is_text), reading_(reading) {}

  void read() {
    reading_.clear();
    value(0, "");
    FUZZ_CHECK(at_ + 1 == text_.size() && text_[at_] == '\n');
  }

 private:
  [[gnu::always_inline]] char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

  [[gnu::always_inline]] char take() {
    FUZZ_CHECK(at_ < text_.size());
    const char c = text_[at_++];
    reading_.tokens.add(c);
    return c;
  }

  [[gnu::always_inline]] void expect(char c) { FUZZ_CHECK(take() == c); }

  [[gnu::always_inline]] void blanks() {
    const char* const text = text_.data();
    const std::size_t size = text_.size();
    const bool compact = compact_;
    std::size_t at = at_;
    std::size_t line_breaks = 0;
    for (; at < size; ++at) {
      const char c = text[at];
      if (c == ' ') {
        FUZZ_CHECK(!compact);  // compact: the tokens only, on one line
      } else if (c == '\n') {
        FUZZ_CHECK(!compact);
        ++line_breaks;
      } else {
        break;
      }
    }
    at_ = at;
    line_breaks_ += line_breaks;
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
      if (depth == 1 && same_text(name, "file")) {
        string(&reading_.file, file_is_text_);
      } else if (depth == 3 && same_text(name, "name")) {
        if (reading_.names.size() == reading_.name_count) reading_.names.emplace_back();
        std::string& decoded = reading_.names[reading_.name_count++];
        decoded.clear();
        string(&decoded);
      } else {
        string(nullptr);
      }
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      number();
    } else {
      literal();
    }
  }

  void object(int depth) {
    expect('{');
    blanks();
    // The names seen so far, as written: escapes are written one way only,
    // so two names are the same exactly when their texts are.
    std::vector<std::string_view>& names = names_[static_cast<std::size_t>(depth)];
    names.clear();
    if (peek() != '}') {
      for (;;) {
        blanks();
        FUZZ_CHECK(peek() == '"');
        const std::string_view name = string(nullptr);
        for (const std::string_view seen : names) FUZZ_CHECK(!same_text(seen, name));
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
    const bool events = same_text(name, "events");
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

  // An event object: "bytes" first; indented, whole on a line of its own.
  void event(int depth) {
    const std::size_t start = at_;
    if (compact_) {
      FUZZ_CHECK(same_text(text_.substr(start, 9), "{\"bytes\":"));
      value(depth + 1, "");
      return;
    }
    std::size_t line = start;
    while (line > 0 && text_[line - 1] == ' ') --line;
    FUZZ_CHECK(line > 0 && text_[line - 1] == '\n');
    FUZZ_CHECK(same_text(text_.substr(start, 9), "{\"bytes\":"));
    // Only blanks() passes over line breaks: none within the event.
    const std::size_t line_breaks = line_breaks_;
    value(depth + 1, "");
    FUZZ_CHECK(line_breaks_ == line_breaks);
    const std::size_t after = peek() == ',' ? at_ + 1 : at_;
    FUZZ_CHECK(after < text_.size() && text_[after] == '\n');
  }

  // A string; returns its text between the quotes, as written, and decodes it
  // into decoded when that is given. In text, the bytes from 0x80 on stand
  // for themselves and are never escaped.
  std::string_view string(std::string* decoded, bool text = false) {
    expect('"');
    const std::size_t start = at_;
    for (;;) {
      // The run of bytes that stand for themselves.
      std::size_t end = at_;
      for (; end < text_.size(); ++end) {
        const auto byte = static_cast<unsigned char>(text_[end]);
        if (byte == '"' || byte == '\\') break;
        FUZZ_CHECK((byte >= 0x20 && byte <= 0x7E) || (text && byte >= 0x80));
      }
      const std::string_view run = text_.substr(at_, end - at_);
      reading_.tokens.add(run);
      if (decoded != nullptr) decoded->append(run);
      at_ = end;
      if (take() == '"') break;
      const char escape = take();
      if (escape == '"' || escape == '\\') {
        if (decoded != nullptr) *decoded += escape;
        continue;
      }
      FUZZ_CHECK(escape == 'u');
      FUZZ_CHECK(take() == '0' && take() == '0');
      const int high = hex_digit(take());
      const int low = hex_digit(take());
      const int escaped = high * 16 + low;
      // Only a byte outside printable ASCII is escaped, and in text only one
      // of ASCII.
      FUZZ_CHECK(escaped < 0x20 || escaped > 0x7E);
      FUZZ_CHECK(!text || escaped <= 0x7F);
      if (decoded != nullptr) *decoded += static_cast<char>(escaped);
    }
    return text_.substr(start, at_ - 1 - start);
  }

  static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    FUZZ_CHECK(c >= 'A' && c <= 'F');
    return c - 'A' + 10;
  }

  void number() {
    const std::size_t start = at_;
    std::size_t at = at_;
    if (at < text_.size() && text_[at] == '-') ++at;
    FUZZ_CHECK(at < text_.size() && text_[at] >= '0' && text_[at] <= '9');
    const std::size_t first = at++;
    if (text_[first] != '0') {
      while (at < text_.size() && text_[at] >= '0' && text_[at] <= '9') ++at;
    }
    FUZZ_CHECK(at - first <= 19);
    reading_.tokens.add(text_.substr(start, at - start));
    at_ = at;
  }

  void literal() {
    for (const std::string_view word : {"true", "false", "null"}) {
      if (same_text(text_.substr(at_, word.size()), word)) {
        reading_.tokens.add(word);
        at_ += word.size();
        return;
      }
    }
    FUZZ_CHECK(false);
  }

  std::string_view text_;
  bool compact_;
  bool file_is_text_;
  Reading& reading_;
  std::size_t at_ = 0;
  std::size_t line_breaks_ = 0;
  // The member names of the open object at each depth.
  static inline std::array<std::vector<std::string_view>, MAX_DEPTH + 1> names_;
};

// The tokens of a text that the strict reader has read: its characters but
// the blanks and line breaks outside strings. Only to show a difference.
std::string tokens_of(std::string_view text) {
  std::string tokens;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == ' ' || c == '\n') {
      continue;
    } else if (c == '"') {
      in_string = true;
    }
    tokens += c;
  }
  return tokens;
}

// The text of one document in one style, kept from run to run so that its
// memory is not asked for again each time.
const std::string& document(const SongImage& image, std::string_view name, JsonStyle style) {
  static std::string texts[2];
  std::string& text = texts[style == JsonStyle::compact ? 1 : 0];
  text.clear();
  {
    OutputSink out(text);
    write_json_document(image, name, style, out);
  }
  return text;
}

void check_document(const std::uint8_t* data, std::size_t size) {
  const auto file = SongFile::from_bytes(std::vector<std::uint8_t>(data, data + size));
  SongImage image;
  if (SongImage::read(*file, image) != SongFileFault::none) return;
  // The file name: header bytes 4..15, which every song file image has.
  const std::string_view name(reinterpret_cast<const char*>(data) + 4, HEADER_SIZE - 4);

  static Reading reading;
  static Reading compact_reading;
  const std::string& indented = document(image, name, JsonStyle::indented);
  const std::string& compact = document(image, name, JsonStyle::compact);
  const bool file_is_text = is_utf8(name);
  StrictReader(indented, false, file_is_text, reading).read();
  StrictReader(compact, true, file_is_text, compact_reading).read();
  if (!(compact_reading.tokens == reading.tokens)) {
    FUZZ_CHECK_EQ_TEXT(tokens_of(compact), tokens_of(indented));
    check_failed("the tokens of both styles have the same digest", __FILE__, __LINE__);
  }

  std::size_t stream = 0;
  for (StreamSlot s = 0; s < STREAM_SLOT_COUNT; ++s) {
    if (!image.slot_is_used(s)) continue;
    FUZZ_CHECK(stream < reading.events.size());
    FUZZ_CHECK(reading.events[stream++] == image.stream(s).size());
  }
  FUZZ_CHECK(stream == reading.events.size());
  FUZZ_CHECK(reading.file == name);
  FUZZ_CHECK(reading.name_count == static_cast<std::size_t>(SONG_COUNT));
  for (int k = 0; k < SONG_COUNT; ++k) {
    const auto field = image.directory().songs[static_cast<std::size_t>(k)].name_field();
    std::string_view stored(reinterpret_cast<const char*>(field.data()), field.size());
    stored = stored.substr(0, stored.find('\0'));
    while (!stored.empty() && stored.back() == ' ') stored.remove_suffix(1);
    FUZZ_CHECK(reading.names[static_cast<std::size_t>(k)] == stored);
  }
}

}  // namespace
}  // namespace sngdump::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sngdump::fuzz::check_document(data, size);
  return 0;
}
