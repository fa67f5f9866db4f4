// Decimal and hexadecimal digits as the listing and the documents write them.
#include <sngdump/format/digits.h>

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace sngdump {
namespace {

// The writer's result bounds the string, so the text needs no closing null. The default width of 1
// asks for no padding.
std::string decimal(std::int64_t value, int width = 1) {
  // Far more than the longest case needs: the lowest 64-bit value takes 20 characters with its
  // sign.
  char text[64];
  return std::string(text, write_decimal(text, value, width));
}

TEST(WriteDecimal, WritesAsPrintfDoes) {
  struct Case {
    std::int64_t value;
    int width;
    const char* expected;
  };
  // Width 0 still gives a digit for zero, and the lowest value is here because its magnitude does
  // not fit in the signed type.
  const std::vector<Case> cases = {
      {0, 1, "0"},
      {9, 1, "9"},
      {10, 1, "10"},
      {99, 1, "99"},
      {100, 1, "100"},
      {-1, 1, "-1"},
      {-8192, 1, "-8192"},
      // Zeros up to the width, which counts the sign; a wider number is whole.
      {5, 3, "005"},
      {99, 3, "099"},
      {1234, 3, "1234"},
      {-5, 3, "-05"},
      {-100, 3, "-100"},
      {7, 2, "07"},
      {0, 0, "0"},
      {std::numeric_limits<std::int64_t>::max(), 1, "9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), 1, "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " width " << c.width);
    EXPECT_EQ(decimal(c.value, c.width), c.expected);
  }
}

TEST(WriteDecimal, AgreesWithPrintfAcrossTheValuesOfAnEventField) {
  for (int width : {1, 2, 3}) {
    for (std::int64_t value = -70000; value <= 70000; ++value) {
      char expected[32];
      // The star takes the width from the argument list, and the 0 flag puts the zeros after the
      // sign: -5 at width 3 is -05.
      std::snprintf(expected, sizeof expected, "%0*" PRId64, width, value);
      // An assertion, so that the first mismatch ends the test instead of reporting up to 420003
      // of them.
      ASSERT_EQ(decimal(value, width), expected) << "width " << width;
    }
  }
}

TEST(WriteHundredths, WritesAtMostTwoPlacesWithoutTrailingZeros) {
  struct Case {
    std::int64_t hundredths;
    const char* expected;
  };
  // 7760 is 77 and 60 hundredths, and the last zero goes: 77.6. In 5 the zero after the point has
  // to stay: 0.05. The sign of -50 cannot come from its whole part, which is 0.
  const std::vector<Case> cases = {
      {0, "0"},
      {5, "0.05"},
      {50, "0.5"},
      {7765, "77.65"},
      {7760, "77.6"},
      {7700, "77"},
      {100001, "1000.01"},
      {-50, "-0.5"},
      {-20025, "-200.25"},
      {std::numeric_limits<std::int64_t>::max(), "92233720368547758.07"},
      {std::numeric_limits<std::int64_t>::min(), "-92233720368547758.08"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hundredths);
    // The longest case, the lowest value, takes 21 characters with its sign and point.
    char text[HUNDREDTHS_SIZE];
    EXPECT_EQ(std::string(text, write_hundredths(text, c.hundredths)), c.expected);
  }
}

TEST(WriteHexByte, WritesTwoUpperCaseDigits) {
  char text[2];
  // An int counter, since an 8-bit one would wrap from 255 to 0 and the loop would not end.
  for (int byte = 0; byte < 256; ++byte) {
    char expected[3];
    std::snprintf(expected, sizeof expected, "%02X", static_cast<unsigned>(byte));
    write_hex_byte(text, static_cast<std::uint8_t>(byte));
    ASSERT_EQ(std::string(text, 2), expected);
  }
}

}  // namespace
}  // namespace sngdump
