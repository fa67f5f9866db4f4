#include <sngdump/midi/midi_writer.h>

#include <bit>

namespace sngdump {

namespace {

constexpr std::uint8_t META = 0xFF;

// Bytes of a 24-bit tempo value.
constexpr std::uint8_t SET_TEMPO_LENGTH = 3;

// Time signature: 24 MIDI clocks a metronome click, 8 thirty-second notes a beat.
constexpr std::uint8_t CLOCKS_PER_CLICK = 24;
constexpr std::uint8_t THIRTY_SECONDS_PER_BEAT = 8;

void write_tag(MidiBytes& out, const char (&tag)[5]) {
  out.insert(out.end(), tag, tag + 4);
}

}  // namespace

void write_vlq(MidiBytes& out, std::uint32_t value) {
  value &= VLQ_MAX;
  // Seven bits a byte, the most significant group first.
  int shift = 21;
  while (shift > 0 && (value >> shift) == 0) shift -= 7;
  for (; shift > 0; shift -= 7)
    out.push_back(static_cast<std::uint8_t>(0x80u | ((value >> shift) & 0x7Fu)));
  out.push_back(static_cast<std::uint8_t>(value & 0x7Fu));
}

void write_be16(MidiBytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value & 0xFFu));
}

void write_be32(MidiBytes& out, std::uint32_t value) {
  write_be16(out, static_cast<std::uint16_t>(value >> 16));
  write_be16(out, static_cast<std::uint16_t>(value & 0xFFFFu));
}

void write_header_chunk(MidiBytes& out, std::uint16_t format, std::uint16_t tracks,
                        std::uint16_t division) {
  write_tag(out, "MThd");
  write_be32(out, 6);
  write_be16(out, format);
  write_be16(out, tracks);
  write_be16(out, division);
}

void write_track_chunk(MidiBytes& out, std::span<const std::uint8_t> data) {
  write_tag(out, "MTrk");
  write_be32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

void TrackEventWriter::delta(std::uint32_t tick) {
  write_vlq(data_, tick - last_tick_);
  last_tick_ = tick;
}

void TrackEventWriter::channel_message(std::uint32_t tick, std::uint8_t status,
                                       std::uint8_t data1) {
  delta(tick);
  data_.push_back(status);
  data_.push_back(static_cast<std::uint8_t>(data1 & 0x7Fu));
}

void TrackEventWriter::channel_message(std::uint32_t tick, std::uint8_t status, std::uint8_t data1,
                                       std::uint8_t data2) {
  channel_message(tick, status, data1);
  data_.push_back(static_cast<std::uint8_t>(data2 & 0x7Fu));
}

void TrackEventWriter::meta_event(std::uint32_t tick, std::uint8_t type,
                                  std::span<const std::uint8_t> data) {
  delta(tick);
  data_.push_back(META);
  data_.push_back(type);
  write_vlq(data_, static_cast<std::uint32_t>(data.size()));
  data_.insert(data_.end(), data.begin(), data.end());
}

void TrackEventWriter::meta_text(std::uint32_t tick, std::uint8_t type, std::string_view text) {
  meta_event(tick, type,
             std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                           text.size()));
}

void TrackEventWriter::set_tempo(std::uint32_t tick, std::uint32_t microseconds_per_beat) {
  const std::uint8_t bytes[SET_TEMPO_LENGTH] = {
      static_cast<std::uint8_t>((microseconds_per_beat >> 16) & 0xFFu),
      static_cast<std::uint8_t>((microseconds_per_beat >> 8) & 0xFFu),
      static_cast<std::uint8_t>(microseconds_per_beat & 0xFFu)};
  meta_event(tick, META_SET_TEMPO, bytes);
}

void TrackEventWriter::time_signature(std::uint32_t tick, std::uint8_t numerator,
                                      std::uint8_t denominator) {
  // Denominators are powers of two (4, 8, 16): store the power.
  const auto power =
      static_cast<std::uint8_t>(std::countr_zero(static_cast<unsigned>(denominator)));
  const std::uint8_t bytes[4] = {numerator, power, CLOCKS_PER_CLICK, THIRTY_SECONDS_PER_BEAT};
  meta_event(tick, META_TIME_SIGNATURE, bytes);
}

void TrackEventWriter::end_of_track(std::uint32_t tick) {
  meta_event(tick, META_END_OF_TRACK, {});
}

}  // namespace sngdump
