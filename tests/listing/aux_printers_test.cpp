// The keyboard part line and the two hexadecimal dumps.
#include <sngdump/listing/aux_printers.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "song_builder.h"

namespace sngdump {
namespace {

using support::Bytes;
using support::SongBuilder;

// count bytes 0x10, 0x11, ...: every character of a dump shows where it came from.
Bytes counting_bytes(std::size_t count) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(0x10 + i);
  return bytes;
}

std::string kbd_line(int index, std::array<std::uint8_t, KBD_PART_SIZE> bytes) {
  std::string text;
  {
    OutputSink out(text);
    print_kbd_part(out, index, KbdPart(bytes));
  }
  return text;
}

// Seeks to position, dumps count characters and returns what was printed;
// end_position receives the file's position after the dump.
std::string file_dump(SongFile& file, std::int64_t position, std::uint16_t count,
                      std::int32_t& end_position) {
  EXPECT_TRUE(file.seek(position));
  std::string text;
  {
    OutputSink out(text);
    hex_dump_file(out, file, count);
  }
  end_position = file.tell();
  return text;
}

TEST(PrintKbdPart, LineOfOnePart) {
  struct Case {
    const char* what;
    int index;
    std::array<std::uint8_t, KBD_PART_SIZE> bytes;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"first part, all zero", 0, {0x00, 0x00, 0x00}, "KBD1   Program: A11  Octave: 1\n"},
      {"program word is little-endian, octave -1 shows 0",
       2,
       {0x00, 0x02, 0xFF},
       "KBD3   Program: Dr1  Octave: 0\n"},
      {"largest octave byte", 0, {0x00, 0x00, 0x7F}, "KBD1   Program: A11  Octave: 128\n"},
      {"octave byte is signed", 0, {0x00, 0x00, 0x80}, "KBD1   Program: A11  Octave: -127\n"},
      {"program word taken as a signed code",
       9,
       {0x09, 0x80, 0x01},
       "KBD10   Program: A+*  Octave: 2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(kbd_line(c.index, c.bytes), c.expected);
  }
}

TEST(HexDumpMemory, BytesWithATrailingBlankAndNoLineBreak) {
  const std::uint8_t bytes[] = {0x00, 0x1A, 0xFF, 0x7E};
  const Bytes twenty = counting_bytes(20);
  struct Case {
    const std::uint8_t* data;
    std::uint16_t count;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {bytes, 3, "00 1A FF "},
      {bytes, 0, ""},
      // More than a line's worth: still one run of groups, no line break.
      {twenty.data(), 20, "10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 20 21 22 23 "},
  };
  for (const auto& c : cases) {
    std::string text;
    {
      OutputSink out(text);
      hex_dump_memory(out, c.data, c.count);
    }
    EXPECT_EQ(text, c.expected) << "count " << c.count;
  }
}

TEST(HexDumpFile, SixteenToALineHeadedByPosition) {
  const auto file = SongBuilder().append(counting_bytes(32)).open();
  struct Case {
    std::uint16_t count;
    const char* expected;
    std::int32_t end_position;
  };
  const std::vector<Case> cases = {
      {20,
       "0E86: 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F\n"
       "0E96: 20 21 22 23",
       0x0E9A},
      {16, "0E86: 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F\n", 0x0E96},
      {1, "0E86: 10", 0x0E87},
      {0, "", 0x0E86},
  };
  for (const auto& c : cases) {
    std::int32_t end_position = 0;
    EXPECT_EQ(file_dump(*file, 0x0E86, c.count, end_position), c.expected) << "count " << c.count;
    EXPECT_EQ(end_position, c.end_position) << "count " << c.count;
  }
}

TEST(HexDumpFile, PositionsOfSeventeenBitsTakeFiveDigits) {
  const auto file = SongBuilder().pad_to(0x10000).append(Bytes{0xAB, 0xCD}).pad_to(0x10012).open();
  std::int32_t end_position = 0;
  EXPECT_EQ(file_dump(*file, 0x10000, 18, end_position),
            "10000: AB CD 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
            "10010: 00 00");
  EXPECT_EQ(end_position, 0x10012);
}

// The blank file ends with the end mark 0x123C at 0x0E84..0x0E85.
TEST(HexDumpFile, PastTheEndCharactersShowFFAndThePositionStops) {
  const auto file = SongBuilder().open();
  std::int32_t end_position = 0;
  EXPECT_EQ(file_dump(*file, 0x0E84, 4, end_position), "0E84: 3C 12 FF FF");
  EXPECT_EQ(end_position, 0x0E86);

  // Lines that start past the end are headed by the end of the file, not by
  // where their characters would have been.
  EXPECT_EQ(file_dump(*file, 0x0E7E, 40, end_position),
            "0E7E: 3C 12 3C 12 3C 12 3C 12 FF FF FF FF FF FF FF FF\n"
            "0E86: FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF\n"
            "0E86: FF FF FF FF FF FF FF FF");
  EXPECT_EQ(end_position, 0x0E86);

  // A seek past the end succeeds; the dump shows that position and no data.
  EXPECT_EQ(file_dump(*file, 0x20000, 2, end_position), "20000: FF FF");
  EXPECT_EQ(end_position, 0x20000);
}

}  // namespace
}  // namespace sngdump
