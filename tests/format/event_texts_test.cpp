// The kept texts of the event formatters are those the formatters give.
#include <sngdump/format/event_texts.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <sngdump/format/event_format.h>

namespace sngdump {
namespace {

TEST(EventTexts, AreTheFormattersResultsForEveryValue) {
  // Twice: the second time every text is a kept one, while the formatters'
  // buffers hold whatever was asked last.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    for (std::uint16_t ticks = 0; ticks < 512; ++ticks) {
      ASSERT_EQ(position_text(ticks), std::string(position_string(ticks))) << ticks;
      ASSERT_EQ(length_text(ticks), std::string(length_string(ticks))) << ticks;
    }
    for (std::uint8_t note = 0; note < 128; ++note) {
      ASSERT_EQ(note_text(note), std::string(note_name_octave(note, -1))) << int{note};
    }
    for (std::uint8_t code = 0; code < 64; ++code) {
      ASSERT_EQ(meter_text(code), std::string(meter_string(code))) << int{code};
    }
  }
}

TEST(EventTexts, TakeOnlyTheBitsOfTheirField) {
  EXPECT_EQ(position_text(512 + 96), "2.00");
  EXPECT_EQ(length_text(0xFE00 | 254), "TIE");
  EXPECT_EQ(note_text(128 + 60), "C4");
  EXPECT_EQ(meter_text(64 + 19), "4/4");
}

}  // namespace
}  // namespace sngdump
