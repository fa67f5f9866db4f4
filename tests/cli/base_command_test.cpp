// The base of midi2sng and sngcp is read by its table: a file that cannot
// begin a song file is refused at its first bytes, and the bytes after its
// last stream, kept byte for byte after the new last stream, are copied from
// the base as the file is written, not held.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "midi_builder.h"
#include "program_test.h"
#include "programs.h"
#include "run_program.h"
#include "song_builder.h"
#include <sngdump/songfile/song_writer.h>

namespace sngdump {
namespace {

using support::Bytes;
using support::ProgramResult;
using support::read_text;
using support::run_program;
using support::RunOptions;

class BaseTest : public support::ProgramTest {
 protected:
  void SetUp() override {
    midi_ = dir_.path("tune.mid");
    support::MidiTrackBuilder track;
    track.tempo(0, 500000).note(0, 90, 0, 60, 100);
    ASSERT_TRUE(support::write_file(midi_, support::MidiFileBuilder(1, 96).track(track).bytes()));
    source_ = dir_.path("jam.sng");
    ASSERT_TRUE(support::write_file(source_, support::jam_song_file()));
  }

  // The runs that write target from base: midi2sng of a MIDI file and sngcp
  // of a song, each into an empty song of the base.
  std::vector<std::pair<std::string, std::vector<std::string>>> runs(const std::string& base,
                                                                     const std::string& target) {
    return {{"midi2sng", {"-b", base, "-o", target, midi_}},
            {"sngcp", {"-b", base, "-o", target, source_ + ":0"}}};
  }

  std::string midi_, source_;
};

TEST_F(BaseTest, EndlessBytesThatCannotBeginASongFileAreRefusedAtTheirFirst) {
  if (support::SANITIZED) {
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
  }
  for (const auto& [program, args] : runs("/dev/zero", dir_.path("out.sng"))) {
    SCOPED_TRACE(program);
    // Read on, /dev/zero would fill the 64 MiB and end in "out of memory".
    RunOptions options;
    options.address_space_limit = 64L << 20;
    const ProgramResult result = run_program(support::program_path(program), args, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, program + ": /dev/zero is not a KORG song file\n");
  }
}

TEST_F(BaseTest, TheBytesAfterTheLastStreamAreKeptByteForByte) {
  // The demo file, then 24 MiB of which only the last bytes are not zeros.
  Bytes base = support::demo_song_file();
  const std::size_t streams_end = base.size();
  base.resize(streams_end + (24u << 20));
  const char last[] = "the end of the base";
  std::copy(std::begin(last), std::end(last), base.end() - sizeof last);
  const std::string base_path = dir_.path("base.sng");
  ASSERT_TRUE(support::write_file(base_path, base));
  const std::string target = dir_.path("out.sng");
  for (const auto& [program, args] : runs(base_path, target)) {
    SCOPED_TRACE(program);
    std::filesystem::remove(target);
    const ProgramResult result = run_program(support::program_path(program), args);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string written = read_text(target);
    // The new streams of the song written, then the base's bytes after its
    // last stream as they were.
    const Bytes front = read_song_base(*SongFile::from_bytes(base)).bytes;
    ASSERT_EQ(front.size(), streams_end);
    ASSERT_GT(written.size(), base.size() - streams_end);
    EXPECT_TRUE(written.substr(written.size() - (base.size() - streams_end)) ==
                std::string(base.begin() + static_cast<std::ptrdiff_t>(streams_end), base.end()));
    // And the front part: the base's, but for the song written.
    const ProgramResult listed = run_program(support::program_path("sngdump"), {target});
    EXPECT_EQ(listed.status, 0);
  }
}

}  // namespace
}  // namespace sngdump
