#include <sngdump/format/vocabulary_format.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <string>

#include <sngdump/format/digits.h>
#include <sngdump/format/event_format.h>

namespace sngdump {
namespace {

// A value with a name of its own in a sparse table.
struct Named {
  std::int16_t key;
  const char* name;
};

template <std::size_t N>
const char* dense_lookup(const std::array<const char*, N>& names, std::int16_t value,
                         const char* other) {
  if (value < 0 || static_cast<std::size_t>(value) >= N) return other;
  return names[static_cast<std::size_t>(value)];
}

template <std::size_t N>
const char* sparse_lookup(const std::array<Named, N>& names, std::int16_t value,
                          const char* other) {
  for (const Named& entry : names) {
    if (entry.key == value) return entry.name;
  }
  return other;
}

constexpr std::size_t text_length(const char* text) {
  return std::char_traits<char>::length(text);
}

constexpr std::array<Named, 4> MULTISOUNDS = {
    {{0, "A.Piano 1"}, {11, "PianoPad 1"}, {16, "HarpsicdLP"}, {222, "Tap 1"}}};

constexpr std::array<Named, 5> EFFECTS = {{{1, "Hall"},
                                           {17, "MultiTap Dly2"},
                                           {28, "Exiter"},
                                           {34, "Rotary Speaker"},
                                           {38, "Chorus-Delay"}}};

constexpr std::array<const char*, 7> MOD_SOURCES = {"NONE",   "JS UP",  "JS DWN", "AFTT",
                                                    "PEDAL1", "PEDAL2", "VDA EG"};

constexpr std::array<const char*, 4> WAVES = {"TRIANGLE", "SAW UP", "SAW DOWN", "RANDOM"};

constexpr std::array<const char*, 6> ACCOMP_TRACKS = {"DRUM", "PERC", "BASS",
                                                      "ACC1", "ACC2", "ACC3"};

// Slots 3..7 of a song have no name of their own.
constexpr const char* UNNAMED_TRACK = "??? TRACK";
constexpr std::array<const char*, 17> TRACKS = {
    "KBD TRACK",     "CTRL TRACK",    "CHORD TRACK",   UNNAMED_TRACK,   UNNAMED_TRACK,
    UNNAMED_TRACK,   UNNAMED_TRACK,   UNNAMED_TRACK,   "EXTRA TRACK 1", "EXTRA TRACK 2",
    "EXTRA TRACK 3", "EXTRA TRACK 4", "EXTRA TRACK 5", "EXTRA TRACK 6", "EXTRA TRACK 7",
    "EXTRA TRACK 8", "TEMPO TRACK"};

constexpr std::array<const char*, 4> KEYBOARD_MODES = {"SINGLE", "LAYER", "SPLIT", "M. DRUMS"};

constexpr std::array<const char*, 4> SCAN_MODES = {"OFF", "LOWER", "UPPER", "FULL"};

constexpr std::array<const char*, 10> STYLE_ELEMENTS = {
    "Var1", "Var2", "Var3", "Var4", "Intro1", "Intro2", "Ending1", "Ending2", "Fill1", "Fill2"};

constexpr std::array<Named, 8> INSTRUMENT_MODES = {{{2, "PROGRAM"},
                                                    {3, "EDIT PROGRAM"},
                                                    {4, "GLOBAL"},
                                                    {6, "SONG"},
                                                    {8, "DISK"},
                                                    {9, "EDIT STYLE"},
                                                    {10, "ARRANGEMENT"},
                                                    {11, "BACKING SEQUENCE"}}};

// Two-bit fields of the mode and int/ext switches.
constexpr std::array<const char*, 4> MODE_FIELDS = {"OFF", "LOW", "HIGH", "ALL"};
constexpr std::array<const char*, 4> INT_EXT_FIELDS = {"OFF", "INT", "EXT", "BOTH"};

// Indicator character by enable bit (index bit 0) and sign bit (index bit 1).
constexpr std::array<char, 4> SIGN_CHARS = {'0', '+', '?', '-'};

// Numbers 1..6 are written into the "EX?" buffer; these are the constants.
constexpr std::array<Named, 2> EX_CONSTANTS = {{{0, "---"}, {7, "SLF"}}};

// Style numbers first..last give the letter, then either the bank-and-number
// digit pair of n - first or the single digit '1' + (n - first).
struct StyleRange {
  int first;
  int last;
  char letter;
  bool digit_pair;
};
constexpr std::array<StyleRange, 4> STYLE_RANGES = {
    {{0, 47, 'P', true}, {48, 51, 'U', false}, {52, 55, 'C', false}, {56, 103, 'D', true}}};

constexpr const char* UNKNOWN_CHORD = "Chord???";
constexpr std::array<const char*, 21> CHORD_TYPES = {
    "-",    "Maj", "6", "M7",  "M7b5",  "sus4", "sus2",  "M7sus4", "m",    "m6",   "m7",
    "m7b5", "mM7", "7", "7b5", "7sus4", "dim",  "dimM7", "aug",    "aug7", "augM7"};

// Tension pieces for bits 0..6 of the tension flags, in list order.
constexpr std::array<const char*, 7> TENSION_PIECES = {"b9 ",  "9 ",   "#9 ", "11 ",
                                                       "#11 ", "b13 ", "13 "};

constexpr std::size_t longest_tension_list() {
  std::size_t length = 0;
  for (const char* piece : TENSION_PIECES) length += text_length(piece);
  return length;
}

constexpr std::size_t longest_chord_type() {
  std::size_t longest = text_length(UNKNOWN_CHORD);
  for (const char* name : CHORD_TYPES) {
    if (text_length(name) > longest) longest = text_length(name);
  }
  return longest;
}

// Longest note name from note_name, "C#".
constexpr std::size_t LONGEST_NOTE_NAME = 2;

// Decimal text of any 16-bit mode number, "-32768".
char instrument_mode_buffer[7];

// Only the third character is ever written.
char ex_buffer[4] = "EX?";

// Letter and up to two digits.
char style_buffer[4];

char digit_pair_buffer[3];

// Buffers of 30 and 40 bytes for the tension list and the chord symbol; the
// longest results (all seven pieces, 22 characters; root, blank, type, blank,
// tensions, " /", bass, 38 characters) fit with room left.
char tension_buffer[30];
char chord_buffer[40];
static_assert(longest_tension_list() + 1 <= sizeof tension_buffer);
static_assert(LONGEST_NOTE_NAME + 1 + longest_chord_type() + 1 + longest_tension_list() + 2 +
                  LONGEST_NOTE_NAME + 1 <=
              sizeof chord_buffer);

// Bit bit of the low byte of flags; bit numbers outside 0..7 count as clear.
bool low_bit_set(std::int16_t flags, int bit) {
  if (bit < 0 || bit > 7) return false;
  return ((static_cast<std::uint16_t>(flags) >> bit) & 1u) != 0;
}

// Writes the digits '1' + n / 8 and '1' + n % 8 at out[0] and out[1].
void write_digit_pair(char* out, int n) {
  out[0] = digit_from_one(n / 8);
  out[1] = digit_from_one(n % 8);
}

// Appends text to the NUL-terminated contents of buffer, cutting it at the buffer's end.
template <std::size_t N>
void append(char (&buffer)[N], const char* text) {
  std::size_t at = text_length(buffer);
  while (*text != '\0' && at + 1 < N) buffer[at++] = *text++;
  buffer[at] = '\0';
}

}  // namespace

const char* multisound_name(std::int16_t multisound) {
  return sparse_lookup(MULTISOUNDS, multisound, "Multi???");
}

const char* fx_name(std::int16_t effect) {
  return sparse_lookup(EFFECTS, effect, "FX???");
}

const char* mod_source_name(std::int16_t source) {
  return dense_lookup(MOD_SOURCES, source, "MOD???");
}

const char* wave_name(std::int16_t wave) {
  return dense_lookup(WAVES, wave, "WAVE???");
}

const char* accomp_track_name(std::int16_t track) {
  return dense_lookup(ACCOMP_TRACKS, track, "Tr??");
}

const char* track_name(std::int16_t slot) {
  return dense_lookup(TRACKS, slot, UNNAMED_TRACK);
}

const char* keyboard_mode_name(std::int16_t mode) {
  return dense_lookup(KEYBOARD_MODES, mode, "???");
}

const char* scan_mode_name(std::int16_t mode) {
  return dense_lookup(SCAN_MODES, mode, "scan???");
}

const char* style_element_name(std::int16_t element) {
  return dense_lookup(STYLE_ELEMENTS, element, "styelement???");
}

const char* instrument_mode_name(std::int16_t mode) {
  const char* name = sparse_lookup(INSTRUMENT_MODES, mode, nullptr);
  if (name != nullptr) return name;
  std::snprintf(instrument_mode_buffer, sizeof instrument_mode_buffer, "%d", mode);
  return instrument_mode_buffer;
}

const char* mode_name(std::int16_t value, std::int16_t upper) {
  const unsigned shift = upper != 0 ? 4u : 0u;
  return MODE_FIELDS[(static_cast<std::uint16_t>(value) >> shift) & 3u];
}

const char* int_ext_name(std::int16_t value) {
  const auto bits = static_cast<std::uint16_t>(value);
  if ((bits & 4u) != 0) return "MUTE";
  return INT_EXT_FIELDS[bits & 3u];
}

const char* low_high_name(std::int16_t flags) {
  return (static_cast<std::uint16_t>(flags) & 0x80u) != 0 ? "Low" : "High";
}

const char* on_off_string(std::int16_t on) {
  return on != 0 ? "ON " : "OFF";
}

const char* sync_off_string(std::int16_t sync) {
  return sync != 0 ? "SYNC" : "OFF ";
}

char sign_char(std::int16_t flags, std::int16_t indicator) {
  const unsigned enable = low_bit_set(flags, indicator) ? 1u : 0u;
  const unsigned sign = low_bit_set(flags, indicator + 4) ? 2u : 0u;
  return SIGN_CHARS[enable | sign];
}

const char* ex_name(std::int16_t ex) {
  if (ex >= 1 && ex <= 6) {
    ex_buffer[2] = static_cast<char>('0' + ex);
    return ex_buffer;
  }
  return sparse_lookup(EX_CONSTANTS, ex, "???");
}

const char* style_code_name(std::int16_t style) {
  for (const StyleRange& range : STYLE_RANGES) {
    if (style < range.first || style > range.last) continue;
    const int place = style - range.first;
    style_buffer[0] = range.letter;
    if (range.digit_pair) {
      write_digit_pair(&style_buffer[1], place);
      style_buffer[3] = '\0';
    } else {
      style_buffer[1] = digit_from_one(place);
      style_buffer[2] = '\0';
    }
    return style_buffer;
  }
  return "style??";
}

const char* digit_pair_string(std::int16_t place) {
  write_digit_pair(digit_pair_buffer, place);
  digit_pair_buffer[2] = '\0';
  return digit_pair_buffer;
}

const char* program_bytes_name(std::int16_t low, std::int16_t high) {
  // Unsigned, so that a high byte of 128 or more cannot overflow.
  const unsigned word = static_cast<unsigned>(high) * 256u + static_cast<unsigned>(low);
  return program_code_name(static_cast<std::int16_t>(static_cast<std::uint16_t>(word)));
}

const char* chord_type_name(std::int16_t type) {
  return dense_lookup(CHORD_TYPES, type, UNKNOWN_CHORD);
}

const char* tension_string(std::int16_t flags) {
  tension_buffer[0] = '\0';
  for (std::size_t bit = 0; bit < TENSION_PIECES.size(); ++bit) {
    if (((static_cast<std::uint16_t>(flags) >> bit) & 1u) != 0) {
      append(tension_buffer, TENSION_PIECES[bit]);
    }
  }
  return tension_buffer;
}

const char* chord_string(std::int16_t type, std::int16_t tensions, std::int16_t bass,
                         std::int16_t root) {
  const char* tension_list = tension_string(tensions);
  const char* type_name = chord_type_name(type);
  const char* root_name = note_name(root);
  std::snprintf(chord_buffer, sizeof chord_buffer, "%s %s %s /", root_name, type_name,
                tension_list);
  append(chord_buffer, note_name(bass));
  return chord_buffer;
}

}  // namespace sngdump
