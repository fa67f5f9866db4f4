// The pieces of a Standard MIDI File, each a small function over a byte sink
// in memory: variable-length quantities, the header chunk, a track chunk, and
// the events of a track with their delta times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace sngdump {

// A byte sink in memory.
using MidiBytes = std::vector<std::uint8_t>;

// Largest value a variable-length quantity holds: 28 bits in four bytes.
inline constexpr std::uint32_t VLQ_MAX = 0x0FFFFFFF;

// Appends value (0..VLQ_MAX) as a variable-length quantity: seven bits a
// byte, most significant first, bit 7 set on every byte but the last.
void write_vlq(MidiBytes& out, std::uint32_t value);

// Appends a 16-bit and a 32-bit number, most significant byte first.
void write_be16(MidiBytes& out, std::uint16_t value);
void write_be32(MidiBytes& out, std::uint32_t value);

// Standard MIDI File formats.
inline constexpr std::uint16_t SMF_FORMAT_MULTI_TRACK = 1;

// Appends the header chunk: "MThd", length 6, format, track count, division.
void write_header_chunk(MidiBytes& out, std::uint16_t format, std::uint16_t tracks,
                        std::uint16_t division);

// Appends a track chunk: "MTrk", the length of data, then data.
void write_track_chunk(MidiBytes& out, std::span<const std::uint8_t> data);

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

// Meta events.
inline constexpr std::uint8_t META_TRACK_NAME = 0x03;
inline constexpr std::uint8_t META_MARKER = 0x06;
inline constexpr std::uint8_t META_END_OF_TRACK = 0x2F;
inline constexpr std::uint8_t META_SET_TEMPO = 0x51;
inline constexpr std::uint8_t META_TIME_SIGNATURE = 0x58;

// Builds the data of one track chunk from events at absolute ticks, which
// must not go back; each is written with its delta time from the one before.
class TrackEventWriter {
 public:
  // A channel message of one or two data bytes.
  void channel_message(std::uint32_t tick, std::uint8_t status, std::uint8_t data1);
  void channel_message(std::uint32_t tick, std::uint8_t status, std::uint8_t data1,
                       std::uint8_t data2);

  // A meta event with its data.
  void meta_event(std::uint32_t tick, std::uint8_t type, std::span<const std::uint8_t> data);
  void meta_text(std::uint32_t tick, std::uint8_t type, std::string_view text);

  // Set tempo in microseconds per beat (24 bits).
  void set_tempo(std::uint32_t tick, std::uint32_t microseconds_per_beat);

  // Time signature n/d: d as its power of two, 24 clocks a click, 8
  // thirty-seconds a beat.
  void time_signature(std::uint32_t tick, std::uint8_t numerator, std::uint8_t denominator);

  // End of track.
  void end_of_track(std::uint32_t tick);

  // The tick of the last event written.
  std::uint32_t last_tick() const { return last_tick_; }

  // The track's data, ready for write_track_chunk.
  const MidiBytes& data() const { return data_; }

 private:
  void delta(std::uint32_t tick);

  MidiBytes data_;
  std::uint32_t last_tick_ = 0;
};

}  // namespace sngdump
