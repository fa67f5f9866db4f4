// Formatters for the values of sequence events: note names, time positions
// and lengths, meters and program codes.
//
// Every string result points either at a constant ("TIE") or at a static
// buffer owned by one formatter; a buffer is overwritten by the next call that
// writes it. position_string and length_string share the time buffer;
// note_name_octave also rewrites the buffer of note_name.
#pragma once

#include <cstdint>

namespace sngdump {

// Letter of pitch class pitch mod 12 (C C D D E F F G G A A H), '?' when negative.
char note_letter(std::int16_t pitch);

// 1 when pitch mod 12 is 1, 3, 6, 8 or 10 (a sharp name), else 0.
int is_sharp(std::int16_t pitch);

// Name of the note without octave ("C", "C#", ... "H"), "?" for a negative class.
const char* note_name(std::int16_t note);

// Note name followed by octave note / 12 + octave_offset ("C4" for 60 with -1).
const char* note_name_octave(std::int16_t note, std::int16_t octave_offset);

// Ticks as "beat.tick"; beats count from 1 when position is non-zero, else
// from 0. Lengths of 254 and all times of 510 give the constant "TIE".
const char* time_string(std::uint16_t ticks, int position);

// A time position in ticks, counted from beat 1 ("1.00", "TIE" for 510).
const char* position_string(std::uint16_t ticks);

// A length in ticks, counted from beat 0 ("0.48", "TIE" for 254 and 510).
const char* length_string(std::uint16_t ticks);

// Meter of a bar event's meter code ("4/4", "6/8", "16/16"), "?/?" outside the ranges.
const char* meter_string(std::int16_t code);

// Three-character program name of a program code ("A11", "D88", "Dr1"), as program_name names
// the program it selects; a code that names none still gets three characters ("A+*", "??1").
const char* program_code_name(std::int16_t code);

}  // namespace sngdump
