// Fuzz target of the picture: the input bytes are a song file, taken as they
// are.
//
// When the file reads as a song file image, every song that is not empty is
// drawn, and every used pattern on its own (under libFuzzer one pattern,
// chosen by a digest of the input, so that a run stays short; a replay draws
// them all). Each document is read back by a strict reader written here: XML
// that is well-formed (one root element, start and end tags that pair,
// attributes name="value" each once in a tag, no '<' in a value, '&' only in
// the five entity references of XML, no text outside the root but line
// breaks), ASCII alone; the root an <svg> of the SVG namespace. Its lanes
// (<g class="lane">) are the used track slots 0..15 in slot order (a pattern:
// one, data-pattern), and the notes of each (<rect class="note">), in their
// order, are the notes that the song-time layer plays for the slot (ties
// joined, patterns played, overlaps ended, within the song's limit of pattern
// events), in time order: data-key, data-start, data-end and data-velocity,
// and each drawn where its times put it (x = 200 + start / 4, as wide as it
// sounds, 2 at least) within its lane and the picture.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "input_digest.h"
#include "reference_player.h"
#include <sngdump/export/svg_picture.h>
#include <sngdump/io/output_sink.h>
#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/song_directory.h>
#include <sngdump/songfile/song_file.h>
#include <sngdump/songfile/song_image.h>
#include <sngdump/songtime/song_time.h>

namespace sngdump::fuzz {

namespace {

using support::play_track;
using support::time_stream;
using support::TrackPlay;

// A note as the picture's data- attributes hold it.
struct Note {
  int key = 0;
  std::int64_t start = 0;
  std::int64_t end = 0;
  int velocity = 0;
  bool operator==(const Note&) const = default;
};

std::string describe(const Note& n) {
  return "key " + std::to_string(n.key) + " from " + std::to_string(n.start) + " to " +
         std::to_string(n.end) + " velocity " + std::to_string(n.velocity);
}

// One lane: the slot or pattern it draws, its top and height, its notes.
struct Lane {
  std::int64_t number = -1;
  bool pattern = false;
  std::int64_t top = 0;
  std::int64_t height = 0;
  std::vector<Note> notes;
};

struct Attribute {
  std::string_view name;
  std::string_view value;
};

// A whole number written in digits alone.
std::int64_t whole(std::string_view text) {
  FUZZ_CHECK(!text.empty() && text.size() <= 12);
  std::int64_t value = 0;
  for (const char c : text) {
    FUZZ_CHECK(c >= '0' && c <= '9');
    value = value * 10 + (c - '0');
  }
  return value;
}

// A number of hundredths written with at most two places and no trailing
// zero ("77.65", "24", "2.5").
std::int64_t hundredths(std::string_view text) {
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos) return whole(text) * 100;
  const std::string_view places = text.substr(point + 1);
  FUZZ_CHECK(places.size() == 1 || places.size() == 2);
  FUZZ_CHECK(places.back() != '0');
  const std::int64_t fraction = whole(places) * (places.size() == 1 ? 10 : 1);
  return whole(text.substr(0, point)) * 100 + fraction;
}

// The picture read back: the XML checked as it is read, the lanes and notes
// kept.
class PictureReader {
 public:
  explicit PictureReader(std::string_view document) : doc_(document) {
    for (const char c : doc_) {
      FUZZ_CHECK(c == '\n' || (c >= 0x20 && c < 0x7F));  // ASCII alone
    }
    bool root_seen = false;
    while (at_ < doc_.size()) {
      if (doc_[at_] != '<') {
        const std::size_t end = std::min(doc_.find('<', at_), doc_.size());
        const std::string_view text = doc_.substr(at_, end - at_);
        if (open_.empty()) {
          FUZZ_CHECK(text.find_first_not_of('\n') == std::string_view::npos);
        }
        check_references(text);
        at_ = end;
        continue;
      }
      ++at_;
      if (at_ < doc_.size() && doc_[at_] == '/') {
        ++at_;
        const std::string_view name = take_name();
        FUZZ_CHECK(!open_.empty() && open_.back() == name);
        open_.pop_back();
        expect('>');
        if (name == "g") lane_open_ = false;
        continue;
      }
      FUZZ_CHECK(!root_seen || !open_.empty());  // one root element
      root_seen = true;
      const std::string_view name = take_name();
      std::vector<Attribute> attributes;
      while (true) {
        FUZZ_CHECK(at_ < doc_.size());
        if (doc_[at_] == '>' || doc_[at_] == '/') break;
        expect(' ');
        const std::string_view attribute = take_name();
        expect('=');
        expect('"');
        const std::size_t end = doc_.find('"', at_);
        FUZZ_CHECK(end != std::string_view::npos);
        const std::string_view value = doc_.substr(at_, end - at_);
        FUZZ_CHECK(value.find('<') == std::string_view::npos);
        check_references(value);
        for (const Attribute& a : attributes) FUZZ_CHECK(a.name != attribute);
        attributes.push_back({attribute, value});
        at_ = end + 1;
      }
      const bool empty = doc_[at_] == '/';
      if (empty) ++at_;
      expect('>');
      element(name, attributes, empty);
      if (!empty) open_.push_back(name);
    }
    FUZZ_CHECK(root_seen && open_.empty());
  }

