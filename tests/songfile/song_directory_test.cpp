// Header probes, the directory read and where the stream offset table puts
// each stream.
#include <sngdump/songfile/song_directory.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "song_builder.h"

namespace sngdump {
namespace {

using support::Bytes;
using support::SongBuilder;

// Runs the probe of the given length over a file of the given bytes.
SongFileFault probe(std::size_t n, const Bytes& bytes, std::int32_t* position_after = nullptr) {
  auto file = SongFile::from_bytes(bytes);
  std::vector<std::uint8_t> buffer(n);
  SongFileFault result = SongFileFault::none;
  // The length picks the probe, and whatever is not 16 or 32 goes to the 88-byte one. That span
  // has a fixed extent over a buffer of n bytes, so callers must pass 16, 32 or 88.
  if (n == 16) {
    SongFileHeader header;
    result = probe_header(file.get(), header);
  } else if (n == 32) {
    result = probe_header_32(file.get(), std::span<std::uint8_t, 32>(buffer.data(), 32));
  } else {
    result = probe_header_88(file.get(), std::span<std::uint8_t, 88>(buffer.data(), 88));
  }
  // The position is taken after failed probes as well, which lets a test see how many bytes a
  // rejected file had used up.
  if (position_after != nullptr) *position_after = file->tell();
  return result;
}

// The blank header followed by filler bytes up to the given size.
Bytes korg_file(std::size_t size) {
  // The resize cuts as well as fills: korg_file(15) is the start of the blank header with its last
  // byte missing, and 0x55 appears only beyond what the builder wrote.
  Bytes bytes = SongBuilder().bytes();
  bytes.resize(size, 0x55);
  return bytes;
}

// A probe wants its full length as well as the magic, so 16 good bytes fail the 32-byte probe. The
// position moves by what could be read, whatever the verdict: 15 for the file of 15 bytes, 16 for
// a full header with the wrong magic.
TEST(ProbeHeader, AcceptsTheMagicAndNothingElse) {
  struct Case {
    const char* what;
    std::size_t n;
    Bytes bytes;
    SongFileFault fault;
    std::int32_t position;
  };
  constexpr SongFileFault NONE = SongFileFault::none;
  constexpr SongFileFault NOT_ONE = SongFileFault::not_a_song_file;
  Bytes lower = korg_file(16);
  lower[0] = 'k';
  lower[1] = 'o';
  lower[2] = 'r';
  lower[3] = 'g';
  const std::vector<Case> cases = {
      {"blank header", 16, korg_file(16), NONE, 16},
      {"15 bytes", 16, korg_file(15), NOT_ONE, 15},
      {"lower-case magic", 16, lower, NOT_ONE, 16},
      {"empty file", 16, {}, NOT_ONE, 0},
      {"16 bytes for the 32-byte probe", 32, korg_file(16), NOT_ONE, 16},
      {"32 bytes for the 32-byte probe", 32, korg_file(32), NONE, 32},
      {"87 bytes for the 88-byte probe", 88, korg_file(87), NOT_ONE, 87},
      {"88 bytes for the 88-byte probe", 88, korg_file(88), NONE, 88},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No row expects -1, so a position that was never written shows up.
    std::int32_t position = -1;
    EXPECT_EQ(probe(c.n, c.bytes, &position), c.fault);
    EXPECT_EQ(position, c.position);
  }
}

// A null file is an ordinary answer of the probes, the same fault as a wrong magic, so a caller
// may pass on the result of a failed open unchecked.
TEST(ProbeHeader, NoFileFails) {
  SongFileHeader header;
  EXPECT_EQ(probe_header(nullptr, header), SongFileFault::not_a_song_file);
  std::array<std::uint8_t, 88> buffer{};
  EXPECT_EQ(probe_header_88(nullptr, buffer), SongFileFault::not_a_song_file);
}

TEST(ReadSongDirectory, NeedsTheWholeTable) {
  // The stream table ends at byte 3718, where the stream data starts; one byte less is a fault
  // although the header still passes.
  for (const std::size_t size : {3717u, 3718u}) {
    SCOPED_TRACE(size);
    auto file = SongBuilder().cut(size).open();
    SongFileHeader header;
    // The header probe comes first and leaves the file at byte 16, just behind the header, before
    // the directory is read.
    ASSERT_EQ(probe_header(file.get(), header), SongFileFault::none);
    SongDirectory directory;
    EXPECT_EQ(read_song_directory(*file, directory),
              size == 3718u ? SongFileFault::none : SongFileFault::directory_cut_short);
    if (size == 3718u) {
      EXPECT_EQ(file->tell(), 3718);
    }
  }
}

TEST(ReadSongDirectory, FillsRecordsPatternEntriesAndTable) {
  // A pattern entry is two bytes, so 2 * 99 + 1 is the second byte of the last one. Entry 99 then
  // differs from the blank 19, 1 in that byte alone, which shows a reader that is off by one.
  auto file = SongBuilder()
                  .name(4, "Ballad")
                  .byte(PATTERN_ENTRIES_POSITION + 2 * 99 + 1, 0x42)
                  .entry(0, 0x0100)
                  .entry(270, 0xBEEF)
                  .open();
  SongFileHeader header;
  ASSERT_EQ(probe_header(file.get(), header), SongFileFault::none);
  SongDirectory directory;
  ASSERT_EQ(read_song_directory(*file, directory), SongFileFault::none);
  const auto name = directory.songs[4].name_field();
  // Seven bytes are compared to include the zero behind the name; the explicit length keeps
  // std::string from stopping at it.
  EXPECT_EQ(std::string(name.begin(), name.begin() + 7), std::string("Ballad\0", 7));
  EXPECT_EQ(directory.patterns[0].bytes, (std::array<std::uint8_t, 2>{19, 1}));
  EXPECT_EQ(directory.patterns[99].bytes, (std::array<std::uint8_t, 2>{19, 0x42}));
  EXPECT_EQ(directory.table.entry(0), 0x0100);
  // Entry 1 is not set above, so this is the builder's own value.
  EXPECT_EQ(directory.table.entry(1), 0x123C);
  EXPECT_EQ(directory.table.entry(270), 0xBEEF);
}

TEST(StreamTable, EmptySlotsSongsAndPositions) {
  // The fill has to come before the single entries, which overwrite parts of it. Slot 3 then lies
  // between two equal entries and is empty, while slot 1 falls from 0x0102 to 0 and still counts
  // as used.
  auto file = SongBuilder()
                  .entries(0, 270, 0x0200)
                  .entry(0, 0x0100)
                  .entry(1, 0x0102)
                  .entry(2, 0x0000)
                  .entry(17, 0x0100)
                  .open();
  SongFileHeader header;
  SongDirectory directory;
  ASSERT_EQ(probe_header(file.get(), header), SongFileFault::none);
  ASSERT_EQ(read_song_directory(*file, directory), SongFileFault::none);
  const StreamOffsetTable& table = directory.table;

  EXPECT_FALSE(stream_is_empty(table, 0));
  EXPECT_FALSE(stream_is_empty(table, 1));
  EXPECT_TRUE(stream_is_empty(table, 3));
  EXPECT_EQ(stream_position(table, 0, 3718), 3718);
  // Entries count units of 16 bytes from entry 0: 3718 + 16 * (0x0102 - 0x0100) = 3750.
  EXPECT_EQ(stream_position(table, 1, 3718), 3750);
  // An entry below entry 0 places its stream before the data start, here
  // before the start of the file.
  EXPECT_EQ(stream_position(table, 2, 3718), 3718 - 16 * 0x0100);
  EXPECT_EQ(stream_position(table, 5, 3718), 3718 + 16 * 0x0100);

  // Song 0 is empty by entries 0 and 17 alone, whatever its tracks hold.
  EXPECT_TRUE(song_is_empty(table, 0));
  // Each song spans 17 entries: song 1 goes from entry 17, 0x0100, to entry 34, 0x0200.
  EXPECT_FALSE(song_is_empty(table, 1));
  EXPECT_TRUE(song_is_empty(table, 2));
}

TEST(StreamTable, LastPatternIsComparedWithTheEndMark) {
  // The 270 slots need 271 entries, because a slot is measured against the next one. Only the last
  // step rises here, so slot 269 alone is used.
  auto file = SongBuilder().entries(0, 269, 0x0100).entry(270, 0x0101).open();
  SongFileHeader header;
  SongDirectory directory;
  ASSERT_EQ(probe_header(file.get(), header), SongFileFault::none);
  ASSERT_EQ(read_song_directory(*file, directory), SongFileFault::none);
  EXPECT_FALSE(stream_is_empty(directory.table, 269));
  EXPECT_TRUE(stream_is_empty(directory.table, 268));
  // Song 9 is compared with the first pattern entry.
  EXPECT_TRUE(song_is_empty(directory.table, 9));
}

}  // namespace
}  // namespace sngdump
