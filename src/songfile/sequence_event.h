// One 4-byte sequence event of a song track or pattern stream, read as two
// little-endian 16-bit words, and every field of a note event and of the six
// recognised kinds of non-note event.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include <sngdump/songfile/bytes.h>
#include <sngdump/songfile/layout.h>

namespace sngdump {

// The kind of a non-note event; any other kind is unrecognised.
enum class EventKind : std::uint8_t {
  bend = 8,
  aftertouch = 16,
  program = 24,
  control = 32,
  bar = 48,
  end_track = 56,
};

// The controller number that makes a control event a tempo event.
inline constexpr std::uint8_t TEMPO_CONTROLLER = 107;

// Added to a tempo event's controller value to give the tempo.
inline constexpr int TEMPO_OFFSET = 30;

// The position and the lengths that mean TIE. A note of a TIE length is held
// to the end of its bar; a note at the TIE position continues a tied note.
inline constexpr std::uint16_t TIE_POSITION = 510;
inline constexpr std::uint16_t TIE_LENGTH_SHORT = 254;
inline constexpr std::uint16_t TIE_LENGTH_LONG = 510;

// True for a length of TIE.
constexpr bool is_tie_length(std::uint16_t ticks) {
  return ticks == TIE_LENGTH_SHORT || ticks == TIE_LENGTH_LONG;
}

// True for the position TIE.
constexpr bool is_tie_position(std::uint16_t ticks) {
  return ticks == TIE_POSITION;
}

// Returns the bend amount of a raw bend value (byte 3 * 128 + byte 2, kept
// to 16 bits): raw - 8192 for raw 0..16383, and the same steps beyond.
constexpr std::int16_t bend_from_raw(std::uint16_t raw) {
  const std::uint16_t bend = static_cast<std::int16_t>(raw) >= 0x2000
                                 ? static_cast<std::uint16_t>(raw & 0x1FFFu)
                                 : static_cast<std::uint16_t>(raw | 0xE000u);
  return static_cast<std::int16_t>(bend);
}

// Largest position and note length: nine bits each.
inline constexpr std::uint16_t POSITION_MAX = 0x1FF;

struct SequenceEvent {
  std::array<std::uint8_t, EVENT_SIZE> bytes{};

  // Makes an event of four bytes in file order.
  static constexpr SequenceEvent from(std::span<const std::uint8_t, EVENT_SIZE> b) {
    return SequenceEvent{{b[0], b[1], b[2], b[3]}};
  }

  // The encoders: each makes the event whose accessors below give back its
  // fields. Positions and lengths keep their nine bits, note numbers seven,
  // velocities their six even bits; bits beyond are dropped.

  // A note: the position in bytes 0 and 1, the velocity in byte 1, the length
  // in bytes 2 and 3, the note number in byte 3.
  static constexpr SequenceEvent note(std::uint16_t position, std::uint8_t velocity,
                                      std::uint16_t length, std::uint8_t note_number) {
    return SequenceEvent{
        {low_byte(position), static_cast<std::uint8_t>(0x80u | (velocity & 0x7Eu) | bit8(position)),
         low_byte(length), static_cast<std::uint8_t>(((note_number & 0x7Fu) << 1) | bit8(length))}};
  }

  // A non-note event of a kind: the position in bytes 0 and 1, the kind in
  // byte 1, then its two operand bytes.
  static constexpr SequenceEvent other(EventKind kind, std::uint16_t position, std::uint8_t byte2,
                                       std::uint8_t byte3) {
    return SequenceEvent{
        {low_byte(position),
         static_cast<std::uint8_t>((static_cast<unsigned>(kind) << 1) | bit8(position)), byte2,
         byte3}};
  }

  // A bend by an amount of -8192..8191, stored as amount + 8192 in two
  // seven-bit bytes, low first.
  static constexpr SequenceEvent bend(std::uint16_t position, std::int16_t amount) {
    const auto raw = static_cast<std::uint16_t>(amount + 8192);
    return other(EventKind::bend, position, static_cast<std::uint8_t>(raw & 0x7Fu),
                 static_cast<std::uint8_t>((raw >> 7) & 0xFFu));
  }

  // An aftertouch event carrying the amount as word 1.
  static constexpr SequenceEvent aftertouch(std::uint16_t position, std::int16_t amount) {
    return other_with_word(EventKind::aftertouch, position, static_cast<std::uint16_t>(amount));
  }

  // A program event of a program code.
  static constexpr SequenceEvent program(std::uint16_t position, std::uint16_t code) {
    return other_with_word(EventKind::program, position, code);
  }

  // A control event: a controller and its value.
  static constexpr SequenceEvent control(std::uint16_t position, std::uint8_t controller,
                                         std::uint8_t value) {
    return other(EventKind::control, position, controller, value);
  }

  // A tempo event: the tempo controller with the tempo (30..285) less 30.
  static constexpr SequenceEvent tempo(std::uint16_t position, int beats_per_minute) {
    return control(position, TEMPO_CONTROLLER,
                   static_cast<std::uint8_t>((beats_per_minute - TEMPO_OFFSET) & 0xFF));
  }

