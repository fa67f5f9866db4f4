// Digits of numbers, as the listing and the documents write them: decimal as
// printf's "%d" and "%0*d" write it, upper-case hexadecimal, and the digits of
// program and style names, which count from '1'.
//
// The writers put their characters at a pointer and return the end, so that a
// line or a block of text is built in place without a copy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sngdump {

// Upper-case hexadecimal digits, by value.
inline constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// Writes the two upper-case hex digits of byte at out; returns the end.
constexpr char* write_hex_byte(char* out, std::uint8_t byte) {
  out[0] = HEX_DIGITS[byte >> 4];
  out[1] = HEX_DIGITS[byte & 0x0Fu];
  return out + 2;
}

// The most characters write_decimal writes without padding: a sign and the
// 19 digits of a 64-bit number.
inline constexpr std::size_t DECIMAL_SIZE = 20;

namespace detail {

// "00" to "99".
inline constexpr std::array<char, 200> DIGIT_PAIRS = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

}  // namespace detail

// Writes value as printf's "%0*d" with the given width writes it, "%d" for a
// width of 1 or less: a '-' for a negative value, zeros up to width
// characters in all, then the digits. Returns the end; out has room for
// DECIMAL_SIZE characters, or width where that is more.
constexpr char* write_decimal(char* out, std::int64_t value, int width = 1) {
  // Most numbers of a song file are below 1000 and fill at most three
  // places: the places that stand before the first digit take the zeros of
  // the digit pairs.
  if (value >= 0 && value < 1000 && width <= 3) {
    const auto v = static_cast<std::size_t>(value);
    const int digits = v < 10 ? 1 : v < 100 ? 2 : 3;
    char* const end = out + (digits > width ? digits : width);
    const std::size_t pair = v % 100 * 2;
    end[-1] = detail::DIGIT_PAIRS[pair + 1];
    if (end - out >= 2) end[-2] = detail::DIGIT_PAIRS[pair];
    if (end - out >= 3) end[-3] = static_cast<char>('0' + v / 100);
    return end;
  }
  // The magnitude in unsigned arithmetic, so that the lowest value has one.
  std::uint64_t magnitude = static_cast<std::uint64_t>(value);
  if (value < 0) {
    magnitude = ~magnitude + 1;
    *out++ = '-';
    --width;
  }
  int digits = 1;
  for (std::uint64_t power = 10; digits < 20 && magnitude >= power; power *= 10) ++digits;
  for (int pad = width - digits; pad > 0; --pad) *out++ = '0';
  char* const end = out + digits;
  // Two digits at a time from the right.
  char* digit = end;
  while (magnitude >= 100) {
    const auto pair = static_cast<std::size_t>(magnitude % 100) * 2;
    magnitude /= 100;
    *--digit = detail::DIGIT_PAIRS[pair + 1];
    *--digit = detail::DIGIT_PAIRS[pair];
  }
  if (magnitude >= 10) {
    const auto pair = static_cast<std::size_t>(magnitude) * 2;
    *--digit = detail::DIGIT_PAIRS[pair + 1];
    *--digit = detail::DIGIT_PAIRS[pair];
  } else {
    *--digit = static_cast<char>('0' + magnitude);
  }
  return end;
}

// The most characters write_hundredths writes: write_decimal's, a point and
// two places.
inline constexpr std::size_t HUNDREDTHS_SIZE = DECIMAL_SIZE + 3;

// Writes a number of hundredths as a decimal number with at most two places
// and no trailing zeros, as the picture writes its lengths: 7765 gives
// "77.65", 7760 "77.6", 7700 "77", -50 "-0.5". Returns the end; out has room
// for HUNDREDTHS_SIZE characters.
constexpr char* write_hundredths(char* out, std::int64_t hundredths) {
  // The magnitude in unsigned arithmetic, so that the lowest value has one.
  std::uint64_t magnitude = static_cast<std::uint64_t>(hundredths);
  if (hundredths < 0) {
    magnitude = ~magnitude + 1;
    *out++ = '-';
  }
  out = write_decimal(out, static_cast<std::int64_t>(magnitude / 100));
  const auto places = static_cast<std::size_t>(magnitude % 100);
  if (places != 0) {
    *out++ = '.';
    *out++ = detail::DIGIT_PAIRS[2 * places];
    if (places % 10 != 0) *out++ = detail::DIGIT_PAIRS[2 * places + 1];
  }
  return out;
}

// The character '1' + offset, kept to 8 bits: the digits of program and style
// names count from one, and an offset below 0 gives a character below '1'.
constexpr char digit_from_one(int offset) {
  return static_cast<char>('1' + offset);
}

}  // namespace sngdump
