#include <sngdump/listing/event_listing.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include <sngdump/format/digits.h>
#include <sngdump/format/event_format.h>
#include <sngdump/format/event_texts.h>
#include <sngdump/songfile/layout.h>

namespace sngdump {

namespace {

// Builds one line left to right; the line buffer has room for any event line.
class LineBuilder {
 public:
  explicit LineBuilder(std::span<char, EVENT_LINE_SIZE> line) : line_(line) {}

  LineBuilder& text(std::string_view s) {
    std::memcpy(line_.data() + size_, s.data(), s.size());
    size_ += s.size();
    return *this;
  }
  // Appends s after blanks up to width characters, as printf's "%5s" does.
  template <std::size_t width>
  LineBuilder& right(std::string_view s) {
    std::memset(line_.data() + size_, ' ', width);
    size_ += s.size() < width ? width - s.size() : 0;
    return text(s);
  }
  // Appends s and blanks up to width characters, as printf's "%-3s" does.
  template <std::size_t width>
  LineBuilder& left(std::string_view s) {
    std::memset(line_.data() + size_, ' ', width);
    std::memcpy(line_.data() + size_, s.data(), s.size());
    size_ += s.size() < width ? width : s.size();
    return *this;
  }

  // Appends value as printf's "%0*d" with the given width does ("%d" for 1).
  LineBuilder& number(int value, int width = 1) {
    char* const begin = line_.data();
    size_ = static_cast<std::size_t>(write_decimal(begin + size_, value, width) - begin);
    return *this;
  }

  std::size_t size() const { return size_; }