  std::int64_t width() const { return width_; }
  const std::vector<Lane>& lanes() const { return lanes_; }

 private:
  std::string_view take_name() {
    const std::size_t begin = at_;
    while (at_ < doc_.size() &&
           ((doc_[at_] >= 'a' && doc_[at_] <= 'z') || (doc_[at_] >= 'A' && doc_[at_] <= 'Z') ||
            (at_ > begin && ((doc_[at_] >= '0' && doc_[at_] <= '9') || doc_[at_] == '-')))) {
      ++at_;
    }
    FUZZ_CHECK(at_ > begin);
    return doc_.substr(begin, at_ - begin);
  }
  void expect(char c) {
    FUZZ_CHECK(at_ < doc_.size() && doc_[at_] == c);
    ++at_;
  }
  // '&' only as one of XML's entity references.
  static void check_references(std::string_view text) {
    for (std::size_t i = text.find('&'); i != std::string_view::npos; i = text.find('&', i + 1)) {
      const std::string_view rest = text.substr(i);
      FUZZ_CHECK(rest.starts_with("&amp;") || rest.starts_with("&lt;") ||
                 rest.starts_with("&gt;") || rest.starts_with("&quot;") ||
                 rest.starts_with("&apos;"));
    }
  }
  static std::optional<std::string_view> get(const std::vector<Attribute>& attributes,
                                             std::string_view name) {
    for (const Attribute& a : attributes) {
      if (a.name == name) return a.value;
    }
    return std::nullopt;
  }
  static std::string_view need(const std::vector<Attribute>& attributes, std::string_view name) {
    const std::optional<std::string_view> value = get(attributes, name);
    FUZZ_CHECK(value.has_value());
    return *value;
  }

  void element(std::string_view name, const std::vector<Attribute>& attributes, bool empty) {
    if (open_.empty()) {
      FUZZ_CHECK(name == "svg" && !empty);
      FUZZ_CHECK(get(attributes, "xmlns") == "http://www.w3.org/2000/svg");
      width_ = hundredths(need(attributes, "width"));
      return;
    }
    const std::optional<std::string_view> kind = get(attributes, "class");
    if (name == "g" && kind == "lane") {
      FUZZ_CHECK(!lane_open_ && !empty);
      lane_open_ = true;
      Lane& lane = lanes_.emplace_back();
      lane.top = next_top_;
      if (const auto slot = get(attributes, "data-slot")) {
        lane.number = whole(*slot);
      } else {
        lane.number = whole(need(attributes, "data-pattern"));
        lane.pattern = true;
      }
      return;
    }
    if (name == "rect" && kind == "call") {
      FUZZ_CHECK(lane_open_ && empty);
      calls_.push_back({whole(need(attributes, "y")), whole(need(attributes, "height"))});
      return;
    }
    if (name == "line" && kind == "edge") {
      // The lane's bottom, 48 at least below its top, which is the bottom of
      // the lane before it; its calls span it, its notes lie within it.
      FUZZ_CHECK(lane_open_ && empty);
      Lane& lane = lanes_.back();
      const std::int64_t bottom = whole(need(attributes, "y1"));
      FUZZ_CHECK(whole(need(attributes, "y2")) == bottom);
      FUZZ_CHECK(hundredths(need(attributes, "x2")) == width_);
      FUZZ_CHECK(bottom - lane.top >= 48);
      lane.height = bottom - lane.top;
      for (const auto& [y, height] : calls_) FUZZ_CHECK(y == lane.top && height == lane.height);
      for (const std::int64_t y : note_rows_) FUZZ_CHECK(y >= lane.top + 14 && y + 3 <= bottom - 4);
      calls_.clear();
      note_rows_.clear();
      next_top_ = bottom;
      return;
    }
    if (name == "rect" && kind == "note") {
      FUZZ_CHECK(lane_open_ && empty);
      const Note note{static_cast<int>(whole(need(attributes, "data-key"))),
                      whole(need(attributes, "data-start")), whole(need(attributes, "data-end")),
                      static_cast<int>(whole(need(attributes, "data-velocity")))};
      // Where its times put it: 200 + t / 4, as wide as it sounds, 2 at least.
      const std::int64_t x = hundredths(need(attributes, "x"));
      FUZZ_CHECK(x == 20000 + 25 * note.start);
      FUZZ_CHECK(hundredths(need(attributes, "width")) ==
                 std::max<std::int64_t>(200, 25 * (note.end - note.start)));
      FUZZ_CHECK(25 * note.end + 20000 + 2000 <= width_);
      note_rows_.push_back(whole(need(attributes, "y")));
      lanes_.back().notes.push_back(note);
    }
  }

