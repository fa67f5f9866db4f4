// The song file gives stdio's results for reads, seeks and positions on a
// regular file, whether it is read from a descriptor, from memory or from a
// pipe that cannot seek.
#include <sngdump/songfile/song_file.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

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

// A pipe that a thread fills with the given bytes and then closes; the
// song file opens its read end by name, as a user's /dev/stdin would be.
class FilledPipe {
 public:
  explicit FilledPipe(const Bytes& bytes) {
    // A reader that goes before the end shows up as a failed write.
    std::signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(::pipe(ends_), 0);
    writer_ = std::thread([this, bytes] {
      std::size_t done = 0;
      while (done < bytes.size()) {
        const ssize_t n = ::write(ends_[1], bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      ::close(ends_[1]);
    });
  }
  ~FilledPipe() {
    ::close(ends_[0]);
    writer_.join();
  }
  FilledPipe(const FilledPipe&) = delete;
  FilledPipe& operator=(const FilledPipe&) = delete;

  // Opens the read end as a song file; the pipe's own copy is closed, so
  // that the writer stops when the song file goes.
  std::unique_ptr<SongFile> open() {
    OpenedSongFile opened = SongFile::open(("/dev/fd/" + std::to_string(ends_[0])).c_str());
    EXPECT_EQ(opened.fault, FileFault::none) << opened.error;
    std::unique_ptr<SongFile> file = std::move(opened.file);
    ::close(ends_[0]);
    ends_[0] = -1;
    return file;
  }

 private:
  int ends_[2] = {-1, -1};
  std::thread writer_;
};

enum class Backing { memory, descriptor, pipe };

class SongFileTest : public ::testing::TestWithParam<Backing> {
 protected:
  std::unique_ptr<SongFile> open(const Bytes& bytes) {
    if (GetParam() == Backing::memory) return SongFile::from_bytes(bytes);
    if (GetParam() == Backing::pipe) {
      pipe_ = std::make_unique<FilledPipe>(bytes);
      return pipe_->open();
    }
    const std::string path = dir_.path("file.bin");
    EXPECT_TRUE(support::write_file(path, bytes));
    OpenedSongFile opened = SongFile::open(path.c_str());
    EXPECT_EQ(opened.fault, FileFault::none) << opened.error;
    return std::move(opened.file);
  }

  TempDir dir_;
  std::unique_ptr<FilledPipe> pipe_;
};

// Bytes that differ from place to place.
Bytes varied(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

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
  EXPECT_EQ(file->read_char(), std::nullopt);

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
  EXPECT_EQ(file->read_char(), std::nullopt);
  EXPECT_EQ(file->tell(), 18);
}

TEST_P(SongFileTest, ReadsAtAnyPlaceOfALargeFile) {
  // Larger than the read-ahead window, so reads cross its edges.
  const Bytes bytes = varied(300000);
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
                         ::testing::Values(Backing::memory, Backing::descriptor, Backing::pipe),
                         [](const ::testing::TestParamInfo<Backing>& param_info) {
                           switch (param_info.param) {
                             case Backing::memory:
                               return "Memory";
                             case Backing::descriptor:
                               return "Descriptor";
                             case Backing::pipe:
                               break;
                           }
                           return "Pipe";
                         });

TEST(SongFilePipe, IsReadOnlyAsFarAsAsked) {
  // An input that never ends gives what was asked of it.
  auto file = SongFile::open("/dev/zero").file;
  ASSERT_NE(file, nullptr);
  char buffer[16] = {1};
  EXPECT_EQ(file->read(buffer, 1, 16), 16u);
  EXPECT_EQ(std::count(buffer, buffer + 16, 0), 16);
  EXPECT_TRUE(file->seek(1000));
  EXPECT_EQ(file->read_char(), 0);
  EXPECT_EQ(file->tell(), 1001);
  EXPECT_FALSE(file->has_random_access());
}

TEST(SongFilePipe, KnowsItsSizeOnceReadToTheEnd) {
  FilledPipe pipe(kEighteen);
  auto file = pipe.open();
  char buffer[4];
  EXPECT_EQ(file->read(buffer, 1, 4), 4u);
  EXPECT_FALSE(file->has_random_access());
  EXPECT_EQ(file->size(), 18);
  EXPECT_TRUE(file->has_random_access());
  EXPECT_EQ(file->tell(), 4);
  EXPECT_EQ(file->error(), 0);
}

TEST(SongFilePipe, KeepsWhatPassesTheMemoryLimitInATemporaryFile) {
  const Bytes bytes = varied(SongFile::SPOOL_MEMORY_LIMIT + 300000);
  FilledPipe pipe(bytes);
  auto file = pipe.open();
  const auto limit = static_cast<std::int64_t>(SongFile::SPOOL_MEMORY_LIMIT);
  // Forward across the limit, then back to the start and to either side of it.
  for (const std::int64_t at : {limit + 1000, std::int64_t{0}, limit - 10, limit + 299990}) {
    SCOPED_TRACE(at);
    Bytes got(20);
    const std::size_t n = file->read_at(at, got);
    ASSERT_EQ(n, std::min<std::size_t>(20, bytes.size() - static_cast<std::size_t>(at)));
    EXPECT_TRUE(
        std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(n), bytes.begin() + at));
  }
  Bytes whole(bytes.size() + 1);
  EXPECT_EQ(file->read_at(0, whole), bytes.size());
  whole.pop_back();
  EXPECT_EQ(whole, bytes);
  EXPECT_EQ(file->error(), 0);
}

TEST(SongFilePipe, SaysWhenWhatPassesTheLimitCannotBeKept) {
  TempDir dir;
  const char* const saved = std::getenv("TMPDIR");
  const std::string saved_value = saved != nullptr ? saved : "";
  ::setenv("TMPDIR", dir.path("missing").c_str(), 1);
  const Bytes bytes = varied(SongFile::SPOOL_MEMORY_LIMIT + 300000);
  {
    FilledPipe pipe(bytes);
    auto file = pipe.open();
    // What was kept in memory reads; past it reads come up short.
    Bytes got(SongFile::SPOOL_MEMORY_LIMIT + 100);
    const std::size_t n = file->read_at(0, got);
    EXPECT_LE(n, SongFile::SPOOL_MEMORY_LIMIT);
    EXPECT_GT(n, SongFile::SPOOL_MEMORY_LIMIT - 65536);
    EXPECT_TRUE(
        std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(n), bytes.begin()));
    EXPECT_EQ(file->error(), ENOENT);
    EXPECT_EQ(file->size(), static_cast<std::int64_t>(n));
  }
  if (saved != nullptr) {
    ::setenv("TMPDIR", saved_value.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

TEST(SongFileOpen, ReportsTheErrorOfAFailedOpen) {
  TempDir dir;
  const OpenedSongFile opened = SongFile::open(dir.path("missing.sng").c_str());
  EXPECT_EQ(opened.fault, FileFault::cannot_open);
  EXPECT_EQ(opened.error, ENOENT);
  EXPECT_EQ(opened.file, nullptr);
  // A descriptor that is not open.
  const OpenedSongFile closed = SongFile::from_descriptor(-1);
  EXPECT_EQ(closed.fault, FileFault::cannot_open);
  EXPECT_EQ(closed.error, EBADF);
}

TEST(SongFileOpen, ADirectoryOpensAndEveryReadFails) {
  TempDir dir;
  auto file = SongFile::open(dir.path("").c_str()).file;
  ASSERT_NE(file, nullptr);
  char buffer[4];
  EXPECT_EQ(file->read(buffer, 1, 4), 0u);
  EXPECT_TRUE(file->seek(40));
  EXPECT_EQ(file->tell(), 40);
  EXPECT_EQ(file->read_char(), std::nullopt);
}

TEST(SongFileOpen, ACharacterDeviceIsReadAsItComes) {
  auto file = SongFile::open("/dev/null").file;
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(file->has_random_access());
  char buffer[4];
  EXPECT_EQ(file->read(buffer, 1, 4), 0u);
  EXPECT_EQ(file->read_char(), std::nullopt);
  EXPECT_TRUE(file->has_random_access());
  EXPECT_EQ(file->size(), 0);
}

}  // namespace
}  // namespace sngdump
