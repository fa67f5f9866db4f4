// The event lines of a stream: one line per event from the file's current
// position until a read comes up short or an event of an unrecognised kind is
// met. An end-of-track event is listed and does not stop the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <sngdump/io/output_sink.h>
#include <sngdump/songfile/sequence_event.h>
#include <sngdump/songfile/song_file.h>

namespace sngdump {

// The longest event line: "BAR 512 16/16  ===PAT255(H)===\n".
inline constexpr std::size_t LONGEST_EVENT_LINE = 31;

// Room for one event line, with a wide margin.
inline constexpr std::size_t EVENT_LINE_SIZE = 64;

// What the line of an event is to the stream it is in.
enum class EventLineKind {
  event,         // an event's line; the stream goes on
  end_of_track,  // the end-of-track line; the stream goes on all the same
  unrecognised,  // no line: an event of an unrecognised kind stops the stream
};

// The line of one event, formatted.
struct EventLine {
  EventLineKind kind = EventLineKind::unrecognised;
  std::size_t length = 0;  // characters in the line, 0 for unrecognised
};

// Formats the line of a note event into line.
EventLine format_note_event(const SequenceEvent& event, std::span<char, EVENT_LINE_SIZE> line);

// Formats the line of a non-note event into line; an unrecognised kind gives
// no text.
EventLine format_other_event(const SequenceEvent& event, std::span<char, EVENT_LINE_SIZE> line);

// Formats the line of any event into line.
EventLine format_event(const SequenceEvent& event, std::span<char, EVENT_LINE_SIZE> line);

// Prints the line of a note event; returns event.
EventLineKind print_note_event(OutputSink& out, const SequenceEvent& event);

// Prints the line of a non-note event; returns its kind, unrecognised (and
// nothing printed) for an event of an unrecognised kind.
EventLineKind print_other_event(OutputSink& out, const SequenceEvent& event);

// Prints the line of any event; returns its kind.
EventLineKind print_event(OutputSink& out, const SequenceEvent& event);

// Lists the events that follow the file's current position, reading one event
// at a time; leaves the file where the last read left it.
void list_event_stream(SongFile& file, OutputSink& out);

// Lists the streams of one file. Where the file is read by position, the event
// lines of each block of the file are formatted once and kept, and a stream is
// listed by copying the lines from its position on: a listing from a position
// depends on the bytes from there on alone, so streams that run into each
// other cost no more than the bytes they write. The output and the file
// position afterwards are those of list_event_stream.
class EventLister {
 public:
  // Upper bound on the memory the kept lines may take: room for the lines of
  // 28 blocks, 1.75 MiB of the file, more than the streams of any file
  // reach before they run on past the last (every stream starts within the
  // first 1 MiB after the data start), and little enough that a listing
  // takes at most 32 MiB in all.
  static constexpr std::size_t DEFAULT_BUDGET = 16u << 20;

  // Events in one block of kept lines: 64 KiB of the file.
  static constexpr std::size_t DEFAULT_BLOCK_EVENTS = 16384;
  // The most events a block may hold: its line ends are 32-bit offsets.
  static constexpr std::size_t MAX_BLOCK_EVENTS = 1u << 20;

  // A lister of file's streams writing to out; a budget of 0 keeps nothing and
  // reads event by event. Blocks of block_events events (1 to
  // MAX_BLOCK_EVENTS; other values are taken as the nearest) suit any file,
  // but smaller ones let a test reach block boundaries with a small file.
  EventLister(SongFile& file, OutputSink& out, std::size_t budget = DEFAULT_BUDGET,
              std::size_t block_events = DEFAULT_BLOCK_EVENTS);

  // Lists the events that follow the file's current position.
  void list_event_stream();

 private:
  // The formatted lines of the events of one block of the file.
  struct Block {
    std::int64_t start = 0;            // position of the block's first event
    std::unique_ptr<char[]> text;      // the lines, back to back
    std::size_t capacity = 0;          // room in text
    std::vector<std::uint32_t> ends;   // ends[i]: end of event i's line in text
    std::vector<std::uint32_t> stops;  // indices of the events that stop a listing
    std::uint64_t last_use = 0;
  };

  const Block& block_at(std::int64_t start);
  void fill_block(Block& block);
  static void grow_text(Block& block, std::size_t length);
  std::size_t block_memory(const Block& block) const;
  std::int64_t block_bytes() const { return static_cast<std::int64_t>(block_events_ * EVENT_SIZE); }
  void evict_for(std::size_t needed);

  SongFile& file_;
  OutputSink& out_;
  std::size_t budget_;
  std::size_t block_events_;
  std::size_t used_ = 0;
  std::uint64_t clock_ = 0;
  std::vector<Block> blocks_;
  // The file bytes of the block being formatted.
  std::vector<std::uint8_t> block_bytes_;
};

}  // namespace sngdump
