// The pieces of a Standard MIDI File, each a small function that puts its
// bytes at a pointer and returns where they end: variable-length quantities,
// the header chunk, the head of a track chunk; and the events of a track with
// their delta times, written straight into a byte sink. A track chunk gives
// its length before its events, so a track is written twice: once into a
// ByteCounter for the length, then into the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace sngdump {

// Bytes in memory, for the builders of MIDI files in the tests.
using MidiBytes = std::vector<std::uint8_t>;

// Largest value a variable-length quantity holds: 28 bits in four bytes.
inline constexpr std::uint32_t VLQ_MAX = 0x0FFFFFFF;

// The most bytes a variable-length quantity takes.
inline constexpr std::size_t VLQ_MAX_SIZE = 4;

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

// The same, appended to bytes in memory.
void write_vlq(MidiBytes& out, std::uint32_t value);
void write_be16(MidiBytes& out, std::uint16_t value);
void write_be32(MidiBytes& out, std::uint32_t value);

// Standard MIDI File formats.
inline constexpr std::uint16_t SMF_FORMAT_MULTI_TRACK = 1;

// The header chunk: "MThd", length 6, format, track count, division.
inline constexpr std::size_t HEADER_CHUNK_SIZE = 14;
std::uint8_t* put_header_chunk(std::uint8_t* out, std::uint16_t format, std::uint16_t tracks,
                               std::uint16_t division);

// The head of a track chunk: "MTrk" and the length of its data.
inline constexpr std::size_t TRACK_CHUNK_HEAD_SIZE = 8;
std::uint8_t* put_track_chunk_head(std::uint8_t* out, std::uint32_t length);

// Channel message status bytes (the channel goes in the low four bits).
inline constexpr std::uint8_t MIDI_NOTE_OFF = 0x80;
inline constexpr std::uint8_t MIDI_NOTE_ON = 0x90;
inline constexpr std::uint8_t MIDI_CONTROL_CHANGE = 0xB0;
inline constexpr std::uint8_t MIDI_PROGRAM_CHANGE = 0xC0;
inline constexpr std::uint8_t MIDI_CHANNEL_PRESSURE = 0xD0;
inline constexpr std::uint8_t MIDI_PITCH_WHEEL = 0xE0;

// Controllers the exports set.
inline constexpr std::uint8_t CC_BANK_SELECT_MSB = 0;
inline constexpr std::uint8_t CC_VOLUME = 7;
inline constexpr std::uint8_t CC_PAN = 10;
inline constexpr std::uint8_t CC_BANK_SELECT_LSB = 32;

// Meta events: the status byte 0xFF, then one of these types.
inline constexpr std::uint8_t META_TRACK_NAME = 0x03;
inline constexpr std::uint8_t META_MARKER = 0x06;
inline constexpr std::uint8_t META_END_OF_TRACK = 0x2F;
inline constexpr std::uint8_t META_SET_TEMPO = 0x51;
inline constexpr std::uint8_t META_TIME_SIGNATURE = 0x58;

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

// Writes the events of one track chunk at absolute ticks, which must not go
// back, each with its delta time from the one before, into sink: an
// OutputSink or a ByteCounter (reserve(n) for n up to 64, commit, write).
template <typename Sink>
class TrackEventWriter {
 public:
  explicit TrackEventWriter(Sink& sink) : sink_(sink) {}

  // A channel message of one or two data bytes (each kept to seven bits).
  void channel_message(std::uint32_t tick, std::uint8_t status, std::uint8_t data1) {
    std::uint8_t* const begin = room();
    std::uint8_t* out = delta(begin, tick);
    out[0] = status;
    out[1] = static_cast<std::uint8_t>(data1 & 0x7Fu);
    commit(begin, out + 2);
  }
  void channel_message(std::uint32_t tick, std::uint8_t status, std::uint8_t data1,
                       std::uint8_t data2) {
    std::uint8_t* const begin = room();
    std::uint8_t* out = delta(begin, tick);
    out[0] = status;
    out[1] = static_cast<std::uint8_t>(data1 & 0x7Fu);
    out[2] = static_cast<std::uint8_t>(data2 & 0x7Fu);
    commit(begin, out + 3);
  }

  // A meta event with its data.
  void meta_event(std::uint32_t tick, std::uint8_t type, std::span<const std::uint8_t> data) {
    std::uint8_t* const begin = room();
    std::uint8_t* out = delta(begin, tick);
    out[0] = META_STATUS;
    out[1] = type;
    out = put_vlq(out + 2, static_cast<std::uint32_t>(data.size()));
    commit(begin, out);
    sink_.write(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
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
  static constexpr std::uint8_t META_STATUS = 0xFF;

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

// Bytes of a 24-bit tempo value.
inline constexpr std::uint8_t SET_TEMPO_LENGTH = 3;

// Time signature: 24 MIDI clocks a metronome click, 8 thirty-second notes a beat.
inline constexpr std::uint8_t CLOCKS_PER_CLICK = 24;
inline constexpr std::uint8_t THIRTY_SECONDS_PER_BEAT = 8;

// The power of two of a denominator (4, 8, 16).
std::uint8_t denominator_power(std::uint8_t denominator);

}  // namespace midi_writer_detail

template <typename Sink>
void TrackEventWriter<Sink>::set_tempo(std::uint32_t tick, std::uint32_t microseconds_per_beat) {
  const std::uint8_t bytes[midi_writer_detail::SET_TEMPO_LENGTH] = {
      static_cast<std::uint8_t>((microseconds_per_beat >> 16) & 0xFFu),
      static_cast<std::uint8_t>((microseconds_per_beat >> 8) & 0xFFu),
      static_cast<std::uint8_t>(microseconds_per_beat & 0xFFu)};
  meta_event(tick, META_SET_TEMPO, bytes);
}

template <typename Sink>
void TrackEventWriter<Sink>::time_signature(std::uint32_t tick, std::uint8_t numerator,
                                            std::uint8_t denominator) {
  const std::uint8_t bytes[4] = {numerator, midi_writer_detail::denominator_power(denominator),
                                 midi_writer_detail::CLOCKS_PER_CLICK,
                                 midi_writer_detail::THIRTY_SECONDS_PER_BEAT};
  meta_event(tick, META_TIME_SIGNATURE, bytes);
}

}  // namespace sngdump
