/*
 * Checks the formatters that turn notes, tick counts, meter codes and program codes into short
 * texts, mostly through tables that go beyond the usual range. Several formatters return a pointer
 * to a buffer that a later call writes again. The tables therefore compare a result at once, while
 * a few tests read an older pointer after another call to show which results share a buffer.
 */
#include <sngdump/format/event_format.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sngdump {
namespace {

struct NoteCase {
  std::int16_t note;
  const char* expected;
};

// The name follows the remainder by 12, which in C++ keeps the sign of the value: -12 leaves 0 and
// is C, -32768 leaves -8 and is ?, 32767 leaves 7 and is G.
TEST(NoteName, NamesEveryPitchClassWithHAndSharpsOnly) {
  const std::vector<NoteCase> cases = {
      {0, "C"},  {1, "C#"}, {2, "D"},   {3, "D#"},  {4, "E"},      {5, "F"},
      {6, "F#"}, {7, "G"},  {8, "G#"},  {9, "A"},   {10, "A#"},    {11, "H"},
      {12, "C"}, {-1, "?"}, {-11, "?"}, {-12, "C"}, {-32768, "?"}, {32767, "G"},
  };
  for (const NoteCase& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_STREQ(note_name(c.note), c.expected);
  }
}

TEST(NoteName, NegativePitchClassIsNeitherLetterNorSharp) {
  // -11 is one below a whole octave; wrapping it to 1 would name it C#.
  EXPECT_EQ(note_letter(-11), '?');
  EXPECT_EQ(is_sharp(-11), 0);
  EXPECT_EQ(note_letter(-24), 'C');
  EXPECT_EQ(is_sharp(13), 1);
}

struct NoteOctaveCase {
  std::int16_t note;
  std::int16_t offset;
  const char* expected;
};

// The octave is the note divided by 12, cut toward zero, plus the offset: -13 gives -1 - 1 = -2.
// The sum needs more than 16 bits, as 2730 + 32767 = 35497 shows.
TEST(NoteNameOctave, WritesNameAndSignedOctave) {
  const std::vector<NoteOctaveCase> cases = {
      {0, -1, "C-1"},          {1, -1, "C#-1"},
      {11, -1, "H-1"},         {12, -1, "C0"},
      {59, -1, "H3"},          {60, -1, "C4"},
      {69, -1, "A4"},          {127, -1, "G9"},
      {128, -1, "G#9"},        {255, -1, "D#20"},
      {-1, -1, "?-1"},         {-13, -1, "?-2"},
      {60, 0, "C5"},           {1213, -1, "C#100"},
      {-32768, -1, "?-2731"},  {32767, 32767, "G35497"},
      {1, -32768, "C#-32768"},
  };
  for (const NoteOctaveCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.note) + " offset " + std::to_string(c.offset));
    EXPECT_STREQ(note_name_octave(c.note, c.offset), c.expected);
  }
}

TEST(NoteNameOctave, RewritesTheNoteNameBuffer) {
  const char* name = note_name(2);
  ASSERT_STREQ(name, "D");
  EXPECT_STREQ(note_name_octave(61, -1), "C#4");
  EXPECT_STREQ(name, "C#");
}

struct TimeCase {
  std::uint16_t ticks;
  const char* expected;
};

// A beat has 96 ticks: 254 is 2 * 96 + 62, shown as 3.62. As a position 254 is plain and 510 a
// tie; as a length both are ties.
TEST(PositionString, CountsBeatsFromOne) {
  const std::vector<TimeCase> cases = {
      {0, "1.00"},   {5, "1.05"},  {95, "1.95"},  {96, "2.00"},     {254, "3.62"},
      {384, "5.00"}, {510, "TIE"}, {511, "6.31"}, {9504, "100.00"}, {65535, "683.63"},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.ticks);
    EXPECT_STREQ(position_string(c.ticks), c.expected);
  }
}

TEST(LengthString, CountsBeatsFromZero) {
  const std::vector<TimeCase> cases = {
      {0, "0.00"},   {48, "0.48"}, {96, "1.00"},  {253, "2.61"},     {254, "TIE"},
      {255, "2.63"}, {510, "TIE"}, {511, "5.31"}, {65535, "682.63"},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.ticks);
    EXPECT_STREQ(length_string(c.ticks), c.expected);
  }
}

