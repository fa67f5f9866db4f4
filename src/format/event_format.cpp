#include <sngdump/format/event_format.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <optional>

#include <sngdump/format/digits.h>
#include <sngdump/format/program_name.h>
#include <sngdump/songfile/meter.h>
#include <sngdump/songfile/program_number.h>
#include <sngdump/songfile/sequence_event.h>

namespace sngdump {
namespace {

// Pitch classes 0..11: letter and whether the name carries a sharp. Class 11
// is H and there are no flat names.
constexpr std::array<char, 12> NOTE_LETTERS = {'C', 'C', 'D', 'D', 'E', 'F',
                                               'F', 'G', 'G', 'A', 'A', 'H'};
constexpr std::array<int, 12> NOTE_SHARPS = {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0};

// Letter, optional sharp and NUL: "C#".
char note_buffer[3];

// Longest result: a two-character name and the octave 1 + (-32768), as in
// note_name_octave(1, -32768) = "C#-32768".
char note_octave_buffer[9];

// Longest result: 65535 ticks as a position, "683.63".
char time_buffer[7];

// Numerator and denominator are both bytes, so "255/255" bounds any result;
// the longest the ranges give is "16/16".
char meter_buffer[8];

// Three characters and NUL.
char program_buffer[4];

constexpr const char* TIE = "TIE";

// Pitch class with the sign of the note: -11..11.
int pitch_class(std::int16_t note) {
  return note % 12;
}

}  // namespace

char note_letter(std::int16_t pitch) {
  const int p = pitch_class(pitch);
  if (p < 0) return '?';
  return NOTE_LETTERS[static_cast<std::size_t>(p)];
}

int is_sharp(std::int16_t pitch) {
  const int p = pitch_class(pitch);
  if (p < 0) return 0;
  return NOTE_SHARPS[static_cast<std::size_t>(p)];
}

const char* note_name(std::int16_t note) {
  std::size_t n = 0;
  note_buffer[n++] = note_letter(note);
  if (is_sharp(note)) note_buffer[n++] = '#';
  note_buffer[n] = '\0';
  return note_buffer;
}

const char* note_name_octave(std::int16_t note, std::int16_t octave_offset) {
  const int octave = note / 12 + octave_offset;
  std::snprintf(note_octave_buffer, sizeof note_octave_buffer, "%s%d", note_name(note), octave);
  return note_octave_buffer;
}

const char* time_string(std::uint16_t ticks, int position) {
  if (position != 0 ? is_tie_position(ticks) : is_tie_length(ticks)) return TIE;
  const int beat = ticks / TICKS_PER_BEAT + (position != 0 ? 1 : 0);
  const int tick = ticks % TICKS_PER_BEAT;
  std::snprintf(time_buffer, sizeof time_buffer, "%d.%02d", beat, tick);
  return time_buffer;
}

const char* position_string(std::uint16_t ticks) {
  return time_string(ticks, 1);
}

const char* length_string(std::uint16_t ticks) {
  return time_string(ticks, 0);
}

const char* meter_string(std::int16_t code) {
  if (const std::optional<Meter> meter = meter_of_code(code)) {
    std::snprintf(meter_buffer, sizeof meter_buffer, "%d/%d", meter->numerator, meter->denominator);
    return meter_buffer;
  }
  std::snprintf(meter_buffer, sizeof meter_buffer, "?/?");
  return meter_buffer;
}

const char* program_code_name(std::int16_t code) {
  const auto bits = static_cast<std::uint16_t>(code);
  if (const std::optional<ProgramNumber> n = program_code_number(bits)) {
    write_program_name(program_buffer, *n);
    return program_buffer;
  }
  // A code that names no program is still shown. With bit 15 set its bank is
  // that of the code without it, and its digits come from the signed,
  // truncating division of the code, so they fall at or below '1' (0x8009 is
  // "A+*"). Bank bits of no bank show "??" and the last digit.
  if (const std::optional<ProgramNumber> bank =
          program_code_number(static_cast<std::uint16_t>(bits & ~PROGRAM_CODE_NO_NAME_BIT))) {
    write_program_name(program_buffer, *bank);
    if (*bank < PROGRAM_DRUM_KITS) {
      program_buffer[1] = digit_from_one(code / PROGRAMS_PER_NAME_DIGIT % PROGRAMS_PER_NAME_DIGIT);
    }
  } else {
    program_buffer[0] = '?';
    program_buffer[1] = '?';
  }
  program_buffer[2] = digit_from_one(code % PROGRAMS_PER_NAME_DIGIT);
  return program_buffer;
}

}  // namespace sngdump
