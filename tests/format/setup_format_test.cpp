/*
 * Checks the formatters for program names, pan values and pairs of send levels, at the edges where
 * one bank, kit or special word gives way to the next and with arguments far outside a byte. Pan
 * and send texts can sit in buffers that later calls write again, so some tests keep an old
 * pointer to see what changes it. The last test holds one result of each kind at once, which works
 * only while the three use separate storage.
 */
#include <sngdump/format/setup_format.h>

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <string>

namespace sngdump {
namespace {

struct ProgramCase {
  int p;
  int f;
  const char* expected;
};

void expect_program_names(std::initializer_list<ProgramCase> cases) {
  for (const ProgramCase& c : cases) {
    SCOPED_TRACE("p=" + std::to_string(c.p) + " f=" + std::to_string(c.f));
    EXPECT_STREQ(setup_program_name(c.p, c.f), c.expected);
  }
}

// Values 0 to 127 fill banks A and B, 128 to 133 the drum kits, and bank C starts at 134. A bank
// has 64 places, so 198 wraps to C11, and 255 is place 57, shown as C82.
TEST(SetupProgramName, BankBitSetNamesBanksAToCAndDrumKits1To6) {
  expect_program_names({
      {0, 0x80, "A11"},
      {7, 0x80, "A18"},
      {8, 0x80, "A21"},
      {63, 0x80, "A88"},
      {64, 0x80, "B11"},
      {127, 0x80, "B88"},
      {128, 0x80, "Dr1"},
      {133, 0x80, "Dr6"},
      {134, 0x80, "C11"},
      {197, 0x80, "C88"},
      {198, 0x80, "C11"},
      {255, 0x80, "C82"},
  });
}

// The count does not restart after the two drum kits: 66 is place 66 - 64 = 2, thus D13 and not
// D11.
TEST(SetupProgramName, BankBitClearNamesBankDAndDrumKits7And8) {
  expect_program_names({
      {0, 0, "D11"},
      {63, 0, "D88"},
      {64, 0, "Dr7"},
      {65, 0, "Dr8"},
      {66, 0, "D13"},
      {128, 0, "D11"},
      {255, 0, "D88"},
      {64, 0x7F, "Dr7"},
      {128, 0x7F, "D11"},
      {255, 0x7F, "D88"},
  });
}

TEST(SetupProgramName, OnlyBit7OfCtrlfilterCounts) {
  expect_program_names({
      {1, 0x8F, "A12"},
      {16, 0x8F, "A31"},
      {130, 0xFF, "Dr3"},
  });
}

// Arguments outside a byte are taken by their low byte: always three characters.
TEST(SetupProgramName, ArgumentsOutsideAByteUseTheirLowByte) {
  // -1 and INT_MAX both end in byte 255, INT_MIN in 0. The second argument is cut the same way:
  // 0x100 has bit 7 clear, -1 has it set.
  expect_program_names({
      {256, 0x80, "A11"},
      {-1, 0x80, "C82"},
      {-1, 0, "D88"},
      {INT_MIN, 0x80, "A11"},
      {INT_MAX, 0x80, "C82"},
      {64, 0x100, "Dr7"},
      {64, -1, "B11"},
  });
}

// Values from 0 to 14 show L and 15 minus the value, those from 16 up R and the value minus 15,
// with at least two digits; 31 and 255 are exceptions with words of their own. INT_MAX gives R and
// ten digits, so the buffer must hold 12 characters with the NUL.
TEST(PanString, RendersEveryKindOfPanValue) {
  struct Case {
    int v;
    const char* expected;
  };
  // The longest result comes before a short one, so a stale tail would show.
  const Case cases[] = {
      {INT_MAX, "R2147483632"},
      {0, "L15"},
      {14, "L01"},
      {15, "CNT"},
      {16, "R01"},
      {30, "R15"},
      {31, "PRG"},
      {32, "R17"},
      {114, "R99"},
      {115, "R100"},
      {254, "R239"},
      {255, "OFF"},
      {256, "R241"},
      {-1, "???"},
      {INT_MIN, "???"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("v=" + std::to_string(c.v));
    EXPECT_STREQ(pan_string(c.v), c.expected);
  }
}

TEST(PanString, ConstantResultsLeaveTheBuiltResultInPlace) {
  const char* left = pan_string(5);
  ASSERT_STREQ(left, "L10");

  for (const int constant : {15, 31, 255, -1}) {
    SCOPED_TRACE("v=" + std::to_string(constant));
    pan_string(constant);
    EXPECT_STREQ(left, "L10");
  }

  pan_string(20);
  EXPECT_STREQ(left, "R05");
}

struct SendCase {
  int b;
  int s;
  const char* expected;
};

// A level is shown as '0' plus its nibble, so 10 to 15 run on into the characters after 9: 0xA is
// ':' and 0xF is '?'. Bits above the low byte drop out, so 0x12F reads as 0x2F.
TEST(SendLevelsString, ShowsHighNibbleAsCUnlessSwapped) {
  const SendCase cases[] = {
      {0x22, 0, "C=2  D=2"}, {0x00, 0, "C=0  D=0"}, {0x2F, 0, "C=2  D=?"},
      {0xA5, 0, "C=:  D=5"}, {0xFA, 0, "C=?  D=:"}, {0x12F, 0, "C=2  D=?"},
      {0x2F, 1, "C=?  D=2"}, {0xA5, 1, "C=5  D=:"}, {0x2F, -1, "C=?  D=2"},
  };
  for (const SendCase& c : cases) {
    SCOPED_TRACE("b=" + std::to_string(c.b) + " s=" + std::to_string(c.s));
    EXPECT_STREQ(send_levels_string(c.b, c.s), c.expected);
  }
}

TEST(SendLevelsFromNibbles, UsesTheLowFourBitsOfEachValue) {
  struct Case {
    int x;
    int y;
    int s;
    const char* expected;
  };
  const Case cases[] = {
      {3, 12, 0, "C=3  D=<"},
      {3, 12, 1, "C=<  D=3"},
      {19, -1, 0, "C=3  D=?"},
      {9, 10, 2, "C=:  D=9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("x=" + std::to_string(c.x) + " y=" + std::to_string(c.y) +
                 " s=" + std::to_string(c.s));
    EXPECT_STREQ(send_levels_from_nibbles(c.x, c.y, c.s), c.expected);
  }
}

TEST(SendLevelsString, SharesItsBufferWithSendLevelsFromNibbles) {
  const char* levels = send_levels_string(0x22, 0);
  send_levels_from_nibbles(7, 9, 0);
  EXPECT_STREQ(levels, "C=7  D=9");
  send_levels_string(0x10, 1);
  EXPECT_STREQ(levels, "C=0  D=1");
}

// One listing line carries all three results at once.
TEST(SetupFormatters, ResultsOfTheThreeFormattersStayValidTogether) {
  const char* program = setup_program_name(1, 0x8F);
  const char* pan = pan_string(5);
  const char* levels = send_levels_string(0x22, 0);

  EXPECT_STREQ(program, "A12");
  EXPECT_STREQ(pan, "L10");
  EXPECT_STREQ(levels, "C=2  D=2");
}

}  // namespace
}  // namespace sngdump
