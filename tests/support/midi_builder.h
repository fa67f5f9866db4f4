// Builds Standard MIDI Files in memory for the tests: a header of any format,
// division and track count, tracks of events at absolute ticks (with or
// without running status), chunks of other types, an RMID wrapper, and bytes
// as they are wherever a test needs a broken file.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace sngdump::support {

using MidiFileBytes = std::vector<std::uint8_t>;

// The data of one track chunk. Events are added at absolute ticks that never
// go back; each is written with its delta time from the one before. With
// running status, a channel message whose status byte is the track's last
// channel status is written without it, also after sysex and meta events.
class MidiTrackBuilder {
 public:
  explicit MidiTrackBuilder(bool running_status = false) : running_status_(running_status) {}

  // A channel message of one or two data bytes; status carries the channel.
  MidiTrackBuilder& message(std::uint64_t tick, std::uint8_t status, std::uint8_t data1);
  MidiTrackBuilder& message(std::uint64_t tick, std::uint8_t status, std::uint8_t data1,
                            std::uint8_t data2);

  // Channel messages by kind, channel 0..15. A note-on of velocity 0 is
  // written as it is.
  MidiTrackBuilder& note_on(std::uint64_t tick, int channel, int key, int velocity);
  MidiTrackBuilder& note_off(std::uint64_t tick, int channel, int key, int velocity = 64);
  MidiTrackBuilder& poly_pressure(std::uint64_t tick, int channel, int key, int value);
  MidiTrackBuilder& control(std::uint64_t tick, int channel, int controller, int value);
  MidiTrackBuilder& program(std::uint64_t tick, int channel, int program);
  MidiTrackBuilder& pressure(std::uint64_t tick, int channel, int value);
  MidiTrackBuilder& bend(std::uint64_t tick, int channel, int lsb, int msb);

  // A note: its note-on at start and its note-off at end.
  MidiTrackBuilder& note(std::uint64_t start, std::uint64_t end, int channel, int key,
                         int velocity);

  // A sysex event (0xF0 or 0xF7) and a meta event, each with its length.
  MidiTrackBuilder& sysex(std::uint64_t tick, std::span<const std::uint8_t> data,
                          std::uint8_t status = 0xF0);
  MidiTrackBuilder& meta(std::uint64_t tick, std::uint8_t type, std::span<const std::uint8_t> data);
  MidiTrackBuilder& meta(std::uint64_t tick, std::uint8_t type,
                         std::initializer_list<std::uint8_t> data);

  // Common meta events: track name, set tempo (24 bits), time signature
  // (numerator, denominator as a power of two, 24 clocks, 8 thirty-seconds),
  // end of track.
  MidiTrackBuilder& name(std::uint64_t tick, std::string_view text);
  MidiTrackBuilder& tempo(std::uint64_t tick, std::uint32_t microseconds_per_beat);
  MidiTrackBuilder& time_signature(std::uint64_t tick, int numerator, int power);
  MidiTrackBuilder& end(std::uint64_t tick);

  // Bytes as they are, after the events so far (they may hold a delta time).
  MidiTrackBuilder& raw(std::initializer_list<std::uint8_t> bytes);
  MidiTrackBuilder& raw(std::span<const std::uint8_t> bytes);

  // The tick of the last event added.
  std::uint64_t last_tick() const { return last_tick_; }

  const MidiFileBytes& bytes() const { return data_; }

 private:
  void delta(std::uint64_t tick);
  void status(std::uint8_t status);

  MidiFileBytes data_;
  std::uint64_t last_tick_ = 0;
  bool running_status_;
  int last_status_ = -1;
};

// A whole file: the header chunk, then the chunks in the order they were
// added. The header's track count is the number of tracks added unless set.
class MidiFileBuilder {
 public:
  explicit MidiFileBuilder(std::uint16_t format = 1, std::uint16_t division = 96)
      : format_(format), division_(division) {}

  // The track count the header declares.
  MidiFileBuilder& declared_tracks(std::uint16_t count);

  // A header chunk longer than 6 bytes: the extra bytes are zeros.
  MidiFileBuilder& header_length(std::uint32_t length);

  // A track chunk ("MTrk") of a builder's data or of bytes as they are.
  MidiFileBuilder& track(const MidiTrackBuilder& track);
  MidiFileBuilder& track(std::span<const std::uint8_t> data);

  // A chunk of any type (four characters) with its data.
  MidiFileBuilder& chunk(std::string_view type, std::span<const std::uint8_t> data);

  // Bytes as they are after the chunks so far.
  MidiFileBuilder& raw(std::span<const std::uint8_t> bytes);

  // The file.
  MidiFileBytes bytes() const;

 private:
  std::uint16_t format_;
  std::uint16_t division_;
  int declared_ = -1;
  std::uint32_t header_length_ = 6;
  std::uint16_t tracks_ = 0;
  MidiFileBytes chunks_;
};

// A RIFF file of form RMID holding a MIDI file: the given chunks before its
// "data" chunk (each padded to an even size), then the data chunk.
MidiFileBytes rmid(std::span<const std::uint8_t> midi_file,
                   std::span<const std::uint8_t> chunks_before = {});

// A RIFF chunk: its type, its little-endian size, the data and a pad byte
// when the size is odd.
MidiFileBytes riff_chunk(std::string_view type, std::span<const std::uint8_t> data);

// The first size bytes of a file.
MidiFileBytes cut(std::span<const std::uint8_t> file, std::size_t size);

}  // namespace sngdump::support
