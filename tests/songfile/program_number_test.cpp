// Programs by number: the program that each setup's bytes and each program
// code select, and every number going to bits that select it again.
#include <sngdump/songfile/program_number.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace sngdump {
namespace {

TEST(ProgramNumber, SetupBitsOfEveryNumberComeBackToIt) {
  for (int n = 0; n < PROGRAM_NUMBER_COUNT; ++n) {
    const SetupProgram setup = setup_program_of(static_cast<ProgramNumber>(n));
    // The bank bit is bit 7 of ctrlfilter. The low bits are set in both cases, so that they are
    // seen not to matter.
    const std::uint8_t ctrlfilter = setup.bank_bit ? 0x8F : 0x0F;
    EXPECT_EQ(setup_program_number(setup.program, ctrlfilter), n) << n;
  }
}

TEST(ProgramNumber, ProgramBytesAsTheyRepeatPastTheirBanks) {
  struct Case {
    const char* what;
    std::uint8_t program;
    std::uint8_t ctrlfilter;
    int number;
  };
  // With bit 7 set, C covers the 64 bytes from 134 to 197 and then starts again: 255 - 198 = 57
  // gives 128 + 57. With it clear, D repeats every 64 bytes, so 255 gives 192 + 63.
  const Case cases[] = {
      {"C from 134 on, again from 198: C11", 198, 0x80, 128},
      {"the last byte with bit 7 set: C82", 255, 0x80, 128 + 57},
      {"D from the byte itself past Dr8: D13", 66, 0x00, 192 + 2},
      {"the last byte with bit 7 clear: D88", 255, 0x00, 255},
      {"128 with bit 7 clear is D11, not a drum kit", 128, 0x7F, 192},
      {"only bit 7 of ctrlfilter counts: Dr6", 133, 0x8F, 261},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(setup_program_number(c.program, c.ctrlfilter), c.number) << c.what;
  }
}

TEST(ProgramNumber, EveryCodeOfANameHasANumberAndNoOtherHasOne) {
  for (int code = 0; code <= 0xFFFF; ++code) {
    const auto bits = static_cast<std::uint16_t>(code);
    // The mask keeps bits 9, 8 and 6, which select the bank. Five of their eight combinations are
    // named: 000, 040, 100, 140 and 200. Bit 15 has to be clear, and the other bits do not affect
    // whether there is a number.
    const unsigned bank_bits = bits & 0x340u;
    const bool named =
        bits < 0x8000 && bank_bits != 0x240 && bank_bits != 0x300 && bank_bits != 0x340;
    // An assertion stops at the first wrong code instead of reporting up to 65,536 of them.
    ASSERT_EQ(program_code_number(bits).has_value(), named) << code;
  }
}

TEST(ProgramNumber, CodesOfEveryNumberAsStored) {
  struct Case {
    int number;
    std::uint16_t code;
    std::uint8_t setup_program;
    bool bank_bit;
  };
  // C11 is stored as setup byte 134, so C88 is 134 + 63 = 197. Dr1 to Dr6 take 128 to 133 with the
  // bank bit; Dr7 would come to 134, which is C11, and so Dr7 and Dr8 are 64 and 65 with the bit
  // clear.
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
