/*
 * Builds MIDI and RIFF data by appending bytes to vectors. The track builder's event methods reach
 * delta(), which turns an absolute tick into a distance from the last one, before they add status
 * and data. The file builder gathers finished chunks in chunks_ and puts the header in front only
 * in bytes(), when the track count is known. Channel and data values are masked, not checked, so a
 * test can write values out of range.
 */
#include "midi_builder.h"

#include <algorithm>
#include <stdexcept>

#include <sngdump/midi/midi_writer.h>

namespace sngdump::support {

namespace {

// Keeps the low eight bits: 300 becomes 44, while 200 stays 200 with its top bit set, which no
// MIDI data byte has.
std::uint8_t byte(int value) {
  return static_cast<std::uint8_t>(value & 0xFF);
}

// The channel is or-ed into the low four bits, so kind must have them clear: 0xA0 on channel 3
// gives 0xA3, and channel 16 wraps to 0.
std::uint8_t status_byte(int kind, int channel) {
  return static_cast<std::uint8_t>(kind | (channel & 0x0F));
}

void append(MidiFileBytes& out, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;  // g++ 12 warns of a copy into an empty vector otherwise
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void append_tag(MidiFileBytes& out, std::string_view type) {
  // Checked before the first push, so a throw leaves out as it was.
  if (type.size() != 4) throw std::invalid_argument("a chunk type has four characters");
  for (const char c : type) out.push_back(static_cast<std::uint8_t>(c));
}

void write_le32(MidiFileBytes& out, std::uint32_t value) {
  // Lowest byte first: 0x01020304 goes out as 04 03 02 01.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(byte(static_cast<int>(value >> shift)));
}

// A variable-length quantity, as the MIDI writer puts it, and big-endian
// numbers.
void write_vlq(MidiFileBytes& out, std::uint32_t value) {
  std::uint8_t bytes[VLQ_MAX_SIZE];
  // put_vlq fills the buffer and returns how many bytes it used; 200 takes two, 81 48.
  append(out, std::span<const std::uint8_t>(bytes, put_vlq(bytes, value)));
}
void write_be16(MidiFileBytes& out, std::uint16_t value) {
  out.push_back(byte(value >> 8));
  out.push_back(byte(value));
}
void write_be32(MidiFileBytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(byte(static_cast<int>(value >> shift)));
}

}  // namespace

// The first event counts from tick 0. An event at 480 after one at 96 has the delta 384, written
// as 83 00.
void MidiTrackBuilder::delta(std::uint64_t tick) {
  // This test comes first because the subtraction below is unsigned and would wrap around for an
  // earlier tick. Both tests come before the write, so a throw changes nothing in the track.
  if (tick < last_tick_) throw std::invalid_argument("track events must not go back");
  if (tick - last_tick_ > VLQ_MAX) throw std::invalid_argument("delta time above 28 bits");
  write_vlq(data_, static_cast<std::uint32_t>(tick - last_tick_));
  last_tick_ = tick;
}

void MidiTrackBuilder::status(std::uint8_t status) {
  // last_status_ starts at -1, which equals no byte, so the first channel message writes its
  // status in either mode. Sysex and meta events do not pass through here and leave last_status_
  // alone.
  if (!running_status_ || status != last_status_) data_.push_back(status);
  last_status_ = status;
}

MidiTrackBuilder& MidiTrackBuilder::message(std::uint64_t tick, std::uint8_t status_value,
                                            std::uint8_t data1) {
  delta(tick);
  status(status_value);
  data_.push_back(data1);
  return *this;
}

MidiTrackBuilder& MidiTrackBuilder::message(std::uint64_t tick, std::uint8_t status_value,
                                            std::uint8_t data1, std::uint8_t data2) {
  // The shorter form writes delta, status and first data byte, so ticks and running status are
  // handled in one place.
  message(tick, status_value, data1);
  data_.push_back(data2);
  return *this;
}

MidiTrackBuilder& MidiTrackBuilder::note_on(std::uint64_t tick, int channel, int key,
                                            int velocity) {
  return message(tick, status_byte(MIDI_NOTE_ON, channel), byte(key), byte(velocity));
}

MidiTrackBuilder& MidiTrackBuilder::note_off(std::uint64_t tick, int channel, int key,
                                             int velocity) {
  return message(tick, status_byte(MIDI_NOTE_OFF, channel), byte(key), byte(velocity));
}

MidiTrackBuilder& MidiTrackBuilder::poly_pressure(std::uint64_t tick, int channel, int key,
                                                  int value) {
  return message(tick, status_byte(0xA0, channel), byte(key), byte(value));
}

MidiTrackBuilder& MidiTrackBuilder::control(std::uint64_t tick, int channel, int controller,
                                            int value) {
  return message(tick, status_byte(MIDI_CONTROL_CHANGE, channel), byte(controller), byte(value));
}

MidiTrackBuilder& MidiTrackBuilder::program(std::uint64_t tick, int channel, int program) {
  return message(tick, status_byte(MIDI_PROGRAM_CHANGE, channel), byte(program));
}

MidiTrackBuilder& MidiTrackBuilder::pressure(std::uint64_t tick, int channel, int value) {
  return message(tick, status_byte(MIDI_CHANNEL_PRESSURE, channel), byte(value));
}

MidiTrackBuilder& MidiTrackBuilder::bend(std::uint64_t tick, int channel, int lsb, int msb) {
  // The low seven bits go first: lsb 0 and msb 64 make 64 * 128 = 8192, the wheel's centre.
  return message(tick, status_byte(MIDI_PITCH_WHEEL, channel), byte(lsb), byte(msb));
}

MidiTrackBuilder& MidiTrackBuilder::note(std::uint64_t start, std::uint64_t end, int channel,
                                         int key, int velocity) {
  // This moves the track on to end, so overlapping notes need separate note_on and note_off calls
  // in tick order. An end before start throws with the note-on already written.
  note_on(start, channel, key, velocity);
  return note_off(end, channel, key);
}

MidiTrackBuilder& MidiTrackBuilder::sysex(std::uint64_t tick, std::span<const std::uint8_t> data,
                                          std::uint8_t status_value) {
  delta(tick);
  // Pushed directly, so running status never leaves it out. The length counts only data, which is
  // written as given: a closing 0xF7 has to be part of it.
  data_.push_back(status_value);
  write_vlq(data_, static_cast<std::uint32_t>(data.size()));
  append(data_, data);
  return *this;
}

MidiTrackBuilder& MidiTrackBuilder::meta(std::uint64_t tick, std::uint8_t type,
                                         std::span<const std::uint8_t> data) {
  delta(tick);
  data_.push_back(0xFF);
  data_.push_back(type);
  write_vlq(data_, static_cast<std::uint32_t>(data.size()));
  append(data_, data);
  return *this;
}

MidiTrackBuilder& MidiTrackBuilder::meta(std::uint64_t tick, std::uint8_t type,
                                         std::initializer_list<std::uint8_t> data) {
  return meta(tick, type, std::span<const std::uint8_t>(data.begin(), data.size()));
}

MidiTrackBuilder& MidiTrackBuilder::name(std::uint64_t tick, std::string_view text) {
  const MidiFileBytes data(text.begin(), text.end());
  return meta(tick, META_TRACK_NAME, data);
}

MidiTrackBuilder& MidiTrackBuilder::tempo(std::uint64_t tick, std::uint32_t microseconds) {
  // Highest byte first, with bits above 24 dropped: 500000 is 0x07A120 and goes out as 07 A1 20.
  return meta(tick, META_SET_TEMPO,
              {byte(static_cast<int>(microseconds >> 16)),
               byte(static_cast<int>(microseconds >> 8)), byte(static_cast<int>(microseconds))});
}

MidiTrackBuilder& MidiTrackBuilder::time_signature(std::uint64_t tick, int numerator, int power) {
  // For 6/8, numerator is 6 and power is 3, since 2 to the power 3 is 8.
  return meta(tick, META_TIME_SIGNATURE, {byte(numerator), byte(power), 24, 8});
}

MidiTrackBuilder& MidiTrackBuilder::end(std::uint64_t tick) {
  // The empty braces choose the initializer-list overload and give a length of 0. Nothing else
  // adds this event, so a track ends without it unless the test asks for it.
  return meta(tick, META_END_OF_TRACK, {});
}

MidiTrackBuilder& MidiTrackBuilder::raw(std::initializer_list<std::uint8_t> bytes) {
  return raw(std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
}

MidiTrackBuilder& MidiTrackBuilder::raw(std::span<const std::uint8_t> bytes) {
  // last_tick_ and last_status_ stay as they were: the next event's delta and running status
  // follow from the last event added by a method, not from these bytes.
  append(data_, bytes);
  return *this;
}

MidiFileBuilder& MidiFileBuilder::declared_tracks(std::uint16_t count) {
  declared_ = count;
  return *this;
}

MidiFileBuilder& MidiFileBuilder::header_length(std::uint32_t length) {
  header_length_ = length;
  return *this;
}

MidiFileBuilder& MidiFileBuilder::track(const MidiTrackBuilder& track_builder) {
  return track(track_builder.bytes());
}

MidiFileBuilder& MidiFileBuilder::track(std::span<const std::uint8_t> data) {
  // Only tracks added here are counted; an "MTrk" added through chunk() or raw() is not.
  ++tracks_;
  return chunk("MTrk", data);
}

MidiFileBuilder& MidiFileBuilder::chunk(std::string_view type, std::span<const std::uint8_t> data) {
  append_tag(chunks_, type);
  // MIDI chunk sizes are big-endian and no pad byte follows odd data, unlike in riff_chunk.
  write_be32(chunks_, static_cast<std::uint32_t>(data.size()));
  append(chunks_, data);
  return *this;
}

MidiFileBuilder& MidiFileBuilder::raw(std::span<const std::uint8_t> bytes) {
  append(chunks_, bytes);
  return *this;
}

MidiFileBytes MidiFileBuilder::bytes() const {
  MidiFileBytes out;
  append_tag(out, "MThd");
  write_be32(out, header_length_);
  MidiFileBytes header;
  write_be16(header, format_);
  // A negative declared_ means that no count was set, so a declared 0 is still written as 0.
  write_be16(header, declared_ >= 0 ? static_cast<std::uint16_t>(declared_) : tracks_);
  write_be16(header, division_);
  // The three fields take 6 bytes. A length of 10 adds four zeros, and a length of 4 cuts the
  // division off, so the data has the declared size either way.
  header.resize(header_length_);
  append(out, header);
  append(out, chunks_);
  return out;
}

MidiFileBytes riff_chunk(std::string_view type, std::span<const std::uint8_t> data) {
  MidiFileBytes out;
  append_tag(out, type);
  // The pad byte is not counted: 3 bytes of data give a size of 3 but take up 4.
  write_le32(out, static_cast<std::uint32_t>(data.size()));
  append(out, data);
  if (data.size() % 2 != 0) out.push_back(0);
  return out;
}

MidiFileBytes rmid(std::span<const std::uint8_t> midi_file,
                   std::span<const std::uint8_t> chunks_before) {
  MidiFileBytes body;
  append_tag(body, "RMID");
  append(body, chunks_before);
  append(body, riff_chunk("data", midi_file));
  MidiFileBytes out;
  append_tag(out, "RIFF");
  // The size covers the form type and the chunks with their padding, but not "RIFF" or itself: a
  // 23-byte MIDI file alone gives 4 + 8 + 23 + 1 = 36.
  write_le32(out, static_cast<std::uint32_t>(body.size()));
  append(out, body);
  return out;
}

MidiFileBytes cut(std::span<const std::uint8_t> file, std::size_t size) {
  // The smaller size keeps the end iterator within the file; a size beyond it gives the whole
  // file.
  return MidiFileBytes(file.begin(),
                       file.begin() + static_cast<std::ptrdiff_t>(std::min(size, file.size())));
}

}  // namespace sngdump::support
