// Formatters for the instrument's own vocabulary: multisounds, effects,
// modulation sources, waveforms, tracks, modes, styles, chords and a few
// switch and sign indicators.
//
// Lookups return constant strings that never change. Builders write a static
// buffer of their own and return it; it stays valid until the next call that
// writes the same buffer. chord_string also rewrites the buffers of
// tension_string and note_name; program_bytes_name returns the buffer of
// program_code_name.
#pragma once

#include <cstdint>

namespace sngdump {

// Name of a multisound ("A.Piano 1"), "Multi???" for an unnamed number.
const char* multisound_name(std::int16_t multisound);

// Name of an effect ("Hall"), "FX???" for an unnamed number.
const char* fx_name(std::int16_t effect);

// Name of a modulation source 0..6 ("JS UP"), "MOD???" otherwise.
const char* mod_source_name(std::int16_t source);

// Name of a modulation waveform 0..3 ("SAW UP"), "WAVE???" otherwise.
const char* wave_name(std::int16_t wave);

// Name of an accompaniment track 0..5 ("DRUM"), "Tr??" otherwise.
const char* accomp_track_name(std::int16_t track);

// Name of a song's track slot 0..16 ("KBD TRACK"), "??? TRACK" for unnamed slots.
const char* track_name(std::int16_t slot);

// Name of a keyboard mode 0..3 ("SPLIT"), "???" otherwise.
const char* keyboard_mode_name(std::int16_t mode);

// Name of a scan mode 0..3 ("LOWER"), "scan???" otherwise.
const char* scan_mode_name(std::int16_t mode);

// Name of a style element 0..9 ("Intro1"), "styelement???" otherwise.
const char* style_element_name(std::int16_t element);

// Name of an instrument mode ("GLOBAL"); an unnamed mode as its decimal number in the buffer.
const char* instrument_mode_name(std::int16_t mode);

// "OFF", "LOW", "HIGH" or "ALL" from bits 4..5 of value when upper is non-zero, else bits 0..1.
const char* mode_name(std::int16_t value, std::int16_t upper);

// "MUTE" when bit 2 is set, else "OFF", "INT", "EXT" or "BOTH" from bits 0..1.
const char* int_ext_name(std::int16_t value);

// "Low" when bit 7 of flags is set, "High" when it is clear.
const char* low_high_name(std::int16_t flags);

// "ON " (with a trailing blank) when on is non-zero, else "OFF".
const char* on_off_string(std::int16_t on);

// "SYNC" when sync is non-zero, else "OFF " (with a trailing blank).
const char* sync_off_string(std::int16_t sync);

// An indicator of the low byte of flags, from its enable bit (bit indicator) and its sign bit
// (bit indicator + 4), a bit outside 0..7 reading as clear: '0', '+', '-' or '?'.
char sign_char(std::int16_t flags, std::int16_t indicator);

// "---" for 0, "EX1".."EX6" in the buffer for 1..6, "SLF" for 7, "???" otherwise.
const char* ex_name(std::int16_t ex);

// Style code "P11".."P68", "U1".."U4", "C1".."C4", "D11".."D68" for 0..103; "style??" otherwise.
const char* style_code_name(std::int16_t style);

// The two digits of a place in a bank, '1' + place / 8 and '1' + place % 8 ("11".."88" for
// 0..63).
const char* digit_pair_string(std::int16_t place);

// Program name of the code high * 256 + low cut to 16 bits, in program_code_name's buffer.
const char* program_bytes_name(std::int16_t low, std::int16_t high);

// Name of a chord type 0..20 ("M7", "dim"), "Chord???" otherwise.
const char* chord_type_name(std::int16_t type);

// Tensions of bits 0..6 of flags, each followed by a blank ("9 #11 "); empty when none.
const char* tension_string(std::int16_t flags);

// Chord symbol "root type tensions /bass" ("C M7 9  /E"), with two blanks before the slash.
const char* chord_string(std::int16_t type, std::int16_t tensions, std::int16_t bass,
                         std::int16_t root);

}  // namespace sngdump
