#include <sngdump/format/setup_format.h>

#include <cstdint>
#include <cstdio>

#include <sngdump/format/program_name.h>
#include <sngdump/songfile/program_number.h>

namespace sngdump {
namespace {

// --- Program names ---------------------------------------------------------

// The name and its NUL.
char program_name_buffer[PROGRAM_NAME_LENGTH + 1];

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

const char* setup_program_name(int program, int ctrlfilter) {
  // Out-of-range arguments are taken by their low byte, as the record stores them.
  write_program_name(program_name_buffer,
                     setup_program_number(static_cast<std::uint8_t>(program & 0xFF),
                                          static_cast<std::uint8_t>(ctrlfilter & 0xFF)));
  return program_name_buffer;
}

const char* pan_string(int pan) {
  if (pan >= 0 && pan < PAN_CENTRE) {
    std::snprintf(pan_buffer, sizeof(pan_buffer), "L%02d", PAN_CENTRE - pan);
    return pan_buffer;
  }
  for (const PanConstant& constant : PAN_CONSTANTS) {
    if (pan == constant.value) return constant.text;
  }
  if (pan > PAN_CENTRE) {
    std::snprintf(pan_buffer, sizeof(pan_buffer), "R%02d", pan - PAN_CENTRE);
    return pan_buffer;
  }
  return PAN_UNKNOWN;
}

const char* send_levels_string(int levels, int swap) {
  return send_levels_from_nibbles(levels >> 4, levels & 15, swap);
}

const char* send_levels_from_nibbles(int high, int low, int swap) {
  const std::size_t high_position = swap == 0 ? SEND_LEVEL_C_POSITION : SEND_LEVEL_D_POSITION;
  const std::size_t low_position = swap == 0 ? SEND_LEVEL_D_POSITION : SEND_LEVEL_C_POSITION;
  send_levels_buffer[high_position] = send_level_digit(high);
  send_levels_buffer[low_position] = send_level_digit(low);
  return send_levels_buffer;
}

}  // namespace sngdump
