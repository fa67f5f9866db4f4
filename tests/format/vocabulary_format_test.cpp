/*
 * Checks the fixed names and the built texts for modes, tracks, effects, styles, programs and
 * chords, mostly by running tables of 16-bit values through expect_cases. Fixed names are
 * constants, while texts made from a number or from pieces go into buffers that later calls write
 * again. Tests that keep a pointer across calls tell the two apart. The builders lean on one
 * another: program_bytes_name returns program_code_name's buffer, and chord_string rewrites those
 * of the tensions and the note names.
 */
#include <sngdump/format/vocabulary_format.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <sngdump/format/event_format.h>

namespace sngdump {
namespace {

// One argument and the text a lookup or builder gives for it.
struct Case {
  std::int16_t value;
  const char* expected;
};

using Formatter = const char* (*)(std::int16_t);

// The name comes along because a function pointer cannot tell it in a failure message. A result is
// compared before the next call, so formatters that reuse a buffer can be checked here too.
void expect_cases(const char* formatter_name, Formatter formatter, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(formatter_name) + "(" + std::to_string(c.value) + ")");
    EXPECT_STREQ(formatter(c.value), c.expected);
  }
}

// The lists are tried at their first and last entry, one past the end and below zero, so a list
// that grows needs its last two rows of edges moved here.
TEST(VocabularyLookup, DenseListsAndTheirDefaults) {
  expect_cases("wave_name", wave_name,
               {{0, "TRIANGLE"}, {3, "RANDOM"}, {4, "WAVE???"}, {-1, "WAVE???"}});
  expect_cases("mod_source_name", mod_source_name,
               {{0, "NONE"}, {2, "JS DWN"}, {6, "VDA EG"}, {7, "MOD???"}, {-1, "MOD???"}});
  expect_cases("accomp_track_name", accomp_track_name,
               {{0, "DRUM"}, {5, "ACC3"}, {6, "Tr??"}, {-32768, "Tr??"}});
  expect_cases("keyboard_mode_name", keyboard_mode_name,
               {{0, "SINGLE"}, {3, "M. DRUMS"}, {4, "???"}, {-1, "???"}});
  expect_cases("scan_mode_name", scan_mode_name,
               {{0, "OFF"}, {3, "FULL"}, {4, "scan???"}, {-1, "scan???"}});
  expect_cases(
      "style_element_name", style_element_name,
      {{0, "Var1"}, {4, "Intro1"}, {9, "Fill2"}, {10, "styelement???"}, {-1, "styelement???"}});
  expect_cases(
      "chord_type_name", chord_type_name,
      {{0, "-"}, {7, "M7sus4"}, {14, "7b5"}, {20, "augM7"}, {21, "Chord???"}, {-1, "Chord???"}});
}

// Slots 8 to 15 count as extra tracks from 1, so slot 12 is number 12 - 7 = 5. Slots 3 and 7 edge
// a gap that takes the default.
TEST(VocabularyLookup, TrackSlots) {
  expect_cases("track_name", track_name,
               {{0, "KBD TRACK"},
                {1, "CTRL TRACK"},
                {2, "CHORD TRACK"},
                {3, "??? TRACK"},
                {7, "??? TRACK"},
                {8, "EXTRA TRACK 1"},
                {12, "EXTRA TRACK 5"},
                {15, "EXTRA TRACK 8"},
                {16, "TEMPO TRACK"},
                {17, "??? TRACK"},
                {-1, "??? TRACK"}});
}

// The keys have gaps, so a number between two named ones, such as 1, takes the default. The sign
// counts too: 222 is named, -222 is not.
TEST(VocabularyLookup, SparseKeysAndTheirDefaults) {
  expect_cases("multisound_name", multisound_name,
               {{0, "A.Piano 1"},
                {11, "PianoPad 1"},
                {16, "HarpsicdLP"},
                {222, "Tap 1"},
                {1, "Multi???"},
                {-222, "Multi???"}});
  expect_cases("fx_name", fx_name,
               {{1, "Hall"},
                {17, "MultiTap Dly2"},
                {28, "Exiter"},
                {34, "Rotary Speaker"},
                {38, "Chorus-Delay"},
                {0, "FX???"},
                {-1, "FX???"}});
}

TEST(InstrumentModeName, NamesModesAndShowsOtherNumbersWhole) {
  expect_cases("instrument_mode_name", instrument_mode_name,
               {{2, "PROGRAM"},
                {3, "EDIT PROGRAM"},
                {4, "GLOBAL"},
                {6, "SONG"},
                {8, "DISK"},
                {9, "EDIT STYLE"},
                {10, "ARRANGEMENT"},
                {11, "BACKING SEQUENCE"},
                {0, "0"},
                {5, "5"},
                {7, "7"},
                {12, "12"},
                {-1, "-1"},
                {32767, "32767"},
                {-32768, "-32768"}});
}

