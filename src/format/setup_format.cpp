#include <sngdump/format/setup_format.h>

#include <cstdio>

#include <sngdump/format/digits.h>
#include <sngdump/songfile/track_setup.h>

namespace sngdump {
namespace {

// --- Program names ---------------------------------------------------------

// Program bytes first..last under one setting of ctrlfilter bit 7 name drum kits
// "Dr<k>", counting k up from first_kit.
struct DrumKitRange {
  bool bank_bit;
  int first;
  int last;
  int first_kit;
};

// Program bytes first..last under one setting of ctrlfilter bit 7 name programs of
// one bank: the letter and the two digits of n = p - first.
struct BankRange {
  bool bank_bit;
  int first;
  int last;
  char letter;
};

// Drum kit rows are looked up before bank rows, so they win where both cover a byte.
constexpr DrumKitRange DRUM_KITS[] = {
    {true, 128, 133, 1},  // Dr1..Dr6
    {false, 64, 65, 7},   // Dr7, Dr8
};

constexpr BankRange BANKS[] = {
    {true, 0, 63, 'A'},     // A11..A88
    {true, 64, 127, 'B'},   // B11..B88
    {true, 134, 255, 'C'},  // C11..C88, then repeating from 198
    {false, 0, 255, 'D'},   // D11..D88 from the byte itself, repeating from 64
};

constexpr int BYTE_MASK = 0xFF;

template <typename Range>
constexpr bool covers(const Range& range, bool bank_bit, int program) {
  return range.bank_bit == bank_bit && program >= range.first && program <= range.last;
}

// Every program byte under either setting of bit 7 has a name.
constexpr bool every_program_byte_named() {
  for (const bool bank_bit : {false, true}) {
    for (int program = 0; program <= BYTE_MASK; ++program) {
      bool named = false;
      for (const DrumKitRange& kits : DRUM_KITS) named = named || covers(kits, bank_bit, program);
      for (const BankRange& bank : BANKS) named = named || covers(bank, bank_bit, program);
      if (!named) return false;
    }
  }
  return true;
}
static_assert(every_program_byte_named());

char program_name_buffer[4];

// --- Pan -------------------------------------------------------------------

constexpr int PAN_CENTRE = 15;

struct PanConstant {
  int value;
  const char* text;
};

constexpr PanConstant PAN_CONSTANTS[] = {
    {PAN_CENTRE, "CNT"},
    {31, "PRG"},
    {255, "OFF"},
};

constexpr const char* PAN_UNKNOWN = "???";

char pan_buffer[PAN_BUFFER_SIZE];

// --- Send levels -----------------------------------------------------------

constexpr std::size_t SEND_LEVEL_C_POSITION = 2;
constexpr std::size_t SEND_LEVEL_D_POSITION = 7;

// Only the two digit positions are ever written; "C=", the blanks and "D=" stay.
char send_levels_buffer[SEND_LEVELS_BUFFER_SIZE] = "C=?  D=?";
static_assert(sizeof("C=?  D=?") == SEND_LEVELS_BUFFER_SIZE);

// A send level digit: '0' + the low four bits, so 10..15 give ':' through '?'.
constexpr char send_level_digit(int value) {
  return static_cast<char>('0' + (value & 0x0F));
}

}  // namespace

const char* setup_program_name(int p, int f) {
  // Out-of-range arguments are taken by their low byte, as the record stores them.
  const int program = p & BYTE_MASK;
  const bool bank_bit = (f & CTRLFILTER_PROGRAM_BANK_BIT) != 0;
  char* const name = program_name_buffer;

  for (const DrumKitRange& kits : DRUM_KITS) {
    if (covers(kits, bank_bit, program)) {
      name[0] = 'D';
      name[1] = 'r';
      name[2] = static_cast<char>('0' + kits.first_kit + (program - kits.first));
      name[3] = '\0';
      return name;
    }
  }
  for (const BankRange& bank : BANKS) {
    if (covers(bank, bank_bit, program)) {
      const int n = program - bank.first;
      name[0] = bank.letter;
      name[1] = digit_from_one(n / 8 % 8);
      name[2] = digit_from_one(n % 8);
      name[3] = '\0';
      return name;
    }
  }
  // Not reached: every byte is named (checked at compile time above).
  name[0] = name[1] = name[2] = '?';
  name[3] = '\0';
  return name;
}

const char* pan_string(int v) {
  if (v >= 0 && v < PAN_CENTRE) {
    std::snprintf(pan_buffer, sizeof(pan_buffer), "L%02d", PAN_CENTRE - v);
    return pan_buffer;
  }
  for (const PanConstant& constant : PAN_CONSTANTS) {
    if (v == constant.value) return constant.text;
  }
  if (v > PAN_CENTRE) {
    std::snprintf(pan_buffer, sizeof(pan_buffer), "R%02d", v - PAN_CENTRE);
    return pan_buffer;
  }
  return PAN_UNKNOWN;
}

const char* send_levels_string(int b, int s) {
  return send_levels_from_nibbles(b >> 4, b & 15, s);
}

const char* send_levels_from_nibbles(int x, int y, int s) {
  const std::size_t x_position = s == 0 ? SEND_LEVEL_C_POSITION : SEND_LEVEL_D_POSITION;
  const std::size_t y_position = s == 0 ? SEND_LEVEL_D_POSITION : SEND_LEVEL_C_POSITION;
  send_levels_buffer[x_position] = send_level_digit(x);
  send_levels_buffer[y_position] = send_level_digit(y);
  return send_levels_buffer;
}

}  // namespace sngdump
