// The meter (time signature) that a bar event's meter code names.
//
// Codes 16..24 are n/4, 32..47 n/8 and 48..63 n/16, the numerator counting up
// from 1 within each range; every other code names no meter.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace sngdump {

// A time or a length in ticks of song time, 96 to the beat, counted from the
// start of a song or pattern: the one type of song ticks, in song time and
// the exports alike. Signed 32 bits hold every time a stream can reach, bars
// up to 1023 (a bar index has ten bits) of at most 9/4 being under a million
// ticks, and the difference of two times.
using Ticks = std::int32_t;

// Ticks in one beat, a quarter note, of a song or pattern: every position
// and length of an event counts them.
inline constexpr int TICKS_PER_BEAT = 96;

// Ticks in a whole note: a bar of n/d lasts n * 384 / d ticks.
inline constexpr int TICKS_PER_WHOLE_NOTE = 4 * TICKS_PER_BEAT;

struct Meter {
  std::uint8_t numerator = 4;
  std::uint8_t denominator = 4;

  // Length of one bar of this meter in ticks (4/4 384, 3/4 288, 7/16 168).
  constexpr Ticks bar_ticks() const { return numerator * TICKS_PER_WHOLE_NOTE / denominator; }

  friend constexpr bool operator==(const Meter&, const Meter&) = default;
};

// The meter in force before a stream's first bar event.
inline constexpr Meter DEFAULT_METER{4, 4};

// A range of meter codes: codes first..last give numerator code - first + 1.
struct MeterCodeRange {
  int first;
  int last;
  std::uint8_t denominator;
};
inline constexpr std::array<MeterCodeRange, 3> METER_CODE_RANGES = {
    {{16, 24, 4}, {32, 47, 8}, {48, 63, 16}}};

// The meter that code names, or none.
constexpr std::optional<Meter> meter_of_code(int code) {
  for (const MeterCodeRange& range : METER_CODE_RANGES) {
    if (code >= range.first && code <= range.last) {
      // A range spans at most 16 codes, so the numerator is 1..16.
      return Meter{static_cast<std::uint8_t>(code - range.first + 1), range.denominator};
    }
  }
  return std::nullopt;
}

// The code of the meter numerator/denominator, or none when the file has no
// code for it (10/4, 17/8, 3/2).
constexpr std::optional<std::uint8_t> code_of_meter(int numerator, int denominator) {
  for (const MeterCodeRange& range : METER_CODE_RANGES) {
    if (denominator == range.denominator && numerator >= 1 &&
        numerator <= range.last - range.first + 1) {
      return static_cast<std::uint8_t>(range.first + numerator - 1);
    }
  }
  return std::nullopt;
}
static_assert(code_of_meter(4, 4) == 19 && code_of_meter(9, 4) == 24 && !code_of_meter(10, 4));
static_assert(code_of_meter(6, 8) == 37 && code_of_meter(16, 16) == 63 && !code_of_meter(0, 8));

}  // namespace sngdump
