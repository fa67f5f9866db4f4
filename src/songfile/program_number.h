// Programs by name: the number of each program name, and the bits that a
// setup and a program event store for it.
//
// The instrument names its programs A11..A88, B11..B88, C11..C88, D11..D88
// and Dr1..Dr8. A setup stores a program as its program byte and bit 7 of
// ctrlfilter; a program event as a 16-bit code. The two encodings differ, and
// several bit patterns of each name the same program, so whatever carries a
// program elsewhere (a MIDI file) carries its name, as a number 0..263: the
// banks A, B, C and D are 0, 64, 128 and 192, plus 8 * (first digit - 1) +
// (second digit - 1); Dr1..Dr8 are 256..263.
//
// A program code has no name when bit 15 is set or its bits under 0x340 are
// 0x240, 0x300 or 0x340; every program byte has one under either setting of
// bit 7. The names themselves are written in one place, format/program_name.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace sngdump {

// A program by its name: 0..263.
using ProgramNumber = std::uint16_t;

// The number of the first program of each bank, and how many there are.
inline constexpr ProgramNumber PROGRAM_BANK_A = 0;
inline constexpr ProgramNumber PROGRAM_BANK_B = 64;
inline constexpr ProgramNumber PROGRAM_BANK_C = 128;
inline constexpr ProgramNumber PROGRAM_BANK_D = 192;
inline constexpr ProgramNumber PROGRAM_DRUM_KITS = 256;
inline constexpr int PROGRAMS_PER_BANK = 64;
inline constexpr int DRUM_KIT_COUNT = 8;
inline constexpr int PROGRAM_NUMBER_COUNT = PROGRAM_DRUM_KITS + DRUM_KIT_COUNT;  // 264

// Program event codes: bits 6, 8 and 9 choose the bank (A, B, C, D, the
// drum kits, then three patterns that name none), the low six bits the
// program (the low three for a drum kit). Bit 15 set names none.
inline constexpr std::uint16_t PROGRAM_CODE_B = 0x40;
inline constexpr std::uint16_t PROGRAM_CODE_C = 0x100;
inline constexpr std::uint16_t PROGRAM_CODE_D = 0x140;
inline constexpr std::uint16_t PROGRAM_CODE_DRUMS = 0x200;
inline constexpr std::uint16_t PROGRAM_CODE_NO_NAME_BIT = 0x8000;

// The program a setup's program byte and ctrlfilter name.
ProgramNumber setup_program_number(std::uint8_t program, std::uint8_t ctrlfilter);

// The program a program event's code names, or none. Inline, so that the
// number stays in registers: the listing names the code of every program
// event.
constexpr std::optional<ProgramNumber> program_code_number(std::uint16_t code) {
  // The first program of each bank, by bits 6, 8 and 9.
  constexpr std::array<ProgramNumber, 5> banks = {PROGRAM_BANK_A, PROGRAM_BANK_B, PROGRAM_BANK_C,
                                                  PROGRAM_BANK_D, PROGRAM_DRUM_KITS};
  if ((code & PROGRAM_CODE_NO_NAME_BIT) != 0) return std::nullopt;
  const unsigned bank = ((code >> 6) & 1u) | ((code >> 7) & 6u);
  if (bank >= banks.size()) return std::nullopt;
  const int in_bank =
      banks[bank] == PROGRAM_DRUM_KITS ? code % DRUM_KIT_COUNT : code % PROGRAMS_PER_BANK;
  return static_cast<ProgramNumber>(banks[bank] + in_bank);
}
static_assert(program_code_number(PROGRAM_CODE_C + 9) == PROGRAM_BANK_C + 9);
static_assert(program_code_number(PROGRAM_CODE_DRUMS + 0x38) == PROGRAM_DRUM_KITS);

// How a setup stores a program: its program byte, and whether bit 7 of
// ctrlfilter is set.
struct SetupProgram {
  std::uint8_t program = 0;
  bool bank_bit = true;
};

// The setup bits of program n (0..263): A n as n and B n as 64 + n with bit
// 7 set, C n as 134 + n with bit 7 set, D n as n with bit 7 clear, Dr1..Dr6
// as 128..133 with bit 7 set, Dr7 and Dr8 as 64 and 65 with bit 7 clear (n
// counted from the bank's first program).
SetupProgram setup_program_of(ProgramNumber n);

// The program event code of program n (0..263): A n as n, B n as 0x40 + n,
// C n as 0x100 + n, D n as 0x140 + n, Dr k as 0x200 + k - 1.
std::uint16_t program_code_of(ProgramNumber n);

}  // namespace sngdump
