// Display strings for the encoded fields of a track setup: program name,
// pan position and the two effect send levels.
//
// Each formatter returns a NUL-terminated string that is either one of its
// constants or its own static buffer. The program, pan and send level
// formatters never share storage, so one listing line can hold all three
// results at once; a buffer result stays valid until the next call of the
// same formatter that writes that buffer.
#pragma once

#include <cstddef>
#include <limits>

namespace sngdump {

// Size of the pan buffer: "L" or "R", every digit of the largest int, and the NUL
// (12 for a 32-bit int: "R2147483632").
inline constexpr std::size_t PAN_BUFFER_SIZE = 1 + (std::numeric_limits<int>::digits10 + 1) + 1;

// Size of the send level buffer: "C=x  D=y" and the NUL.
inline constexpr std::size_t SEND_LEVELS_BUFFER_SIZE = 9;

// Names the program that a setup's program byte selects under its ctrlfilter ("A11".."C88",
// "D11".."D88", "Dr1".."Dr8"), as program_name names it: always exactly 3 characters; only bit 7
// of ctrlfilter counts, and both are taken as byte values (program & 0xFF).
const char* setup_program_name(int program, int ctrlfilter);

// A setup's pan byte as "L15".."L01", "CNT" (15), "R01".. (above 15), "PRG" (31), "OFF" (255),
// "???" (negative); the constants leave the buffer untouched.
const char* pan_string(int pan);

// A setup's send level byte as "C=c  D=d", C from the high nibble and D from the low one; a
// nonzero swap swaps them. Shares its buffer with send_levels_from_nibbles.
const char* send_levels_string(int levels, int swap);

// Writes the digits '0' + (high & 15) to level C and '0' + (low & 15) to level D (the other way
// round when swap is nonzero) into the send level buffer "C=?  D=?"; nothing else in it ever
// changes.
const char* send_levels_from_nibbles(int high, int low, int swap);

}  // namespace sngdump
