// What the exports read of a song file: the front part and the bytes of every
// stream's extent, read once, and each stream's events up to where it ends.
//
// A stream of slot s lies in [P, P + 16 * (entry s+1 - entry s)), P being the
// position the listing seeks to. Unlike the listing, an export reads a stream
// only within that extent: it ends at its first end-of-track event (which is
// not played), at an event of an unrecognised kind, or where fewer than 4
// bytes are left in the extent or in the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/sequence_event.h>
#include <sngdump/songfile/song_directory.h>
#include <sngdump/songfile/song_file.h>

namespace sngdump {

// Why a stream's events end.
enum class StreamEnd {
  end_of_track,  // its first end-of-track event
  unrecognised,  // an event of an unrecognised kind
  extent,        // fewer than 4 bytes left in its extent (also when the file ends there too)
  end_of_file,   // the file ends before the extent does
};

// The bytes a stream may take: where it starts and how long its extent is.
struct StreamExtent {
  std::int32_t position = 0;  // P, as the listing seeks to it
  std::int64_t length = 0;    // bytes; 0 when the entries give none
};

// The extent of slot s (0..269): length 16 * (entry s+1 - entry s) when that
// is above zero, else 0.
StreamExtent stream_extent(const StreamOffsetTable& table, StreamSlot s);

// One stream as the exports play it.
struct Stream {
  StreamSlot slot = 0;
  std::int32_t position = 0;             // where the stream starts in the file
  std::span<const std::uint8_t> events;  // its events, 4 bytes each, end-of-track left out
  StreamEnd end = StreamEnd::extent;     // why it ends
  std::int16_t end_value = 0;            // the end-of-track event's value, when that ends it

  // Number of events.
  std::size_t size() const { return events.size() / EVENT_SIZE; }

  // Event i (0 .. size() - 1).
  SequenceEvent event(std::size_t i) const {
    return SequenceEvent::from(events.subspan(i * EVENT_SIZE).first<EVENT_SIZE>());
  }
};

// The stream of slot s at position, from bytes: the bytes of its extent that
// the file holds, from its start. Its events end at its first end-of-track
// event, at an event of an unrecognised kind, or where fewer than 4 bytes are
// left, which ends it with out_of_bytes.
Stream cut_stream(StreamSlot s, std::int32_t position, std::span<const std::uint8_t> bytes,
                  StreamEnd out_of_bytes);

// The front part of a song file and the bytes from the data start up to the
// furthest end of any used slot's extent, read once, in file order, so a pipe
// serves as well as a file. Slot s's extent ends at the data start plus 16 *
// (entry s+1 - entry 0), so the image holds at most 16 * 65535 bytes (1 MiB)
// whatever the file.
class SongImage {
 public:
  // Reads the image of the open file, positioned anywhere: none when the
  // directory and the streams' bytes are in image; cannot_read when a read
  // of the file failed, wherever it did.
  static SongFileFault read(SongFile& file, SongImage& image);

  const SongFileHeader& header() const { return header_; }
  const SongDirectory& directory() const { return directory_; }
  const StreamOffsetTable& table() const { return directory_.table; }

  // True when slot s (0..269) is in use: its entry differs from the next.
  bool slot_is_used(StreamSlot s) const { return !stream_is_empty(table(), s); }

  // The stream of slot s (0..269), cut where it ends.
  Stream stream(StreamSlot s) const;

  // The bytes read from the data start on.
  std::span<const std::uint8_t> data() const { return data_; }

  // True when the bytes were read up to the end of the file, so data() ends
  // where the file does; false when reading stopped at the furthest extent.
  bool holds_end_of_file() const { return holds_end_of_file_; }

 private:
  SongFileHeader header_;
  SongDirectory directory_;
  std::vector<std::uint8_t> data_;
  bool holds_end_of_file_ = true;
};

}  // namespace sngdump
