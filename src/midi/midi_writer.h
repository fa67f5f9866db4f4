// The pieces of a Standard MIDI File, each a small function that puts its
// bytes at a pointer and returns where they end: variable-length quantities,
// the header chunk, the head of a track chunk; and the events of a track with
// their delta times, written straight into a byte sink. A track chunk gives
// its length before its events, so a track is written twice: once into a
// ByteCounter for the length, then into the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include <sngdump/midi/smf.h>

namespace sngdump {

// Puts value (0..VLQ_MAX; higher bits are dropped) at out as a
// variable-length quantity: seven bits a byte, most significant first, bit 7
// set on every byte but the last. Returns the end.
constexpr std::uint8_t* put_vlq(std::uint8_t* out, std::uint32_t value) {
  value &= VLQ_MAX;
  if (value < 0x80) {
    *out = static_cast<std::uint8_t>(value);
    return out + 1;
  }
  int shift = 21;
  while ((value >> shift) == 0) shift -= 7;
  for (; shift > 0; shift -= 7)
    *out++ = static_cast<std::uint8_t>(0x80u | ((value >> shift) & 0x7Fu));
  *out = static_cast<std::uint8_t>(value & 0x7Fu);
  return out + 1;
}

// Puts a 16-bit and a 32-bit number at out, most significant byte first.
constexpr std::uint8_t* put_be16(std::uint8_t* out, std::uint16_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 8);
  out[1] = static_cast<std::uint8_t>(value & 0xFFu);
  return out + 2;
}
constexpr std::uint8_t* put_be32(std::uint8_t* out, std::uint32_t value) {
  return put_be16(put_be16(out, static_cast<std::uint16_t>(value >> 16)),
                  static_cast<std::uint16_t>(value & 0xFFFFu));
}

// The header chunk: "MThd", length 6, format, track count, division.
std::uint8_t* put_header_chunk(std::uint8_t* out, std::uint16_t format, std::uint16_t tracks,
                               std::uint16_t division);

// The head of a track chunk: "MTrk" and the length of its data.
inline constexpr std::size_t TRACK_CHUNK_HEAD_SIZE = CHUNK_HEAD_SIZE;
std::uint8_t* put_track_chunk_head(std::uint8_t* out, std::uint32_t length);

// A byte sink that keeps nothing and counts what is written to it, as an
// OutputSink takes it: what a track chunk's length needs before the chunk.
class ByteCounter {
 public:
  static constexpr std::size_t MAX_RESERVE = 64;

  char* reserve(std::size_t) { return room_; }
  void commit(std::size_t k) { count_ += k; }
  void write(std::string_view bytes) { count_ += bytes.size(); }

  std::uint64_t count() const { return count_; }

 private:
  char room_[MAX_RESERVE];
  std::uint64_t count_ = 0;
};

// A byte sink, as an OutputSink takes it, that keeps what is written to it in
// memory up to a limit and counts all of it: a track chunk too large for an
// OutputSink's hold is written here once, and then, with its length known,
// copied out after its head; only a chunk larger than the limit must be
// written again.
class ChunkBuffer {
 public:
  static constexpr std::size_t MAX_RESERVE = 64;

  // Keeps at most limit bytes.
  explicit ChunkBuffer(std::size_t limit) : limit_(limit) {}

  // Starts a new chunk; the memory is kept for it.
  void clear() {
    count_ = 0;
    whole_ = true;
  }

  char* reserve(std::size_t n) {
    if (whole_ && count_ + n > capacity_) grow(count_ + n);
    return whole_ ? bytes_.get() + count_ : spare_;
  }
  void commit(std::size_t k) { count_ += k; }
  void write(std::string_view bytes) {
    if (whole_ && count_ + bytes.size() > capacity_) grow(count_ + bytes.size());
    if (whole_) std::memcpy(bytes_.get() + count_, bytes.data(), bytes.size());
    count_ += bytes.size();
  }

  // The count of bytes written since clear().
  std::uint64_t count() const { return count_; }

  // True when all of them are kept: they are bytes().
  bool whole() const { return whole_; }
  std::string_view bytes() const {
    return std::string_view(bytes_.get(), static_cast<std::size_t>(count_));
  }

 private:
  // Room for at least needed bytes, doubling; past the limit the bytes are
  // no longer kept, only counted.
  void grow(std::uint64_t needed);

  std::size_t limit_;
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_ = 0;
  std::uint64_t count_ = 0;
  bool whole_ = true;
  char spare_[MAX_RESERVE];
};

