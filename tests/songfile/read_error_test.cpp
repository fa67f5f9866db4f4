// A read that fails (a failing disk, a memory card) is an error wherever it
// meets a reader of the song file, never an end of the file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "song_builder.h"
#include <sngdump/songfile/song_directory.h>
#include <sngdump/songfile/song_file.h>
#include <sngdump/songfile/song_image.h>

namespace sngdump {
namespace {

using support::Bytes;
using support::open_failing_at;

TEST(SongFileReadError, AReadThatNeedsABadByteFailsAndEveryReadAfterIt) {
  const Bytes bytes = support::demo_song_file();
  const auto file = open_failing_at(bytes, 100);
  std::uint8_t four[4] = {};
  // Read ahead past the bad byte costs nothing while it is not needed.
  ASSERT_EQ(file->read(four, 1, 4), 4u);
  EXPECT_EQ(std::string(four, four + 4), "KORG");
  EXPECT_EQ(file->error(), 0);
  EXPECT_FALSE(file->read_failed());
  std::uint8_t twenty[20] = {};
  EXPECT_EQ(file->read_at(90, twenty), 0u);
  EXPECT_EQ(file->error(), EIO);
  EXPECT_TRUE(file->read_failed());
  // Bytes that read well before are not served after the failure either.
  EXPECT_EQ(file->read_at(0, four), 0u);
  EXPECT_FALSE(file->read_char().has_value());
}

// Where the disk fails: in the header, in the directory, in a stream's
// bytes, or past the end of the file, where no read goes.
struct FailingPlace {
  const char* where;
  std::int64_t fail_at;
  SongFileFault header;
  SongFileFault directory;
  SongFileFault image;
};

TEST(SongFileReadError, EveryReaderSaysCannotReadWhereTheDiskFails) {
  const Bytes bytes = support::demo_song_file();
  constexpr SongFileFault none = SongFileFault::none;
  constexpr SongFileFault cannot_read = SongFileFault::cannot_read;
  const FailingPlace places[] = {
      {"in the magic", 2, cannot_read, cannot_read, cannot_read},
      {"in the header after the magic", 12, cannot_read, cannot_read, cannot_read},
      {"in a song record", 2000, none, cannot_read, cannot_read},
      {"in the stream table", static_cast<std::int64_t>(DATA_START) - 1, none, cannot_read,
       cannot_read},
      {"in the first stream", static_cast<std::int64_t>(DATA_START) + 20, none, none, cannot_read},
      {"in the last byte", static_cast<std::int64_t>(bytes.size()) - 1, none, none, cannot_read},
      {"past the end of the file", static_cast<std::int64_t>(bytes.size()), none, none, none},
  };
  for (const FailingPlace& place : places) {
    SCOPED_TRACE(place.where);
    SongFileHeader header;
    EXPECT_EQ(probe_header(open_failing_at(bytes, place.fail_at).get(), header), place.header);

    const auto file = open_failing_at(bytes, place.fail_at);
    SongDirectory directory;
    const SongFileFault probed = probe_header(file.get(), header);
    EXPECT_EQ(probed == none ? read_song_directory(*file, directory) : probed, place.directory);

    const auto imaged = open_failing_at(bytes, place.fail_at);
    SongImage image;
    EXPECT_EQ(SongImage::read(*imaged, image), place.image);
    EXPECT_EQ(imaged->error(), place.image == none ? 0 : EIO);
  }
}

}  // namespace
}  // namespace sngdump