TEST(InstrumentModeName, NamedModeLeavesTheNumberBuffer) {
  const char* number = instrument_mode_name(5);
  ASSERT_STREQ(number, "5");
  EXPECT_STREQ(instrument_mode_name(6), "SONG");
  EXPECT_STREQ(number, "5");
}

struct ModeCase {
  std::int16_t value;
  std::int16_t upper;
  const char* expected;
};

// Two bits choose OFF, LOW, HIGH or ALL for 0 to 3: bits 0 and 1 when upper is 0, bits 4 and 5
// otherwise. So 0x31 holds 1, LOW, below and 3, ALL, above.
TEST(SwitchNames, ModeFieldFromLowOrUpperBits) {
  const std::vector<ModeCase> cases = {
      {0x31, 0, "LOW"},  {0x31, 1, "ALL"},   {0x0C, 0, "OFF"},
      {0x0E, 0, "HIGH"}, {0x20, -1, "HIGH"}, {-1, 0, "ALL"},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " upper " + std::to_string(c.upper));
    EXPECT_STREQ(mode_name(c.value, c.upper), c.expected);
  }
}

// Bit 2 gives MUTE whatever the two bits below it hold; without it those two choose, so 9 is INT.
// low_high_name goes by bit 7 alone. The blanks after ON and OFF keep both answers of a switch
// equally long.
TEST(SwitchNames, IntExtLowHighOnOffSync) {
  expect_cases("int_ext_name", int_ext_name,
               {{0, "OFF"},
                {1, "INT"},
                {2, "EXT"},
                {3, "BOTH"},
                {4, "MUTE"},
                {7, "MUTE"},
                {9, "INT"},
                {-4, "MUTE"}});
  expect_cases(
      "low_high_name", low_high_name,
      {{0x80, "Low"}, {0xFF, "Low"}, {0, "High"}, {0x7F, "High"}, {0x100, "High"}, {-1, "Low"}});
  expect_cases("on_off_string", on_off_string, {{5, "ON "}, {-1, "ON "}, {0, "OFF"}});
  expect_cases("sync_off_string", sync_off_string, {{1, "SYNC"}, {0, "OFF "}});
}

struct SignCase {
  std::int16_t flags;
  std::int16_t n;
  char expected;
};

// Bit n enables indicator n and bit n + 4 makes it negative: 0x88 has bits 3 and 7, so indicator 3
// is '-'. A sign bit without its enable bit gives '?'.
TEST(SignChar, EnableAndSignBitsOfEachIndicator) {
  const std::vector<SignCase> cases = {
      {0x00, 0, '0'},
      {0x01, 0, '+'},
      {0x11, 0, '-'},
      {0x10, 0, '?'},
      {0x88, 3, '-'},
      {0x08, 3, '+'},
      {0x11, 1, '0'},
      {0x22, 1, '-'},
      // Indicators 4..7 have no sign bit within the low byte.
      {0x10, 4, '+'},
      {0x80, 7, '+'},
      // Bits outside the low byte count as clear, also at shift counts past the width.
      {0x0100, 8, '0'},
      {-1, 8, '0'},
      {-1, 16, '0'},
      {-1, 32767, '0'},
  };
  for (const SignCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.flags) + " indicator " + std::to_string(c.n));
    EXPECT_EQ(sign_char(c.flags, c.n), c.expected);
  }
}

TEST(ExName, ConstantsAndTheExBuffer) {
  expect_cases("ex_name", ex_name,
               {{0, "---"}, {1, "EX1"}, {6, "EX6"}, {7, "SLF"}, {8, "???"}, {-1, "???"}});
}

TEST(ExName, OnlyNumbersOneToSixRewriteTheKeptResult) {
  const char* kept = ex_name(2);
  ASSERT_STREQ(kept, "EX2");
  EXPECT_STREQ(ex_name(7), "SLF");
  EXPECT_STREQ(ex_name(0), "---");
  EXPECT_STREQ(kept, "EX2");
  EXPECT_STREQ(ex_name(5), "EX5");
  EXPECT_STREQ(kept, "EX5");
}

// P and D have 48 codes each, in six rows of eight; U and C have four and a single digit. Code 103
// is place 103 - 56 = 47 of D, which is row 6, number 8.
TEST(StyleCodeName, BanksOfEachRange) {
  expect_cases("style_code_name", style_code_name,
               {{0, "P11"},
                {7, "P18"},
                {8, "P21"},
                {47, "P68"},
                {48, "U1"},
                {51, "U4"},
                {52, "C1"},
                {55, "C4"},
                {56, "D11"},
                {63, "D18"},
                {64, "D21"},
                {103, "D68"},
                {104, "style??"},
                {200, "style??"},
                {-1, "style??"},
                {-32768, "style??"}});
}

