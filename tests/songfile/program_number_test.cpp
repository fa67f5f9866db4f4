// Programs by name: every program byte and code is held to the name the
// listing gives it, and every number goes to bits that give its name back.
#include <sngdump/songfile/program_number.h>

#include <gtest/gtest.h>

#include <string>

#include <sngdump/format/event_format.h>
#include <sngdump/format/setup_format.h>

namespace sngdump {
namespace {

// The name of program n as the listing writes it, from the number alone.
std::string name_of_number(int n) {
  // The drum kits hold the numbers from PROGRAM_DRUM_KITS up and count from one: 256 gives Dr1 and
  // 263 gives Dr8. They have to be taken out first, since the bank letter below would run on past
  // D for them.
  if (n >= PROGRAM_DRUM_KITS) return "Dr" + std::to_string(n - PROGRAM_DRUM_KITS + 1);
  const int in_bank = n % PROGRAMS_PER_BANK;
  // The place in the bank is written as two digits that each run from 1 to 8: 80 is place 16 of
  // the second bank, 16 / 8 is 2 and 16 % 8 is 0, which gives B31.
  return std::string{static_cast<char>('A' + n / PROGRAMS_PER_BANK),
                     static_cast<char>('1' + in_bank / 8), static_cast<char>('1' + in_bank % 8)};
}

TEST(ProgramNumber, SetupBitsOfEveryNumberNameItAndComeBackToIt) {
  for (int n = 0; n < PROGRAM_NUMBER_COUNT; ++n) {
    const auto number = static_cast<ProgramNumber>(n);
    const SetupProgram setup = setup_program_of(number);
    // The bank bit goes in as the top bit of ctrlfilter. The low four bits are set both times, so
    // they must not sway the name or the number.
    const std::uint8_t ctrlfilter = setup.bank_bit ? 0x8F : 0x0F;
    EXPECT_EQ(setup_program_name(setup.program, ctrlfilter), name_of_number(n)) << n;
    EXPECT_EQ(setup_program_number(setup.program, ctrlfilter), n);
  }
}

TEST(ProgramNumber, EveryProgramByteHasTheNumberOfItsName) {
  // Two values with the top bit clear and two with it set, each pair differing in the bits below
  // it.
  for (const int ctrlfilter : {0x0F, 0x8F, 0x7F, 0xFF}) {
    for (int p = 0; p < 256; ++p) {
      const ProgramNumber n =
          setup_program_number(static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(ctrlfilter));
      EXPECT_EQ(name_of_number(n), setup_program_name(p, ctrlfilter)) << p << " " << ctrlfilter;
    }
  }
}

TEST(ProgramNumber, EveryCodeOfANameHasItsNumberAndNoOtherHasOne) {
  // The counter is an int because a 16-bit one would wrap at 0xFFFF and never end the loop.
  for (int code = 0; code <= 0xFFFF; ++code) {
    const auto bits = static_cast<std::uint16_t>(code);
    const std::string name = program_code_name(static_cast<std::int16_t>(bits));
    // Bits 6, 8 and 9 choose the bank: 0x000, 0x040, 0x100 and 0x140 are A to D and 0x200 is the
    // drum kits. The other three combinations have no name, nor has a code that is negative as a
    // 16-bit number.
    const unsigned bank_bits = bits & 0x340u;
    const bool named =
        bits < 0x8000 && bank_bits != 0x240 && bank_bits != 0x300 && bank_bits != 0x340;
    const std::optional<ProgramNumber> n = program_code_number(bits);
    ASSERT_EQ(n.has_value(), named) << code;
    if (n) {
      EXPECT_EQ(name_of_number(*n), name) << code;
    }
  }
}

TEST(ProgramNumber, CodesOfEveryNumberAsStored) {
  struct Case {
    int number;
    std::uint16_t code;
    std::uint8_t setup_program;
    bool bank_bit;
  };
  // The first six kits take the setup bytes 128 to 133, so bank C starts at 134, six above its
  // number. The last two kits follow bank D, at 64 and 65 with the bank bit clear.
  const Case cases[] = {
      {0, 0x000, 0, true},      // A11
      {63, 0x03F, 63, true},    // A88
      {64, 0x040, 64, true},    // B11
      {80, 0x050, 80, true},    // B31
      {128, 0x100, 134, true},  // C11
      {191, 0x13F, 197, true},  // C88
      {192, 0x140, 0, false},   // D11
      {255, 0x17F, 63, false},  // D88
      {256, 0x200, 128, true},  // Dr1
      {261, 0x205, 133, true},  // Dr6
      {262, 0x206, 64, false},  // Dr7
      {263, 0x207, 65, false},  // Dr8
  };
  for (const Case& c : cases) {
    const auto n = static_cast<ProgramNumber>(c.number);
    EXPECT_EQ(program_code_of(n), c.code) << c.number;
    EXPECT_EQ(setup_program_of(n).program, c.setup_program) << c.number;
    EXPECT_EQ(setup_program_of(n).bank_bit, c.bank_bit) << c.number;
    EXPECT_EQ(program_code_number(c.code), n) << c.number;
  }
}

}  // namespace
}  // namespace sngdump
