// The blank front part, byte for byte, and the name field reader.
#include <sngdump/songfile/blank_image.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "song_builder.h"
#include <sngdump/songfile/song_directory.h>

namespace sngdump {
namespace {

using support::Bytes;

// A run of bytes at a position of an image.
struct Run {
  std::size_t at;
  Bytes bytes;
};

// An image of the given size holding zeros except for the given runs.
Bytes image_of(std::size_t size, const std::vector<Run>& runs) {
  // Bytes that no run covers stay 0. The copy does not grow the image, so each run has to end
  // within size; where two runs overlapped, the later one would win.
  Bytes image(size, 0);
  for (const Run& run : runs)
    std::copy(run.bytes.begin(), run.bytes.end(),
              image.begin() + static_cast<std::ptrdiff_t>(run.at));
  return image;
}

Bytes repeat(std::uint8_t value, std::size_t count) {
  return Bytes(count, value);
}

Bytes text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// The blank record as its description gives it, setups included.
Bytes expected_blank_record() {
  // The runs follow one another with gaps of zeros: the name fills 53 to 62 and byte 63 stays 0,
  // and the 28 bytes from 64 end at 91, so byte 92 is 0 too.
  std::vector<Run> runs = {
      {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {16, repeat(3, 16)},
      {32, repeat(13, 16)},
      {48, {0x13, 0x5A, 0x00, 0x00, 0xFF}},
      {53, text("New Song  ")},
      {64, {0x01, 0x13, 0x64, 0x64, 0x64, 0x64, 0x44, 0x44, 0x3F, 0x12, 0x00, 0x1F, 0x3C, 0x3E,
            0x00, 0xFF, 0xFD, 0x00, 0x00, 0x63, 0x0A, 0x03, 0x00, 0x04, 0x04, 0x00, 0x00, 0x00}},
      {291, {99, 1, 2}},
  };
  // Sixteen setups of 12 bytes start at 93, the last at 93 + 12 * 15 = 273, ending at 284. Each
  // holds its number, counted from 1, in its first and last byte.
  for (std::uint8_t j = 0; j < 16; ++j) {
    const auto n = static_cast<std::uint8_t>(j + 1);
    runs.push_back({93 + 12u * j, {n, 127, 0, 0, 15, 0x22, 127, 0, 127, 1, 0x8F, n}});
  }
  return image_of(296, runs);
}

TEST(BlankImage, Header) {
  std::array<std::uint8_t, HEADER_SIZE> header;
  // Filling with AA first shows any byte that the function leaves unwritten, zeros included; a
  // buffer of zeros would hide it.
  header.fill(0xAA);
  init_song_file_header(header);
  EXPECT_EQ(Bytes(header.begin(), header.end()),
            (Bytes{'K', 'O', 'R', 'G', 0x39, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(BlankImage, RecordOverwritesWhateverWasThere) {
  std::array<std::uint8_t, SONG_RECORD_SIZE> record;
  record.fill(0xAA);
  init_song_record(record);
  EXPECT_EQ(Bytes(record.begin(), record.end()), expected_blank_record());
}

TEST(BlankImage, PatternEntry) {
  std::array<std::uint8_t, PATTERN_ENTRY_SIZE> entry{};
  init_pattern_entry(entry);
  EXPECT_EQ(Bytes(entry.begin(), entry.end()), (Bytes{19, 1}));
}

TEST(BlankImage, DirectoryHoldsRecordsPatternsAndTable) {
  std::array<std::uint8_t, DIRECTORY_SIZE> directory;
  directory.fill(0xAA);
  init_song_directory(directory);
  const Bytes record = expected_blank_record();
  // The parts lie back to back: ten records of 296 bytes reach 2960, and a hundred pattern entries
  // of two bytes reach 3160, where the table begins.
  for (std::size_t k = 0; k < 10; ++k) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(std::equal(record.begin(), record.end(),
                           directory.begin() + static_cast<std::ptrdiff_t>(296 * k)));
  }
  for (std::size_t e = 0; e < 100; ++e) {
    EXPECT_EQ(directory[2960 + 2 * e], 19);
    EXPECT_EQ(directory[2961 + 2 * e], 1);
  }
  // The table has 271 entries: one for each of the 270 streams and the end mark. The last starts
  // at 3160 + 2 * 270 = 3700.
  for (std::size_t s = 0; s < 271; ++s) {
    EXPECT_EQ(directory[3160 + 2 * s], 0x3C);
    EXPECT_EQ(directory[3161 + 2 * s], 0x12);
  }
  // The end mark is written too: the image ends in 3C 12.
  EXPECT_EQ(directory[3700], 0x3C);
  EXPECT_EQ(directory[3701], 0x12);
}

TEST(BlankImage, BlankFilePassesTheReaders) {
  auto file = support::SongBuilder().open();
  // 16 bytes of header and 3702 of directory make 3718, so a blank file holds no stream data.
  ASSERT_EQ(file->size(), 3718);
  SongFileHeader header;
  // The readers are asserted because the loops below look into the directory they fill.
  ASSERT_EQ(probe_header(file.get(), header), SongFileFault::none);
  SongDirectory directory;
  ASSERT_EQ(read_song_directory(*file, directory), SongFileFault::none);
  for (int k = 0; k < 10; ++k) {
    EXPECT_TRUE(song_is_empty(directory.table, k));
    const auto name = directory.songs[static_cast<std::size_t>(k)].name_field();
    EXPECT_EQ(std::string(name.begin(), name.end()), "New Song  ");
  }
  for (int s = 0; s < 270; ++s) EXPECT_TRUE(stream_is_empty(directory.table, s));
}

TEST(ReadNameField, WholeShortAndMissingFields) {
  struct Case {
    const char* what;
    std::string contents;
    std::int64_t at;
    NameFieldFault fault;
    std::string name;
    std::int32_t position_after;
  };
  const std::vector<Case> cases = {
      {"ten characters", "xxABCDEFGHIJyy", 2, NameFieldFault::none, "ABCDEFGHIJ", 12},
      {"at the end of the file", "ABCDEFGHIJ", 10, NameFieldFault::cut_short, "", 10},
      // Fewer than ten bytes left: they arrive, and a NUL follows them.
      {"four bytes left", "ABCDEFGHIJ", 6, NameFieldFault::cut_short, "GHIJ", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto file = SongFile::from_bytes(Bytes(c.contents.begin(), c.contents.end()));
    // Seeking to the very end, 10 in a file of ten bytes, has to succeed for the second case to
    // reach the reader.
    ASSERT_TRUE(file->seek(c.at));
    std::array<char, NAME_BUFFER_SIZE> name;
    // With the buffer full of '#', the string read below is right only if the reader itself writes
    // the closing NUL.
    name.fill('#');
    EXPECT_EQ(read_name_field(*file, name), c.fault);
    EXPECT_EQ(std::string(name.data()), c.name);
    // The position moves on by the bytes that arrived, also when the field is cut short: 6 + 4 =
    // 10.
    EXPECT_EQ(file->tell(), c.position_after);
  }
}

}  // namespace
}  // namespace sngdump