TEST(TimeString, PositionAndLengthShareOneBufferThatTieLeavesAlone) {
  const char* position = position_string(200);
  ASSERT_STREQ(position, "3.08");
  EXPECT_STREQ(length_string(254), "TIE");
  EXPECT_STREQ(position, "3.08");
  EXPECT_STREQ(length_string(48), "0.48");
  EXPECT_STREQ(position, "0.48");
  // Any non-zero flag counts from beat 1.
  EXPECT_STREQ(time_string(0, -1), "1.00");
}

struct MeterCase {
  std::int16_t code;
  const char* expected;
};

// The numerator counts up within a range: code - 15 for quarters, code - 31 for eighths, code - 47
// for sixteenths, so 37 is 6/8. Quarters stop at 9/4, which leaves 25 to 31 unknown.
TEST(MeterString, SelectsDenominatorByRange) {
  const std::vector<MeterCase> cases = {
      {0, "?/?"},   {15, "?/?"},   {16, "1/4"}, {19, "4/4"}, {24, "9/4"},
      {25, "?/?"},  {31, "?/?"},   {32, "1/8"}, {37, "6/8"}, {47, "16/8"},
      {48, "1/16"}, {63, "16/16"}, {64, "?/?"}, {-1, "?/?"}, {-32768, "?/?"},
  };
  for (const MeterCase& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_STREQ(meter_string(c.code), c.expected);
  }
}

TEST(MeterString, UnknownCodeOverwritesAnEarlierMeter) {
  const char* meter = meter_string(19);
  ASSERT_STREQ(meter, "4/4");
  // Unlike TIE, the unknown text is written into the buffer, so the older pointer sees it.
  EXPECT_STREQ(meter_string(70), "?/?");
  EXPECT_STREQ(meter, "?/?");
}

struct ProgramCase {
  std::int16_t code;
  const char* expected;
};

// Bits 0 to 2 give the last digit and bits 3 to 5 the middle one, both counted from 1; bits 6, 8
// and 9 choose the bank. Drum codes skip the middle digit, so 0x0238 is Dr1. Negative codes leave
// negative remainders: 0x8009 is -32759, which ends in '1' - 7 = '*'.
TEST(ProgramCodeName, NamesBankGroupAndNumber) {
  const std::vector<ProgramCase> cases = {
      {0x0000, "A11"},
      {0x0007, "A18"},
      {0x0008, "A21"},
      {0x003F, "A88"},
      {0x0040, "B11"},
      {0x007F, "B88"},
      {0x0080, "A11"},
      {0x00FF, "B88"},
      {0x0100, "C11"},
      {0x0140, "D11"},
      {0x017F, "D88"},
      {0x0200, "Dr1"},
      {0x0207, "Dr8"},
      {0x0238, "Dr1"},
      {0x0400, "A11"},
      {0x7C00, "A11"},
      {static_cast<std::int16_t>(0x8000), "A11"},
      {static_cast<std::int16_t>(0x8009), "A+*"},
      {static_cast<std::int16_t>(0xFD7F), "D10"},
  };
  for (const ProgramCase& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_STREQ(program_code_name(c.code), c.expected);
  }
}

TEST(ProgramCodeName, UnusedBankPatternsShowTwoQuestionMarksWhateverCameBefore) {
  const std::vector<ProgramCase> cases = {
      {0x0240, "??1"},
      {0x0300, "??1"},
      {0x037F, "??8"},
      {0x0345, "??6"},
      {static_cast<std::int16_t>(0xFFFF), "??0"},
  };
  for (const ProgramCase& c : cases) {
    SCOPED_TRACE(c.code);
    // Puts known characters in all three places first, so a D or 3 left over from this call would
    // show in the next result.
    ASSERT_STREQ(program_code_name(0x0156), "D37");
    EXPECT_STREQ(program_code_name(c.code), c.expected);
  }
}

}  // namespace
}  // namespace sngdump