  std::string_view doc_;
  std::size_t at_ = 0;
  std::vector<std::string_view> open_;
  bool lane_open_ = false;
  std::int64_t width_ = 0;
  std::vector<Lane> lanes_;
  std::int64_t next_top_ = 100;  // the lanes begin below the head
  // Of the lane being read: its calls' tops and heights, its notes' rows.
  std::vector<std::pair<std::int64_t, std::int64_t>> calls_;
  std::vector<std::int64_t> note_rows_;
};

// The notes that the song-time layer plays for a stream, in time order.
std::vector<Note> played_notes(const Stream& stream, PatternBank* bank,
                               std::int64_t& pattern_events_left) {
  const TrackPlay play = play_track(time_stream(stream), bank, pattern_events_left);
  pattern_events_left -= play.pattern_events;
  std::vector<Note> notes;
  for (const PlayedEvent& e : play.events) {
    if (e.kind != PlayedKind::note) continue;
    notes.push_back({e.event.note_number(), e.time, e.end, sounding_velocity(e.event)});
  }
  return notes;
}

void check_notes(const std::vector<Note>& drawn, const std::vector<Note>& played) {
  if (drawn == played) return;
  std::size_t i = 0;
  while (i < drawn.size() && i < played.size() && drawn[i] == played[i]) ++i;
  check_failed("a lane's notes are the played notes", __FILE__, __LINE__,
               std::to_string(drawn.size()) + " notes drawn, " + std::to_string(played.size()) +
                   " played; first difference at " + std::to_string(i) +
                   ":\n  drawn:  " + (i < drawn.size() ? describe(drawn[i]) : "none") +
                   "\n  played: " + (i < played.size() ? describe(played[i]) : "none"));
}

// The document of one picture; kept from run to run so that its memory is
// not asked for again each time.
std::string& document_buffer() {
  static std::string bytes;
  bytes.clear();
  return bytes;
}

void check_song(const SongImage& image, PatternBank& bank, int k) {
  std::string& document = document_buffer();
  {
    OutputSink sink(document);
    write_song_svg(image, bank, k, "fuzz&<\"input\">.sng", sink);
  }
  const PictureReader picture(document);
  std::size_t lane = 0;
  std::int64_t pattern_events_left = DEFAULT_PATTERN_EVENT_LIMIT;
  for (int t = 0; t < TEMPO_TRACK_SLOT; ++t) {
    const StreamSlot s = song_track_slot(k, t);
    if (!image.slot_is_used(s)) continue;
    FUZZ_CHECK(lane < picture.lanes().size());
    const Lane& drawn = picture.lanes()[lane++];
    FUZZ_CHECK(!drawn.pattern && drawn.number == t);
    check_notes(drawn.notes, played_notes(image.stream(s), &bank, pattern_events_left));
  }
  FUZZ_CHECK(lane == picture.lanes().size());
}

void check_pattern(const SongImage& image, int p) {
  std::string& document = document_buffer();
  {
    OutputSink sink(document);
    write_pattern_svg(image, p, "\x01\xff", sink);
  }
  const PictureReader picture(document);
  FUZZ_CHECK(picture.lanes().size() == 1);
  const Lane& drawn = picture.lanes().front();
  FUZZ_CHECK(drawn.pattern && drawn.number == p);
  std::int64_t limit = DEFAULT_PATTERN_EVENT_LIMIT;  // a pattern on its own calls none
  check_notes(drawn.notes, played_notes(image.stream(FIRST_PATTERN_SLOT + p), nullptr, limit));
}

// True when a run draws one pattern, not all of them.
bool one_pattern = false;

void check_pictures(const std::uint8_t* data, std::size_t size) {
  auto file = SongFile::from_bytes(std::vector<std::uint8_t>(data, data + size));
  SongImage image;
  if (SongImage::read(*file, image) != SongFileFault::none) return;
  PatternBank bank(image);
  for (int k = 0; k < SONG_COUNT; ++k) {
    if (!song_is_empty(image.table(), k)) check_song(image, bank, k);
  }
  std::array<int, PATTERN_COUNT> patterns{};
  std::size_t pattern_count = 0;
  for (int p = 0; p < PATTERN_COUNT; ++p) {
    if (image.slot_is_used(FIRST_PATTERN_SLOT + p)) patterns[pattern_count++] = p;
  }
  if (pattern_count == 0) return;
  if (one_pattern) {
    check_pattern(image, patterns[input_digest(data, size) % pattern_count]);
    return;
  }
  for (std::size_t i = 0; i < pattern_count; ++i) check_pattern(image, patterns[i]);
}

}  // namespace
}  // namespace sngdump::fuzz

// libFuzzer calls this once before the first input; the replay main does not.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sngdump::fuzz::one_pattern = true;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sngdump::fuzz::check_pictures(data, size);
  return 0;
}
