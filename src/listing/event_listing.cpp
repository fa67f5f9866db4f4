#include "listing/event_listing.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "format/event_format.h"

namespace sngdump {

namespace {

// Events in one block of kept lines: 64 KiB of the file.
constexpr std::size_t BLOCK_EVENTS = 16384;
constexpr std::int64_t BLOCK_BYTES = static_cast<std::int64_t>(BLOCK_EVENTS * EVENT_SIZE);

// The pattern text of a bar line for marks 1 and 2, and for mark 3.
constexpr const char* PATTERN_MARK_SUFFIX[] = {"", "", "", "(H)"};

// Appends formatted text to a line at length; returns the new length. The
// line is sized for every event, so nothing is cut.
template <typename... Args>
std::size_t append(std::span<char, EVENT_LINE_SIZE> line, std::size_t length, const char* format,
                   Args... args) {
  const int n = std::snprintf(line.data() + length, line.size() - length, format, args...);
  return n < 0 ? length : std::min(length + static_cast<std::size_t>(n), line.size() - 1);
}

// The start of the block of kept lines that holds the event at position p:
// blocks tile the positions of one remainder modulo the event size.
std::int64_t block_start(std::int64_t p) {
  const std::int64_t phase = p % static_cast<std::int64_t>(EVENT_SIZE);
  return phase + (p - phase) / BLOCK_BYTES * BLOCK_BYTES;
}

}  // namespace

EventLine format_note_event(const SequenceEvent& event, std::span<char, EVENT_LINE_SIZE> line) {
  // The position goes into the line before length_string reuses its buffer.
  std::size_t length = append(line, 0, "  %5s %-3s  V%03d", position_string(event.position()),
                              note_name_octave(event.note_number(), -1), int{event.velocity()});
  length = append(line, length, "  %s\n", length_string(event.length()));
  return {1, length};
}

EventLine format_other_event(const SequenceEvent& event, std::span<char, EVENT_LINE_SIZE> line) {
  const auto kind = event.recognised_kind();
  if (!kind) return {0, 0};
  switch (*kind) {
    case EventKind::KIND_BEND:
      return {1, append(line, 0, "  %5s BEND %d\n", position_string(event.position()),
                        int{event.bend()})};
    case EventKind::KIND_AFTERTOUCH:
      return {1, append(line, 0, "  %5s AFTT %03d\n", position_string(event.position()),
                        int{event.aftertouch()})};
    case EventKind::KIND_PROGRAM:
      return {1, append(line, 0, "  %5s PROGRAM %s\n", position_string(event.position()),
                        program_code_name(static_cast<std::int16_t>(event.program_code())))};
    case EventKind::KIND_CONTROL:
      if (event.is_tempo()) {
        return {1, append(line, 0, "TEMPO %03d\n", event.controller_value() + TEMPO_OFFSET)};
      }
      return {1, append(line, 0, "  %5s CTRL %03d %03d\n", position_string(event.position()),
                        int{event.controller()}, int{event.controller_value()})};
    case EventKind::KIND_BAR: {
      std::size_t length = append(line, 0, "BAR %d %s", event.bar_index() + 1,
                                  meter_string(static_cast<std::int16_t>(event.meter_code())));
      if (event.pattern_mark() != 0) {
        length = append(line, length, "  ===PAT%02d%s===", int{event.pattern_number()},
                        PATTERN_MARK_SUFFIX[event.pattern_mark()]);
      }
      return {1, append(line, length, "\n")};
    }
    case EventKind::KIND_END_TRACK:
      return {-1, append(line, 0, "END TRACK %d\n", int{event.end_value()})};
  }
  return {0, 0};
}

EventLine format_event(const SequenceEvent& event, std::span<char, EVENT_LINE_SIZE> line) {
  return event.is_note() ? format_note_event(event, line) : format_other_event(event, line);
}

namespace {

// Prints a formatted line and returns its result.
int print_line(OutputSink& out, const EventLine& formatted, const char* line) {
  out.write(std::string_view(line, formatted.length));
  return formatted.result;
}

}  // namespace

int print_note_event(OutputSink& out, const SequenceEvent& event) {
  char line[EVENT_LINE_SIZE];
  return print_line(out, format_note_event(event, line), line);
}

int print_other_event(OutputSink& out, const SequenceEvent& event) {
  char line[EVENT_LINE_SIZE];
  return print_line(out, format_other_event(event, line), line);
}

int print_event(OutputSink& out, const SequenceEvent& event) {
  return event.is_note() ? print_note_event(out, event) : print_other_event(out, event);
}

void list_event_stream(SongFile& file, OutputSink& out) {
  SequenceEvent event;
  while (!out.failed() && file.read(event.bytes.data(), EVENT_SIZE, 1) == 1) {
    if (print_event(out, event) == 0) return;
  }
}

EventLister::EventLister(SongFile& file, OutputSink& out, std::size_t budget)
    : file_(file), out_(out), budget_(budget) {}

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
    const Block& block = block_at(block_start(p));
    const auto first =
        static_cast<std::size_t>((p - block.start) / static_cast<std::int64_t>(EVENT_SIZE));
    const auto stop = std::lower_bound(block.stops.begin(), block.stops.end(), first);
    const std::size_t last = stop == block.stops.end() ? block.ends.size() : *stop;
    const std::size_t begin = first == 0 ? 0 : block.ends[first - 1];
    const std::size_t end = last == 0 ? 0 : block.ends[last - 1];
    out_.write_block(std::string_view(block.text).substr(begin, end - begin));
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
  std::vector<std::uint8_t> bytes(BLOCK_EVENTS * EVENT_SIZE);
  const std::size_t whole = file_.read_at(block.start, bytes) / EVENT_SIZE;
  std::vector<char> text(whole * EVENT_LINE_SIZE);
  std::size_t length = 0;
  block.ends.reserve(std::min(whole + 1, BLOCK_EVENTS));
  for (std::size_t i = 0; i < whole; ++i) {
    const auto event = SequenceEvent::from(
        std::span<const std::uint8_t, EVENT_SIZE>(bytes.data() + i * EVENT_SIZE, EVENT_SIZE));
    const EventLine line = format_event(
        event, std::span<char, EVENT_LINE_SIZE>(text.data() + length, EVENT_LINE_SIZE));
    if (line.result == 0) block.stops.push_back(static_cast<std::uint32_t>(i));
    length += line.length;
    block.ends.push_back(static_cast<std::uint32_t>(length));
  }
  if (whole < BLOCK_EVENTS) {
    // The file ends inside the block: the read of the next event comes up short.
    block.stops.push_back(static_cast<std::uint32_t>(whole));
    block.ends.push_back(static_cast<std::uint32_t>(length));
  }
  block.text.assign(text.data(), length);
  block.stops.shrink_to_fit();
}

std::size_t EventLister::block_memory(const Block& block) const {
  return block.text.capacity() +
         (block.ends.capacity() + block.stops.capacity()) * sizeof(std::uint32_t);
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
