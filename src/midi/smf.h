// The vocabulary of a Standard MIDI File, as the reader and the writer both
// use it: the chunks, the status bytes, the meta event types, the controllers
// a song file's MIDI speaks of, and the limits of a variable-length quantity.
//
// A file is a run of chunks, each a 4-byte type and a 4-byte big-endian
// length of the data after that head. The header chunk "MThd" holds at least
// a format, a track count and a division of ticks per quarter note; each
// track chunk "MTrk" holds events, each a delta time (a variable-length
// quantity: seven bits a byte, most significant first, bit 7 set on every
// byte but the last, at most four bytes) and a channel message, a sysex
// event or a meta event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sngdump {

// ------------------------------------------------------------------ chunks

// A chunk's head: its type and the length of its data.
inline constexpr std::size_t CHUNK_TAG_SIZE = 4;
inline constexpr std::size_t CHUNK_HEAD_SIZE = 8;
inline constexpr std::string_view HEADER_CHUNK_TAG = "MThd";
inline constexpr std::string_view TRACK_CHUNK_TAG = "MTrk";

// The header chunk's data: format, track count, division (16 bits each).
inline constexpr std::size_t HEADER_DATA_SIZE = 6;
inline constexpr std::size_t HEADER_FORMAT_OFFSET = 0;
inline constexpr std::size_t HEADER_TRACKS_OFFSET = 2;
inline constexpr std::size_t HEADER_DIVISION_OFFSET = 4;
// The whole header chunk as a writer writes it.
inline constexpr std::size_t HEADER_CHUNK_SIZE = CHUNK_HEAD_SIZE + HEADER_DATA_SIZE;

// Formats: one track, or several tracks played together.
inline constexpr std::uint16_t SMF_FORMAT_SINGLE_TRACK = 0;
inline constexpr std::uint16_t SMF_FORMAT_MULTI_TRACK = 1;

// A division with this bit set counts SMPTE frames, not ticks a beat.
inline constexpr std::uint16_t DIVISION_SMPTE_BIT = 0x8000;

// ------------------------------------------------- variable-length quantity

// The most bytes a variable-length quantity takes, and the largest value
// they hold: 28 bits.
inline constexpr std::size_t VLQ_MAX_SIZE = 4;
inline constexpr std::uint32_t VLQ_MAX = 0x0FFFFFFF;
// Bit 7 of a byte of a quantity: more bytes follow.
inline constexpr std::uint8_t VLQ_MORE = 0x80;

// ------------------------------------------------------------ status bytes

// A status byte has bit 7 set; data bytes are below it (0..127).
inline constexpr std::uint8_t STATUS_BIT = 0x80;
inline constexpr std::uint8_t MIDI_DATA_MAX = 0x7F;

// Channel messages: the type in the high four bits, the channel in the low.
inline constexpr std::uint8_t MIDI_NOTE_OFF = 0x80;
inline constexpr std::uint8_t MIDI_NOTE_ON = 0x90;
inline constexpr std::uint8_t MIDI_POLY_PRESSURE = 0xA0;
inline constexpr std::uint8_t MIDI_CONTROL_CHANGE = 0xB0;
inline constexpr std::uint8_t MIDI_PROGRAM_CHANGE = 0xC0;
inline constexpr std::uint8_t MIDI_CHANNEL_PRESSURE = 0xD0;
inline constexpr std::uint8_t MIDI_PITCH_WHEEL = 0xE0;
inline constexpr std::uint8_t MIDI_TYPE_MASK = 0xF0;
inline constexpr std::uint8_t MIDI_CHANNEL_MASK = 0x0F;
inline constexpr int MIDI_CHANNELS = 16;

// The data bytes of a channel message: one for a program change and channel
// pressure, two for the others.
constexpr int channel_message_data_bytes(std::uint8_t status) {
  const auto type = static_cast<std::uint8_t>(status & MIDI_TYPE_MASK);
  return type == MIDI_PROGRAM_CHANGE || type == MIDI_CHANNEL_PRESSURE ? 1 : 2;
}

// Events other than channel messages: sysex (and its escape), a length and
// that many bytes; meta, a type, a length and that many bytes.
inline constexpr std::uint8_t MIDI_SYSEX = 0xF0;
inline constexpr std::uint8_t MIDI_SYSEX_ESCAPE = 0xF7;
inline constexpr std::uint8_t MIDI_META = 0xFF;

// --------------------------------------------------------------- meta types

// Text events are the types 0x01..0x0F; 0x03 among them names the track.
inline constexpr std::uint8_t META_TEXT = 0x01;
inline constexpr std::uint8_t META_TRACK_NAME = 0x03;
inline constexpr std::uint8_t META_MARKER = 0x06;
inline constexpr std::uint8_t META_TEXT_LAST = 0x0F;
inline constexpr std::uint8_t META_END_OF_TRACK = 0x2F;
inline constexpr std::uint8_t META_SET_TEMPO = 0x51;
inline constexpr std::uint8_t META_TIME_SIGNATURE = 0x58;

// A set tempo's data: microseconds a quarter note in 24 bits.
inline constexpr std::size_t SET_TEMPO_SIZE = 3;
// A time signature's data: numerator, denominator as a power of two, MIDI
// clocks a metronome click, thirty-second notes a beat; the first two give
// the meter.
inline constexpr std::size_t TIME_SIGNATURE_SIZE = 4;
inline constexpr std::size_t TIME_SIGNATURE_METER_SIZE = 2;

constexpr bool is_text_meta(std::uint8_t type) {
  return type >= META_TEXT && type <= META_TEXT_LAST;
}

// -------------------------------------------------------------- controllers

inline constexpr std::uint8_t CC_BANK_SELECT_MSB = 0;
inline constexpr std::uint8_t CC_VOLUME = 7;
inline constexpr std::uint8_t CC_PAN = 10;
inline constexpr std::uint8_t CC_BANK_SELECT_LSB = 32;

// The drum channel of General MIDI: channel 10 as people count.
inline constexpr std::uint8_t GM_DRUM_CHANNEL = 9;

}  // namespace sngdump
