// The name of a program, as the instrument shows it: the one place that
// names programs. A setup's program byte and a program event's code are
// first taken to the program they select (songfile/program_number.h); the
// listing's formatters then name that program here.
//
// The banks A, B, C and D hold 64 programs each, named by the bank's letter
// and two digits 1..8: the program's place n in its bank as 8 * (first - 1)
// + (second - 1), so A11 is the first program, A18 the eighth, A21 the
// ninth and A88 the last. The eight drum kits are Dr1..Dr8.
#pragma once

#include <cstddef>

#include <sngdump/format/digits.h>
#include <sngdump/songfile/program_number.h>

namespace sngdump {

// The characters of a program name.
inline constexpr std::size_t PROGRAM_NAME_LENGTH = 3;

// Programs a name's first digit steps over: the second digit counts eight.
inline constexpr int PROGRAMS_PER_NAME_DIGIT = 8;

// The letters of the banks follow each other from 'A', one bank every 64
// programs.
static_assert(PROGRAM_BANK_B == PROGRAM_BANK_A + PROGRAMS_PER_BANK &&
              PROGRAM_BANK_C == PROGRAM_BANK_B + PROGRAMS_PER_BANK &&
              PROGRAM_BANK_D == PROGRAM_BANK_C + PROGRAMS_PER_BANK &&
              PROGRAM_DRUM_KITS == PROGRAM_BANK_D + PROGRAMS_PER_BANK);
static_assert(PROGRAMS_PER_BANK == PROGRAMS_PER_NAME_DIGIT * PROGRAMS_PER_NAME_DIGIT);

// Writes the name of program n (0..263), "A11".."D88" or "Dr1".."Dr8", at
// out: three characters, no NUL. Returns the end.
constexpr char* write_program_name(char* out, ProgramNumber n) {
  if (n >= PROGRAM_DRUM_KITS) {
    out[0] = 'D';
    out[1] = 'r';
    out[2] = digit_from_one(n - PROGRAM_DRUM_KITS);
  } else {
    const int in_bank = n % PROGRAMS_PER_BANK;
    out[0] = static_cast<char>('A' + n / PROGRAMS_PER_BANK);
    out[1] = digit_from_one(in_bank / PROGRAMS_PER_NAME_DIGIT);
    out[2] = digit_from_one(in_bank % PROGRAMS_PER_NAME_DIGIT);
  }
  return out + PROGRAM_NAME_LENGTH;
}

}  // namespace sngdump
