// The song file's values in MIDI: each rule the way there, and the way back
// giving the song file's value again wherever the way there can make it.
#include <sngdump/songfile/midi_conventions.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sngdump {
namespace {

// The span points at the characters of text and copies nothing, so it may be used only while they
// exist.
std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(MidiConventions, ValuesBeyondADataByteAreClamped) {
  struct Case {
    int value;
    std::uint8_t byte;
    bool fits;
  };
  const Case cases[] = {
      {-32768, 0, false}, {-1, 0, false},    {0, 0, true},
      {127, 127, true},   {128, 127, false}, {32767, 127, false},
  };
  for (const Case& c : cases) {
    // Values below 0 become 0 and those above 127 become 127. Since 128 and 127 give the same
    // byte, only fits_data_byte tells whether a value was changed.
    EXPECT_EQ(data_byte(c.value), c.byte) << c.value;
    EXPECT_EQ(fits_data_byte(c.value), c.fits) << c.value;
  }
}

TEST(MidiConventions, PanBytesOfTheSetupAsController10) {
  struct Case {
    const char* what;
    int pan;
    std::optional<std::uint8_t> value;
  };
  // The expected values are pan * 127 / 30 rounded to the nearest, halves up: 14 * 127 / 30 =
  // 59.27 gives 59, and 15 gives 63.5 and so 64.
  const Case cases[] = {
      {"hard left", 0, 0},
      {"one step right of hard left: 4.23 down", 1, 4},
      {"one step left of the centre: 59.27 down", 14, 59},
      {"the centre: 63.5, a half, up", 15, 64},
      {"one step right of the centre: 67.73 up", 16, 68},
      {"hard right", 30, 127},
      {"PRG gives no controller", 31, std::nullopt},
      {"OFF gives no controller", 255, std::nullopt},
      {"nor any other byte above 30", 32, std::nullopt},
      {"nor a negative number", -1, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(pan_controller_value(c.pan), c.value) << c.what;
}

TEST(MidiConventions, Controller10ValuesBackToThePanBytesThatGiveThem) {
  int pans = 0;
  // Going through the controller values rather than the pans shows that a value comes back only to
  // a pan that really gives it.
  for (int value = 0; value <= MIDI_VALUE_MAX; ++value) {
    const std::optional<std::uint8_t> pan = pan_of_controller_value(value);
    if (!pan) continue;
    ++pans;
    EXPECT_EQ(pan_controller_value(*pan), value) << value;
  }
  // Two values cannot share a pan, since each pan gives one value. This count therefore means that
  // every pan from 0 to PAN_RIGHTMOST was found.
  EXPECT_EQ(pans, PAN_RIGHTMOST + 1);
  // These lie between the values that pans give: 1 to 3 between 0 and 4, 63 and 65 on both sides
  // of 64, and 126 just below 127. They are not rounded to the nearest pan.
  for (const int value : {1, 2, 3, 63, 65, 126}) {
    EXPECT_EQ(pan_of_controller_value(value), std::nullopt) << value;
  }
  EXPECT_EQ(pan_of_controller_value(64), 15);
}

TEST(MidiConventions, ProgramNumbersAsBankAndProgramChange) {
  struct Case {
    const char* name;
    ProgramNumber number;
    MidiProgram midi;
  };
  // The bank is the number divided by 128 and the program is the remainder: 255 is 1 * 128 + 127,
  // and 263 is 2 * 128 + 7.
  const Case cases[] = {
      {"A11", 0, {0, 0}},     {"B11", 64, {0, 64}}, {"B88", 127, {0, 127}}, {"C11", 128, {1, 0}},
      {"D88", 255, {1, 127}}, {"Dr1", 256, {2, 0}}, {"Dr8", 263, {2, 7}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(midi_program(c.number), c.midi) << c.name;
    EXPECT_EQ(program_of_midi(c.midi.bank, c.midi.program), c.number) << c.name;
  }
  for (int n = 0; n < PROGRAM_NUMBER_COUNT; ++n) {
    const MidiProgram midi = midi_program(static_cast<ProgramNumber>(n));
    EXPECT_EQ(program_of_midi(midi.bank, midi.program), n) << n;
  }
}

TEST(MidiConventions, BankAndProgramChangesThatNameNoProgram) {
  struct Case {
    const char* what;
    int bank;
    int program;
  };
  // Bank 0 with program 128 has to be refused by itself: put into bank * 128 + program, it would
  // give 128, which is C11 of bank 1.
  const Case cases[] = {
      {"bank 2 past the eighth drum kit", 2, 8},
      {"bank 2's last program", 2, 127},
      {"bank 3", 3, 0},
      {"a drum bank of another maker", 120, 0},
      {"no bank", -1, 0},
      {"a program past a program change's seven bits", 0, 128},
  };
  for (const Case& c : cases) EXPECT_EQ(program_of_midi(c.bank, c.program), std::nullopt) << c.what;
}

TEST(MidiConventions, TemposAsMicrosecondsABeatAndBack) {
  struct Case {
    const char* what;
    int tempo;
    std::uint32_t microseconds;
  };
  // A beat takes 60,000,000 / tempo microseconds, rounded to the nearest.
  const Case cases[] = {
      {"the slowest tempo", TEMPO_MIN, 2'000'000},
      {"120 beats a minute", 120, 500'000},
      {"133: 451,127.8 up", 133, 451'128},
      {"144: 416,666.7 up", 144, 416'667},
      {"200: 300,000", 200, 300'000},
      {"the fastest tempo: 210,526.3 down", TEMPO_MAX, 210'526},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(microseconds_per_beat(c.tempo), c.microseconds) << c.what;
    EXPECT_EQ(tempo_of_microseconds(c.microseconds), static_cast<std::uint32_t>(c.tempo)) << c.what;
  }
  // Every tempo a tempo event holds comes back from its microseconds.
  for (int tempo = TEMPO_MIN; tempo <= TEMPO_MAX; ++tempo) {
    // Rounding cannot lose a tempo: even at the fast end, 284 and 285 are 211,268 and 210,526
    // microseconds, far more than the half that rounding may shift.
    EXPECT_EQ(clamp_tempo(tempo_of_microseconds(microseconds_per_beat(tempo))), tempo) << tempo;
  }
}

TEST(MidiConventions, MicrosecondsOfOtherWritersRoundedAndClamped) {
  struct Case {
    const char* what;
    std::uint32_t microseconds;
    std::uint32_t tempo;
    int held;
  };
  // Rounding comes before clamping, and both results are checked: 60,000,000 / 210,000 = 285.7
  // gives 286, which is then held at 285.
  const Case cases[] = {
      {"a beat of 1 µs", 1, 60'000'000, TEMPO_MAX},
      {"an exact half rounds up: 117,187.5", 512, 117'188, TEMPO_MAX},
      {"119.9999 beats a minute", 500'001, 120, 120},
      {"120.5 beats a minute rounds up", 497'925, 121, 121},
      {"just above the fastest", 210'000, 286, TEMPO_MAX},
      {"just below the slowest", 2'100'000, 29, TEMPO_MIN},
      {"the longest beat three bytes hold", 0xFFFFFF, 4, TEMPO_MIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tempo_of_microseconds(c.microseconds), c.tempo) << c.what;
    EXPECT_EQ(clamp_tempo(tempo_of_microseconds(c.microseconds)), c.held) << c.what;
  }
  // Cases named after the fastest and slowest tempo are only just outside these limits, so a
  // change of either stops the build here.
  static_assert(TEMPO_MIN == 30 && TEMPO_MAX == 285);
}

TEST(MidiConventions, ControllersThatAreControlChanges) {
  struct Case {
    int controller;
    bool carried;
  };
  // Of 0 to 119 only 107 is left out. 120 to 127 are MIDI's channel mode messages, and larger
  // numbers do not fit a data byte.
  const Case cases[] = {
      {0, true},   {7, true},    {106, true},  {107, false}, {108, true},
      {119, true}, {120, false}, {127, false}, {128, false}, {255, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(carried_as_control_change(c.controller), c.carried) << c.controller;
  }
}

TEST(MidiConventions, TrackNamesOfTheSlots) {
  EXPECT_EQ(midi_track_name(0).view(), "TRACK 1");
  EXPECT_EQ(midi_track_name(8).view(), "TRACK 9");
  EXPECT_EQ(midi_track_name(9).view(), "TRACK 10");
  EXPECT_EQ(midi_track_name(15).view(), "TRACK 16");
  // Slots count from 0 and names from 1. The loop stops before the tempo track's slot.
  for (int slot = 0; slot < TEMPO_TRACK_SLOT; ++slot) {
    const TrackName name = midi_track_name(slot);
    EXPECT_EQ(slot_of_track_name(bytes(name.view())), slot) << slot;
  }
}

TEST(MidiConventions, OnlyTheExactNameOfATrackNamesItsSlot) {
  // Most of these miss by a single thing: a number outside 1 to 16, a leading zero, a space too
  // many, lower case, or something after the number.
  for (const char* name :
       {"TRACK 0", "TRACK 17", "TRACK 01", "TRACK  1", "TRACK 1 ", " TRACK 1", "track 1", "TRACK ",
        "TRACK", "TRACK 100", "TRACK 1a", "TRACK -1", "TRACKS 1", ""}) {
    EXPECT_EQ(slot_of_track_name(bytes(name)), std::nullopt) << '"' << name << '"';
  }
}

TEST(MidiConventions, BytesOfANameOutsidePrintableAsciiShowAsQuestionMarks) {
  std::string shown;
  // The bytes sit on both sides of the limits: 20 and 7E are the first and last shown as they are,
  // while 1F and 7F just outside them become question marks.
  for (const int byte : {0x00, 0x1F, 0x20, 0x41, 0x7E, 0x7F, 0x80, 0xFF}) {
    shown += printable_char(static_cast<std::uint8_t>(byte));
  }
  EXPECT_EQ(shown, "?? A~???");
}

}  // namespace
}  // namespace sngdump