  // A bar event: the bar index (0..511) in bytes 0 and 1, the pattern number
  // in byte 2, the meter code (0..63) and the pattern mark (0..3) in byte 3.
  static constexpr SequenceEvent bar(std::uint16_t bar_index, std::uint8_t meter_code,
                                     std::uint8_t pattern_mark = 0,
                                     std::uint8_t pattern_number = 0) {
    return other(EventKind::bar, bar_index, pattern_number,
                 static_cast<std::uint8_t>(((pattern_mark & 0x3u) << 6) | (meter_code & 0x3Fu)));
  }

  // An end-of-track event carrying a number as word 1, at position 0.
  static constexpr SequenceEvent end_track(std::int16_t value = 0) {
    return other_with_word(EventKind::end_track, 0, static_cast<std::uint16_t>(value));
  }

  // Bytes 0 and 1, and bytes 2 and 3, as little-endian words.
  constexpr std::uint16_t word0() const { return read_le16(bytes, 0); }
  constexpr std::uint16_t word1() const { return read_le16(bytes, 2); }

  // True for a note event: bit 7 of byte 1 set.
  constexpr bool is_note() const { return (bytes[1] >> 6) >= 2; }

  // Time of the event in ticks, 0..511 (note and non-note events).
  constexpr std::uint16_t position() const { return static_cast<std::uint16_t>(word0() & 0x1FFu); }

  // Note velocity: the six stored bits in place, even numbers 0..126.
  constexpr std::uint8_t velocity() const { return static_cast<std::uint8_t>(bytes[1] & 0x7Eu); }

  // Note duration in ticks, 0..511.
  constexpr std::uint16_t length() const { return static_cast<std::uint16_t>(word1() & 0x1FFu); }

  // True for a note whose length is TIE: it is held to the end of its bar.
  constexpr bool is_tied() const { return is_tie_length(length()); }

  // True for a note whose position is TIE: it continues a tied note.
  constexpr bool is_continuation() const { return is_tie_position(position()); }

  // Note number, 0..127.
  constexpr std::uint8_t note_number() const { return static_cast<std::uint8_t>(bytes[3] >> 1); }

  // Kind code of a non-note event, 0..63.
  constexpr std::uint8_t kind() const { return static_cast<std::uint8_t>((bytes[1] >> 1) & 0x7Fu); }

  // The kind of a non-note event when it is one of the six recognised ones.
  constexpr std::optional<EventKind> recognised_kind() const {
    switch (static_cast<EventKind>(kind())) {
      case EventKind::bend:
      case EventKind::aftertouch:
      case EventKind::program:
      case EventKind::control:
      case EventKind::bar:
      case EventKind::end_track:
        return static_cast<EventKind>(kind());
    }
    return std::nullopt;
  }

  // Bend amount, 0 at the centre.
  constexpr std::int16_t bend() const {
    return bend_from_raw(static_cast<std::uint16_t>(bytes[3] * 128 + bytes[2]));
  }

  // Aftertouch amount: the whole of word 1, signed.
  constexpr std::int16_t aftertouch() const { return static_cast<std::int16_t>(word1()); }

  // Program code of a program event: word 1.
  constexpr std::uint16_t program_code() const { return word1(); }

  // Controller number and value of a control event.
  constexpr std::uint8_t controller() const { return bytes[2]; }
  constexpr std::uint8_t controller_value() const { return bytes[3]; }

  // True for a control event of the tempo controller.
  constexpr bool is_tempo() const { return controller() == TEMPO_CONTROLLER; }

  // The tempo of a tempo event in beats per minute, 30..285.
  constexpr int tempo() const { return controller_value() + TEMPO_OFFSET; }

  // True for a bar event.
  constexpr bool is_bar() const {
    return !is_note() && kind() == static_cast<std::uint8_t>(EventKind::bar);
  }

  // Bar counted from 0 of a bar event.
  constexpr std::uint16_t bar_index() const { return static_cast<std::uint16_t>(word0() & 0x3FFu); }

  // Pattern number of a bar event, shown only with a pattern mark.
  constexpr std::uint8_t pattern_number() const { return bytes[2]; }

  // Meter code of a bar event, 0..63.
  constexpr std::uint8_t meter_code() const { return static_cast<std::uint8_t>(bytes[3] & 0x3Fu); }

  // Pattern mark of a bar event: 0 none, 1 or 2 the pattern text, 3 with "(H)".
  constexpr std::uint8_t pattern_mark() const { return static_cast<std::uint8_t>(bytes[3] >> 6); }

  // The number an end-of-track event carries: word 1, signed.
  constexpr std::int16_t end_value() const { return static_cast<std::int16_t>(word1()); }

 private:
  static constexpr std::uint8_t low_byte(std::uint16_t value) {
    return static_cast<std::uint8_t>(value & 0xFFu);
  }
  static constexpr std::uint8_t bit8(std::uint16_t value) {
    return static_cast<std::uint8_t>((value >> 8) & 1u);
  }
  static constexpr SequenceEvent other_with_word(EventKind kind, std::uint16_t position,
                                                 std::uint16_t word) {
    return other(kind, position, low_byte(word), static_cast<std::uint8_t>(word >> 8));
  }
};

}  // namespace sngdump
