// How the song file's values are carried in MIDI, one rule each, for the way
// there (a song file exported as a Standard MIDI File) and the way back (a
// MIDI file imported as a song): both directions take them from here, so a
// MIDI file that the export writes reads back as the same song.
//
// Pure arithmetic on numbers and bytes: nothing here reads or writes a file.
//
// - Data bytes of MIDI messages hold 0..127: a value of the song file beyond
//   that (a controller value, a setup volume, an aftertouch) is clamped.
// - Keys are MIDI's 128 note numbers, which are the song file's.
// - A setup's pan byte 0..30 (15 the centre) is controller 10 with value
//   round(pan * 127 / 30), halves up; the other pan bytes (PRG, OFF, ...)
//   give no controller. The way back takes the pan byte whose value that is.
// - A program goes by its name (program_number.h), as the number n = 0..263:
//   bank select MSB n div 128 and program change n mod 128, so that A and B
//   are MIDI bank 0, C and D bank 1 and the drum kits bank 2. Back, bank b
//   and program p are the number 128 * b + p when that names a program.
// - A tempo (30..285 beats a minute) is a set tempo of round(60,000,000 /
//   tempo) microseconds a beat, halves up; back, 60,000,000 / microseconds
//   rounded the same way, clamped to what a tempo event holds.
// - Controllers 0..119 are control changes; 120..127 are MIDI's channel mode
//   messages and higher numbers are no controllers, so neither way carries
//   them. Controller 107 is the song file's tempo (a set tempo in MIDI).
// - The track of slot t is named "TRACK n", n = t + 1; a MIDI track named so
//   goes back to slot t.
// - A name shown in MIDI has each byte outside printable ASCII as '?'
//   (printable_char, song_name.h).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/program_number.h>
#include <sngdump/songfile/sequence_event.h>
#include <sngdump/songfile/song_name.h>

namespace sngdump {

// --- Data bytes --------------------------------------------------------------

// The largest value of a MIDI data byte.
inline constexpr int MIDI_VALUE_MAX = 127;

// MIDI's note numbers 0..127, which are the song file's.
inline constexpr int KEYS = 128;

// True for a value that a data byte holds as it is.
constexpr bool fits_data_byte(int value) {
  return value >= 0 && value <= MIDI_VALUE_MAX;
}

// A value as a data byte: clamped to 0..127.
constexpr std::uint8_t data_byte(int value) {
  return static_cast<std::uint8_t>(std::clamp(value, 0, MIDI_VALUE_MAX));
}

// --- Pan -------------------------------------------------------------------

// Pan bytes 0..30 run from hard left to hard right; 15 is the centre.
inline constexpr int PAN_RIGHTMOST = 30;

// The value of controller 10 for a setup's pan byte: round(pan * 127 / 30),
// halves up (15 gives 64); none for a pan byte above 30 (PRG, OFF, ...).
constexpr std::optional<std::uint8_t> pan_controller_value(int pan) {
  if (pan < 0 || pan > PAN_RIGHTMOST) return std::nullopt;
  return static_cast<std::uint8_t>((pan * MIDI_VALUE_MAX * 2 + PAN_RIGHTMOST) /
                                   (2 * PAN_RIGHTMOST));
}

// The pan byte whose controller 10 value is value, if any: 31 of the 128
// values are one; the others (1, 2, 3, 5, ...) are none.
constexpr std::optional<std::uint8_t> pan_of_controller_value(int value) {
  for (int pan = 0; pan <= PAN_RIGHTMOST; ++pan) {
    if (pan_controller_value(pan) == value) return static_cast<std::uint8_t>(pan);
  }
  return std::nullopt;
}

// --- Programs --------------------------------------------------------------

// Programs in one MIDI bank: what a program change holds.
inline constexpr int MIDI_PROGRAMS_PER_BANK = 128;

// A program as MIDI selects it: bank select MSB (controller 0), then a
// program change; the bank select LSB (controller 32) is always 0.
struct MidiProgram {
  std::uint8_t bank = 0;
  std::uint8_t program = 0;