TEST(StyleCodeName, ConstantLeavesTheLastCode) {
  // A two-character code after a three-character one must end at its own NUL.
  ASSERT_STREQ(style_code_name(103), "D68");
  const char* kept = style_code_name(52);
  ASSERT_STREQ(kept, "C1");
  EXPECT_STREQ(style_code_name(104), "style??");
  EXPECT_STREQ(style_code_name(-5), "style??");
  EXPECT_STREQ(kept, "C1");
}

// The characters are '1' plus value / 8 and '1' plus value % 8, with no limit to real digits.
// Division cuts toward zero, so -9 leaves -1 in both places and gives 00.
TEST(DigitPairString, SignedDigitsWrapAsCharacters) {
  expect_cases("digit_pair_string", digit_pair_string,
               {{0, "11"},
                {9, "22"},
                {63, "88"},
                {64, "91"},
                {-1, "10"},
                {-9, "00"},
                // '1' + 4095 wraps to '0' as an 8-bit character.
                {32767, "08"}});
}

struct BytesCase {
  std::int16_t low;
  std::int16_t high;
  const char* expected;
};

// The code is high * 256 + low in 16 bits, named as program_code_name names it: 0x01 and 0x05 make
// 0x0105, C16. A low of 0x100 carries into the high byte and a high of 0x101 loses its top bit, so
// both come to 0x0100.
TEST(ProgramBytesName, NamesTheCodeOfHighAndLowBytes) {
  const std::vector<BytesCase> cases = {
      {0x05, 0x01, "C16"},
      {0x00, 0x02, "Dr1"},
      {0x7F, 0x00, "B88"},
      // High bytes of 128 and up make a negative code.
      {0x09, 0x80, "A+*"},
      {0xFF, 0xFF, "??0"},
      // Carries and cuts as 16-bit arithmetic does.
      {0x100, 0x00, "C11"},
      {0x00, 0x101, "C11"},
      {-1, 0x00, "??0"},
  };
  for (const BytesCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.low) + ", " + std::to_string(c.high));
    EXPECT_STREQ(program_bytes_name(c.low, c.high), c.expected);
  }
}

TEST(ProgramBytesName, ReturnsTheProgramCodeBuffer) {
  const char* kept = program_bytes_name(0x05, 0x01);
  // Compares pointers, not texts: the second call writes into the same buffer, which turns kept
  // from C16 into D11.
  EXPECT_EQ(kept, program_code_name(0x0140));
  EXPECT_STREQ(kept, "D11");
}

// Bits 0 to 6 add one piece each, lowest first, with a blank after it; bit 7 adds nothing. 0x12
// has bits 1 and 4, giving 9 and #11.
TEST(TensionString, PiecesInBitOrder) {
  expect_cases("tension_string", tension_string,
               {{0, ""},
                {0x01, "b9 "},
                {0x12, "9 #11 "},
                {0x41, "b9 13 "},
                {0x80, ""},
                {0x7F, "b9 9 #9 11 #11 b13 13 "},
                {-1, "b9 9 #9 11 #11 b13 13 "}});
}

struct ChordCase {
  std::int16_t type;
  std::int16_t tensions;
  std::int16_t bass;
  std::int16_t root;
  const char* expected;
};

// The tensions bring their own closing blank and stand between two more, so two blanks precede the
// slash with tensions or without. Notes go by pitch class: 61 and 13 are both C#.
TEST(ChordString, RootTypeTensionsAndBass) {
  const std::vector<ChordCase> cases = {
      {3, 0x02, 4, 0, "C M7 9  /E"},
      {0, 0, 0, 0, "C -  /C"},
      {25, 0, 1, 1, "C# Chord???  /C#"},
      {1, 0x7F, 4, 0, "C Maj b9 9 #9 11 #11 b13 13  /E"},
      {-1, -1, 13, 61, "C# Chord??? b9 9 #9 11 #11 b13 13  /C#"},
      {16, 0x08, -1, -1, "? dim 11  /?"},
  };
  for (const ChordCase& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_STREQ(chord_string(c.type, c.tensions, c.bass, c.root), c.expected);
  }
}

TEST(ChordString, RewritesTensionAndNoteNameBuffers) {
  const char* tensions = tension_string(0x40);
  const char* note = note_name(2);
  // The chord's tension 0x02 replaces the 13 held in tensions, and the note buffer ends with the
  // bass, H, not the root, A.
  EXPECT_STREQ(chord_string(8, 0x02, 11, 9), "A m 9  /H");
  EXPECT_STREQ(tensions, "9 ");
  EXPECT_STREQ(note, "H");
}

}  // namespace
}  // namespace sngdump
