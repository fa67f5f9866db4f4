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

// The bit of a program code that makes it name no program.
inline constexpr std::uint16_t PROGRAM_CODE_NO_NAME_BIT = 0x8000;

// The program a setup's program byte and ctrlfilter name.
ProgramNumber setup_program_number(std::uint8_t program, std::uint8_t ctrlfilter);

// The program a program event's code names, or none.
std::optional<ProgramNumber> program_code_number(std::uint16_t code);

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