 private:
  std::span<char, EVENT_LINE_SIZE> line_;
  std::size_t size_ = 0;
};

// The pattern text of a bar line for marks 1 and 2, and for mark 3.
constexpr std::array<std::string_view, 4> PATTERN_MARK_SUFFIX = {"", "", "", "(H)"};

// x modulo m, from 0 to m - 1 whatever the sign of x.
std::int64_t floor_mod(std::int64_t x, std::int64_t m) {
  const std::int64_t r = x % m;
  return r < 0 ? r + m : r;
}

// The start of the block of kept lines, block_bytes long, that holds the
// event at position p. Blocks tile the positions of one remainder modulo the
// event size from the data start on, where the streams are, so that the
// first block holds no lines of the front part; a position in the front part
// far enough below it has a block from the start of the file.
std::int64_t block_start(std::int64_t p, std::int64_t block_bytes) {
  const auto event_size = static_cast<std::int64_t>(EVENT_SIZE);
  const auto data_start = static_cast<std::int64_t>(DATA_START);
  const std::int64_t origin = data_start + floor_mod(p - data_start, event_size);
  const std::int64_t start = p - floor_mod(p - origin, block_bytes);
  return start >= 0 ? start : p % event_size;
}

}  // namespace

// Every line is built from the field texts of the event formatters and the
// numbers of the event, with the widths of the listing's line formats:
//   note        "  %5s %-3s  V%03d" "  %s\n"  position, note, velocity, length
//   bend        "  %5s BEND %d\n"
//   aftertouch  "  %5s AFTT %03d\n"
//   program     "  %5s PROGRAM %s\n"
//   tempo       "TEMPO %03d\n"
//   controller  "  %5s CTRL %03d %03d\n"
//   bar         "BAR %d %s" ["  ===PAT%02d%s==="] "\n"
//   end         "END TRACK %d\n"

EventLine format_note_event(const SequenceEvent& event, std::span<char, EVENT_LINE_SIZE> line) {
  LineBuilder b(line);
  b.text("  ").right<5>(position_text(event.position())).text(" ");
  b.left<3>(note_text(event.note_number())).text("  V").number(event.velocity(), 3);
  b.text("  ").text(length_text(event.length())).text("\n");
  return {EventLineKind::event, b.size()};
}

EventLine format_other_event(const SequenceEvent& event, std::span<char, EVENT_LINE_SIZE> line) {
  const auto kind = event.recognised_kind();
  if (!kind) return {EventLineKind::unrecognised, 0};
  LineBuilder b(line);
  const std::string_view position = position_text(event.position());
  switch (*kind) {
    case EventKind::bend:
      b.text("  ").right<5>(position).text(" BEND ").number(event.bend());
      break;
    case EventKind::aftertouch:
      b.text("  ").right<5>(position).text(" AFTT ").number(event.aftertouch(), 3);
      break;
    case EventKind::program:
      b.text("  ").right<5>(position).text(" PROGRAM ");
      b.text(program_code_name(static_cast<std::int16_t>(event.program_code())));
      break;
    case EventKind::control:
      if (event.is_tempo()) {
        b.text("TEMPO ").number(event.tempo(), 3);
      } else {
        b.text("  ").right<5>(position).text(" CTRL ");
        b.number(event.controller(), 3).text(" ").number(event.controller_value(), 3);
      }
      break;
    case EventKind::bar:
      b.text("BAR ").number(event.bar_index() + 1).text(" ").text(meter_text(event.meter_code()));
      if (event.pattern_mark() != 0) {
        b.text("  ===PAT").number(event.pattern_number(), 2);
        b.text(PATTERN_MARK_SUFFIX[event.pattern_mark()]).text("===");
      }
      break;
    case EventKind::end_track:
      b.text("END TRACK ").number(event.end_value()).text("\n");
      return {EventLineKind::end_of_track, b.size()};
  }
  b.text("\n");
  return {EventLineKind::event, b.size()};
}

EventLine format_event(const SequenceEvent& event, std::span<char, EVENT_LINE_SIZE> line) {
  return event.is_note() ? format_note_event(event, line) : format_other_event(event, line);
}

namespace {

// Prints a formatted line and returns its kind.
EventLineKind print_line(OutputSink& out, const EventLine& formatted, const char* line) {
  out.write(std::string_view(line, formatted.length));
  return formatted.kind;
}

}  // namespace

EventLineKind print_note_event(OutputSink& out, const SequenceEvent& event) {
  char line[EVENT_LINE_SIZE];
  return print_line(out, format_note_event(event, line), line);
}

EventLineKind print_other_event(OutputSink& out, const SequenceEvent& event) {
  char line[EVENT_LINE_SIZE];
  return print_line(out, format_other_event(event, line), line);
}

EventLineKind print_event(OutputSink& out, const SequenceEvent& event) {
  return event.is_note() ? print_note_event(out, event) : print_other_event(out, event);
}

void list_event_stream(SongFile& file, OutputSink& out) {
  SequenceEvent event;
  while (!out.failed() && file.read(event.bytes.data(), EVENT_SIZE, 1) == 1) {
    if (print_event(out, event) == EventLineKind::unrecognised) return;
  }
}

EventLister::EventLister(SongFile& file, OutputSink& out, std::size_t budget,
                         std::size_t block_events)
    : file_(file),
      out_(out),
      budget_(budget),
      block_events_(std::clamp<std::size_t>(block_events, 1, MAX_BLOCK_EVENTS)) {}

void EventLister::list_event_stream() {
  if (budget_ == 0 || !file_.has_random_access()) {
    sngdump::list_event_stream(file_, out_);
    return;
  }
  const std::int64_t size = file_.size();
  std::int64_t p = file_.position();
  while (true) {
    if (p + static_cast<std::int64_t>(EVENT_SIZE) > size) {
      // The read here comes up short and uses up what is left.
      file_.seek(std::max(p, size));
      return;
    }
    const Block& block = block_at(block_start(p, block_bytes()));
    const auto first =
        static_cast<std::size_t>((p - block.start) / static_cast<std::int64_t>(EVENT_SIZE));
    const auto stop = std::lower_bound(block.stops.begin(), block.stops.end(), first);
    const std::size_t last = stop == block.stops.end() ? block.ends.size() : *stop;
    const std::size_t begin = first == 0 ? 0 : block.ends[first - 1];
    const std::size_t end = last == 0 ? 0 : block.ends[last - 1];
    out_.write(std::string_view(block.text.get() + begin, end - begin));
    if (stop != block.stops.end()) {
      // The stopping event was read: 4 bytes past it, or the end of the file
      // after a short read.
      const std::int64_t at = block.start + static_cast<std::int64_t>(last * EVENT_SIZE);
      const std::int64_t after = at + static_cast<std::int64_t>(EVENT_SIZE);
      file_.seek(after <= size ? after : std::max(at, size));
      return;
    }
    p = block.start + static_cast<std::int64_t>(block.ends.size() * EVENT_SIZE);
    if (out_.failed()) {
      file_.seek(p);
      return;
    }
  }
}

const EventLister::Block& EventLister::block_at(std::int64_t start) {
  ++clock_;
  for (Block& block : blocks_) {
    if (block.start == start) {
      block.last_use = clock_;
      return block;
    }
  }
  Block block;
  block.start = start;
  block.last_use = clock_;
  fill_block(block);
  const std::size_t memory = block_memory(block);
  evict_for(memory);
  used_ += memory;
  blocks_.push_back(std::move(block));
  return blocks_.back();
}

void EventLister::fill_block(Block& block) {
  // Only the bytes the file holds from the block's start: a small file needs
  // no buffer of a whole block.
  const std::int64_t held = std::clamp<std::int64_t>(file_.size() - block.start, 0, block_bytes());
  block_bytes_.resize(static_cast<std::size_t>(held));
  const std::size_t whole = file_.read_at(block.start, block_bytes_) / EVENT_SIZE;
  // Room for the longest line of every event; pages that no line reaches are
  // never touched.
  block.capacity = whole * LONGEST_EVENT_LINE + EVENT_LINE_SIZE;
  block.text = std::make_unique_for_overwrite<char[]>(block.capacity);
  std::size_t length = 0;
  block.ends.reserve(std::min(whole + 1, block_events_));
  for (std::size_t i = 0; i < whole; ++i) {
    const auto event = SequenceEvent::from(std::span<const std::uint8_t, EVENT_SIZE>(
        block_bytes_.data() + i * EVENT_SIZE, EVENT_SIZE));
    const EventLine line = format_event(
        event, std::span<char, EVENT_LINE_SIZE>(block.text.get() + length, EVENT_LINE_SIZE));
    if (line.kind == EventLineKind::unrecognised) {
      block.stops.push_back(static_cast<std::uint32_t>(i));
    }
    length += line.length;
    block.ends.push_back(static_cast<std::uint32_t>(length));
    if (block.capacity - length < EVENT_LINE_SIZE) grow_text(block, length);
  }
  if (whole < block_events_) {
    // The file ends inside the block: the read of the next event comes up short.
    block.stops.push_back(static_cast<std::uint32_t>(whole));
    block.ends.push_back(static_cast<std::uint32_t>(length));
  }
  block.stops.shrink_to_fit();
}

void EventLister::grow_text(Block& block, std::size_t length) {
  const std::size_t capacity = block.capacity * 2;
  auto text = std::make_unique_for_overwrite<char[]>(capacity);
  std::memcpy(text.get(), block.text.get(), length);
  block.text = std::move(text);
  block.capacity = capacity;
}

std::size_t EventLister::block_memory(const Block& block) const {
  return block.capacity + (block.ends.capacity() + block.stops.capacity()) * sizeof(std::uint32_t);
}

void EventLister::evict_for(std::size_t needed) {
  while (!blocks_.empty() && used_ + needed > budget_) {
    const auto oldest =
        std::min_element(blocks_.begin(), blocks_.end(),
                         [](const Block& a, const Block& b) { return a.last_use < b.last_use; });
    used_ -= block_memory(*oldest);
    blocks_.erase(oldest);
  }
}

}  // namespace sngdump