// Writes the events of one track chunk at absolute ticks, which must not go
// back, each with its delta time from the one before, into sink: an
// OutputSink, a ByteCounter or a ChunkBuffer (reserve(n) for n up to 64,
// commit, write).
template <typename Sink>
class TrackEventWriter {
 public:
  explicit TrackEventWriter(Sink& sink) : sink_(sink) {}

  // A channel message of one or two data bytes (each kept to seven bits).
  void channel_message(std::uint32_t tick, std::uint8_t status, std::uint8_t data1) {
    std::uint8_t* const begin = room();
    std::uint8_t* out = delta(begin, tick);
    out[0] = status;
    out[1] = static_cast<std::uint8_t>(data1 & MIDI_DATA_MAX);
    commit(begin, out + 2);
  }
  void channel_message(std::uint32_t tick, std::uint8_t status, std::uint8_t data1,
                       std::uint8_t data2) {
    std::uint8_t* const begin = room();
    std::uint8_t* out = delta(begin, tick);
    out[0] = status;
    out[1] = static_cast<std::uint8_t>(data1 & MIDI_DATA_MAX);
    out[2] = static_cast<std::uint8_t>(data2 & MIDI_DATA_MAX);
    commit(begin, out + 3);
  }

  // A meta event with its data.
  void meta_event(std::uint32_t tick, std::uint8_t type, std::span<const std::uint8_t> data) {
    std::uint8_t* const begin = room();
    std::uint8_t* out = delta(begin, tick);
    out[0] = MIDI_META;
    out[1] = type;
    out = put_vlq(out + 2, static_cast<std::uint32_t>(data.size()));
    commit(begin, out);
    if (!data.empty()) {
      sink_.write(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    }
  }
  void meta_text(std::uint32_t tick, std::uint8_t type, std::string_view text) {
    meta_event(tick, type,
               std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                             text.size()));
  }

  // Set tempo in microseconds per beat (24 bits).
  void set_tempo(std::uint32_t tick, std::uint32_t microseconds_per_beat);

  // Time signature n/d: d as its power of two, 24 clocks a click, 8
  // thirty-seconds a beat.
  void time_signature(std::uint32_t tick, std::uint8_t numerator, std::uint8_t denominator);

  // End of track.
  void end_of_track(std::uint32_t tick) { meta_event(tick, META_END_OF_TRACK, {}); }

  // The tick of the last event written.
  std::uint32_t last_tick() const { return last_tick_; }

 private:
  // Room for the largest event but for a meta event's data: a delta time
  // and three bytes, or a meta event's head.
  static constexpr std::size_t EVENT_ROOM = VLQ_MAX_SIZE + 2 + VLQ_MAX_SIZE;

  std::uint8_t* room() { return reinterpret_cast<std::uint8_t*>(sink_.reserve(EVENT_ROOM)); }
  void commit(const std::uint8_t* begin, const std::uint8_t* end) {
    sink_.commit(static_cast<std::size_t>(end - begin));
  }
  std::uint8_t* delta(std::uint8_t* out, std::uint32_t tick) {
    const std::uint32_t gap = tick - last_tick_;
    last_tick_ = tick;
    return put_vlq(out, gap);
  }

  Sink& sink_;
  std::uint32_t last_tick_ = 0;
};

namespace midi_writer_detail {

// Time signature: 24 MIDI clocks a metronome click, 8 thirty-second notes a beat.
inline constexpr std::uint8_t CLOCKS_PER_CLICK = 24;
inline constexpr std::uint8_t THIRTY_SECONDS_PER_BEAT = 8;

// The power of two of a denominator (4, 8, 16).
std::uint8_t denominator_power(std::uint8_t denominator);

}  // namespace midi_writer_detail

template <typename Sink>
void TrackEventWriter<Sink>::set_tempo(std::uint32_t tick, std::uint32_t microseconds_per_beat) {
  const std::uint8_t bytes[SET_TEMPO_SIZE] = {
      static_cast<std::uint8_t>((microseconds_per_beat >> 16) & 0xFFu),
      static_cast<std::uint8_t>((microseconds_per_beat >> 8) & 0xFFu),
      static_cast<std::uint8_t>(microseconds_per_beat & 0xFFu)};
  meta_event(tick, META_SET_TEMPO, bytes);
}

template <typename Sink>
void TrackEventWriter<Sink>::time_signature(std::uint32_t tick, std::uint8_t numerator,
                                            std::uint8_t denominator) {
  const std::uint8_t bytes[TIME_SIGNATURE_SIZE] = {
      numerator, midi_writer_detail::denominator_power(denominator),
      midi_writer_detail::CLOCKS_PER_CLICK, midi_writer_detail::THIRTY_SECONDS_PER_BEAT};
  meta_event(tick, META_TIME_SIGNATURE, bytes);
}

}  // namespace sngdump
