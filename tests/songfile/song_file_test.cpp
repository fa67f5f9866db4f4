// The song file gives stdio's results for reads, seeks and positions, whether
// it is read from a descriptor or from memory.
#include <sngdump/songfile/song_file.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "run_program.h"
#include "song_builder.h"

namespace sngdump {
namespace {

using support::Bytes;
using support::TempDir;

// Eighteen bytes: "KORG" and the digits 1..9, 0..4.
const Bytes kEighteen = [] {
  const std::string text = "KORG12345678901234";
  return Bytes(text.begin(), text.end());
}();

enum class Backing { memory, descriptor };

class SongFileTest : public ::testing::TestWithParam<Backing> {
 protected:
  std::unique_ptr<SongFile> open(const Bytes& bytes) {
    if (GetParam() == Backing::memory) return SongFile::from_bytes(bytes);
    const std::string path = dir_.path("file.bin");
    EXPECT_TRUE(support::write_file(path, bytes));
    int error = 0;
    auto file = SongFile::open(path.c_str(), error);
    EXPECT_NE(file, nullptr) << error;
    return file;
  }

  TempDir dir_;
};

TEST_P(SongFileTest, ReadsSeeksAndTellsAsStdioDoes) {
  auto file = open(kEighteen);
  char buffer[16] = {};

  EXPECT_TRUE(file->seek(0));
  EXPECT_EQ(file->read(buffer, 1, 16), 16u);
  EXPECT_EQ(std::string(buffer, 4), "KORG");
  EXPECT_EQ(file->tell(), 16);

  // A negative position fails and leaves the position.
  EXPECT_FALSE(file->seek(-5));
  EXPECT_EQ(file->tell(), 16);

  // Past the end: the seek succeeds, the read comes up empty, the position stays.
  EXPECT_TRUE(file->seek(100000));
  EXPECT_EQ(file->tell(), 100000);
  EXPECT_EQ(file->read(buffer, 4, 1), 0u);
  EXPECT_EQ(file->tell(), 100000);
  EXPECT_EQ(file->read_char(), SongFile::END_OF_FILE);

  // Whole items only are counted.
  EXPECT_TRUE(file->seek(3));
  EXPECT_EQ(file->read(buffer, 4, 2), 2u);
  EXPECT_EQ(file->tell(), 11);

  // A short read uses up the bytes that were there.
  EXPECT_TRUE(file->seek(15));
  EXPECT_EQ(file->read(buffer, 4, 1), 0u);
  EXPECT_EQ(std::string(buffer, 3), "234");
  EXPECT_EQ(file->tell(), 18);

  EXPECT_TRUE(file->seek(17));
  EXPECT_EQ(file->read_char(), '4');
  EXPECT_EQ(file->read_char(), SongFile::END_OF_FILE);
  EXPECT_EQ(file->tell(), 18);
}

TEST_P(SongFileTest, ReadsAtAnyPlaceOfALargeFile) {
  // Larger than the read-ahead window, so reads cross its edges.
  Bytes bytes(300000);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  auto file = open(bytes);
  ASSERT_EQ(file->size(), 300000);
  for (const std::size_t at : {0u, 65530u, 65536u, 131071u, 200000u, 299990u}) {
    SCOPED_TRACE(at);
    Bytes got(20);
    const std::size_t n = file->read_at(static_cast<std::int64_t>(at), got);
    const std::size_t expected = std::min<std::size_t>(20, bytes.size() - at);
    ASSERT_EQ(n, expected);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(n),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at)));
  }
  Bytes whole(bytes.size());
  EXPECT_EQ(file->read_at(0, whole), bytes.size());
  EXPECT_EQ(whole, bytes);
}

INSTANTIATE_TEST_SUITE_P(Backings, SongFileTest,
                         ::testing::Values(Backing::memory, Backing::descriptor),
                         [](const ::testing::TestParamInfo<Backing>& param_info) {
                           return param_info.param == Backing::memory ? "Memory" : "Descriptor";
                         });

TEST(SongFileOpen, ReportsTheErrorOfAFailedOpen) {
  TempDir dir;
  int error = 0;
  EXPECT_EQ(SongFile::open(dir.path("missing.sng").c_str(), error), nullptr);
  EXPECT_EQ(error, ENOENT);
}

TEST(SongFileOpen, ADirectoryOpensAndEveryReadFails) {
  TempDir dir;
  int error = 0;
  auto file = SongFile::open(dir.path("").c_str(), error);
  ASSERT_NE(file, nullptr);
  char buffer[4];
  EXPECT_EQ(file->read(buffer, 1, 4), 0u);
  EXPECT_TRUE(file->seek(40));
  EXPECT_EQ(file->tell(), 40);
  EXPECT_EQ(file->read_char(), SongFile::END_OF_FILE);
}

TEST(SongFileOpen, ACharacterDeviceIsReadThroughStdio) {
  int error = 0;
  auto file = SongFile::open("/dev/null", error);
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(file->has_random_access());
  char buffer[4];
  EXPECT_EQ(file->read(buffer, 1, 4), 0u);
  EXPECT_EQ(file->read_char(), SongFile::END_OF_FILE);
}

}  // namespace
}  // namespace sngdump
