#include <sngdump/songfile/program_number.h>

#include <sngdump/songfile/track_setup.h>

namespace sngdump {

namespace {

// Setup program bytes, by the setting of ctrlfilter bit 7. With it set: A at
// 0..63, B at 64..127, Dr1..Dr6 at 128..133 and C from 134 on, its digits
// repeating after 64 bytes. With it clear: Dr7 and Dr8 at 64 and 65, and D
// from the byte itself, repeating every 64 bytes.
constexpr int SETUP_B_FIRST = 64;
constexpr int SETUP_DRUMS_FIRST = 128;
constexpr int SETUP_C_FIRST = 134;
constexpr int SETUP_DR7 = 64;
constexpr int SETUP_DR8 = 65;
constexpr int SETUP_DRUMS_WITH_BIT = 6;  // Dr1..Dr6

constexpr ProgramNumber number(int bank_first, int n) {
  return static_cast<ProgramNumber>(bank_first + n);
}

}  // namespace

ProgramNumber setup_program_number(std::uint8_t program, std::uint8_t ctrlfilter) {
  const int p = program;
  if ((ctrlfilter & CTRLFILTER_PROGRAM_BANK_BIT) != 0) {
    if (p < SETUP_B_FIRST) return number(PROGRAM_BANK_A, p);
    if (p < SETUP_DRUMS_FIRST) return number(PROGRAM_BANK_B, p - SETUP_B_FIRST);
    if (p < SETUP_C_FIRST) return number(PROGRAM_DRUM_KITS, p - SETUP_DRUMS_FIRST);
    return number(PROGRAM_BANK_C, (p - SETUP_C_FIRST) % PROGRAMS_PER_BANK);
  }
  if (p == SETUP_DR7 || p == SETUP_DR8) {
    return number(PROGRAM_DRUM_KITS, SETUP_DRUMS_WITH_BIT + p - SETUP_DR7);
  }
  return number(PROGRAM_BANK_D, p % PROGRAMS_PER_BANK);
}

SetupProgram setup_program_of(ProgramNumber n) {
  const auto byte = [](int value) { return static_cast<std::uint8_t>(value); };
  if (n >= PROGRAM_DRUM_KITS) {
    const int kit = n - PROGRAM_DRUM_KITS;
    if (kit < SETUP_DRUMS_WITH_BIT) return {byte(SETUP_DRUMS_FIRST + kit), true};
    return {byte(SETUP_DR7 + kit - SETUP_DRUMS_WITH_BIT), false};
  }
  if (n >= PROGRAM_BANK_D) return {byte(n - PROGRAM_BANK_D), false};
  if (n >= PROGRAM_BANK_C) return {byte(SETUP_C_FIRST + n - PROGRAM_BANK_C), true};
  return {byte(n), true};  // A and B lie where their numbers do
}

std::uint16_t program_code_of(ProgramNumber n) {
  const auto code = [](int first, int offset) {
    return static_cast<std::uint16_t>(first + offset);
  };
  if (n >= PROGRAM_DRUM_KITS) return code(PROGRAM_CODE_DRUMS, n - PROGRAM_DRUM_KITS);
  if (n >= PROGRAM_BANK_D) return code(PROGRAM_CODE_D, n - PROGRAM_BANK_D);
  if (n >= PROGRAM_BANK_C) return code(PROGRAM_CODE_C, n - PROGRAM_BANK_C);
  if (n >= PROGRAM_BANK_B) return code(PROGRAM_CODE_B, n - PROGRAM_BANK_B);
  return code(0, n);
}

}  // namespace sngdump