  friend constexpr bool operator==(const MidiProgram&, const MidiProgram&) = default;
};

// The MIDI bank and program of program n (0..263): n div 128 and n mod 128.
constexpr MidiProgram midi_program(ProgramNumber n) {
  return {static_cast<std::uint8_t>(n / MIDI_PROGRAMS_PER_BANK),
          static_cast<std::uint8_t>(n % MIDI_PROGRAMS_PER_BANK)};
}

// The program that MIDI bank and program (0..127) select: 128 * bank +
// program, or none when that names no program (bank 2 above program 7, any
// bank above 2, a negative bank).
constexpr std::optional<ProgramNumber> program_of_midi(int bank, int program) {
  if (bank < 0 || program < 0 || program >= MIDI_PROGRAMS_PER_BANK) return std::nullopt;
  const int n = MIDI_PROGRAMS_PER_BANK * bank + program;
  if (n >= PROGRAM_NUMBER_COUNT) return std::nullopt;
  return static_cast<ProgramNumber>(n);
}

// --- Tempo -----------------------------------------------------------------

// The tempos a tempo event holds: its controller value 0..255 plus 30.
inline constexpr int TEMPO_MIN = TEMPO_OFFSET;
inline constexpr int TEMPO_MAX = TEMPO_OFFSET + 0xFF;

// Twice the microseconds in a minute: a division by 2 * x of this plus x is
// 60,000,000 / x rounded, halves up, in whole numbers.
inline constexpr std::uint64_t MICROSECONDS_PER_MINUTE_TWICE = 120'000'000;

// The microseconds a beat lasts at tempo (1 and up; a tempo event gives
// 30..285): round(60,000,000 / tempo), halves up.
constexpr std::uint32_t microseconds_per_beat(int tempo) {
  const auto t = static_cast<std::uint64_t>(tempo);
  return static_cast<std::uint32_t>((MICROSECONDS_PER_MINUTE_TWICE + t) / (2 * t));
}

// The tempo whose beats last microseconds (1 and up): round(60,000,000 /
// microseconds), halves up, not clamped (1 gives 60,000,000).
constexpr std::uint32_t tempo_of_microseconds(std::uint32_t microseconds) {
  const std::uint64_t us = microseconds;
  return static_cast<std::uint32_t>((MICROSECONDS_PER_MINUTE_TWICE + us) / (2 * us));
}

// A tempo as a tempo event can hold it: clamped to 30..285.
constexpr int clamp_tempo(std::uint32_t tempo) {
  return static_cast<int>(std::clamp<std::uint32_t>(tempo, TEMPO_MIN, TEMPO_MAX));
}

// --- Controllers -----------------------------------------------------------

// The last controller a control change carries: 120..127 are channel mode
// messages.
inline constexpr int LAST_CONTROL_CHANGE = 119;

// True for a controller of a controller event that MIDI carries as a control
// change with the same number: 0..119, except the tempo controller.
constexpr bool carried_as_control_change(int controller) {
  return controller >= 0 && controller <= LAST_CONTROL_CHANGE && controller != TEMPO_CONTROLLER;
}

// --- Names -----------------------------------------------------------------

// "TRACK n", the name of the track of slot n - 1, at most 8 characters.
struct TrackName {
  std::array<char, 8> text{};
  std::size_t size = 0;

  constexpr std::string_view view() const { return {text.data(), size}; }
};

inline constexpr char TRACK_NAME_PREFIX[] = "TRACK ";
inline constexpr std::size_t TRACK_NAME_PREFIX_SIZE = sizeof(TRACK_NAME_PREFIX) - 1;

// The name of the MIDI track of slot 0..15: "TRACK 1" .. "TRACK 16". (Not
// the listing's name of a slot, format/vocabulary_format.h's track_name.)
constexpr TrackName midi_track_name(int slot) {
  TrackName name;
  for (; name.size < TRACK_NAME_PREFIX_SIZE; ++name.size) {
    name.text[name.size] = TRACK_NAME_PREFIX[name.size];
  }
  const int n = slot + 1;
  if (n >= 10) name.text[name.size++] = static_cast<char>('0' + n / 10);
  name.text[name.size++] = static_cast<char>('0' + n % 10);
  return name;
}

// The slot (n - 1) of a MIDI track named exactly "TRACK n", n = 1..16 written
// without a leading zero or blank; none for any other name.
constexpr std::optional<int> slot_of_track_name(std::span<const std::uint8_t> name) {
  if (name.size() <= TRACK_NAME_PREFIX_SIZE || name.size() > TRACK_NAME_PREFIX_SIZE + 2) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < TRACK_NAME_PREFIX_SIZE; ++i) {
    if (name[i] != static_cast<std::uint8_t>(TRACK_NAME_PREFIX[i])) return std::nullopt;
  }
  int n = 0;
  for (std::size_t i = TRACK_NAME_PREFIX_SIZE; i < name.size(); ++i) {
    const std::uint8_t d = name[i];
    if (d < '0' || d > '9' || (n == 0 && d == '0')) return std::nullopt;
    n = n * 10 + (d - '0');
  }
  if (n > TEMPO_TRACK_SLOT) return std::nullopt;
  return n - 1;
}

}  // namespace sngdump
