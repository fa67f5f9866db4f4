#include <sngdump/songfile/track_setup.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace sngdump {
namespace {

// Every field holds a different value, so a field read from the wrong byte shows.
TEST(TrackSetup, EachFieldComesFromItsOwnByte) {
  const std::array<std::uint8_t, SETUP_SIZE> bytes = {
      0x81,  // program
      100,   // volume
      5,     // transpose
      7,     // detune
      20,    // pan
      0x3C,  // send levels
      96,    // top key
      36,    // bottom key
      120,   // top velocity
      10,    // bottom velocity
      0x8F,  // ctrlfilter
      9,     // channel
  };
  const TrackSetup setup(bytes);

  EXPECT_EQ(setup.bytes().data(), bytes.data());
  EXPECT_EQ(setup.program(), 0x81);
  EXPECT_EQ(setup.volume(), 100);
  EXPECT_EQ(setup.transpose(), 5);
  EXPECT_EQ(setup.detune(), 7);
  EXPECT_EQ(setup.pan(), 20);
  EXPECT_EQ(setup.send_levels(), 0x3C);
  EXPECT_EQ(setup.send_level_c(), 3);
  EXPECT_EQ(setup.send_level_d(), 12);
  EXPECT_EQ(setup.top_key(), 96);
  EXPECT_EQ(setup.bottom_key(), 36);
  EXPECT_EQ(setup.top_velocity(), 120);
  EXPECT_EQ(setup.bottom_velocity(), 10);
  EXPECT_EQ(setup.ctrlfilter(), 0x8F);
  EXPECT_EQ(setup.channel(), 9);
}

// Transpose and detune are signed; the other fields keep their high bit as a value.
TEST(TrackSetup, SignedAndUnsignedFieldsReadTheirHighBitDifferently) {
  std::array<std::uint8_t, SETUP_SIZE> bytes{};
  bytes.fill(0xFF);
  bytes[TrackSetup::TRANSPOSE] = 0xFE;
  bytes[TrackSetup::DETUNE] = 0x80;
  bytes[TrackSetup::SEND_LEVELS] = 0x2F;
  const TrackSetup setup(bytes);

  EXPECT_EQ(setup.transpose(), -2);
  EXPECT_EQ(setup.detune(), -128);
  EXPECT_EQ(setup.send_level_c(), 2);
  EXPECT_EQ(setup.send_level_d(), 15);
  EXPECT_EQ(setup.volume(), 255);
  EXPECT_EQ(setup.pan(), 255);
  EXPECT_EQ(setup.ctrlfilter(), 255);
  EXPECT_EQ(setup.channel(), 255);
}

// The fields make the bytes that the view reads back as the same fields.
TEST(TrackSetup, FieldsMakeTheBytesTheViewReads) {
  const TrackSetupFields fields{.program = 0x81,
                                .volume = 100,
                                .transpose = 0xFE,
                                .detune = 7,
                                .pan = 20,
                                .send_levels = 0x3C,
                                .top_key = 96,
                                .bottom_key = 36,
                                .top_velocity = 120,
                                .bottom_velocity = 10,
                                .ctrlfilter = 0x0F,
                                .channel = 9};
  const auto bytes = fields.bytes();
  EXPECT_EQ(bytes, (std::array<std::uint8_t, SETUP_SIZE>{0x81, 100, 0xFE, 7, 20, 0x3C, 96, 36, 120,
                                                         10, 0x0F, 9}));
  const TrackSetup setup(bytes);
  EXPECT_EQ(TrackSetupFields::of(setup), fields);
  EXPECT_EQ(setup.transpose(), -2);
  EXPECT_EQ(setup.channel(), 9);

  // The defaults are the first setup of a blank record.
  EXPECT_EQ(TrackSetupFields{}.bytes(), (std::array<std::uint8_t, SETUP_SIZE>{
                                            1, 127, 0, 0, 15, 0x22, 127, 0, 127, 1, 0x8F, 1}));
}

}  // namespace
}  // namespace sngdump
