// The program as a user runs it: arguments, messages and exit statuses.
#include <gtest/gtest.h>

#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/song_directory.h>
#include <sngdump/songfile/song_file.h>

#include <string>

#include "program_test.h"
#include "programs.h"
#include "run_program.h"
#include "song_builder.h"

namespace sngdump {
namespace {

using support::Bytes;
using support::ProgramResult;
using support::run_program;
using support::SongBuilder;
using support::TempDir;

const std::string kProgram = support::program_path("sngdump");

class CommandTest : public support::ProgramTest {};

TEST_F(CommandTest, ListsASongFileAndSucceeds) {
  const std::string path = file("blank.sng", SongBuilder());
  const ProgramResult result = run_program(kProgram, {path});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out.rfind("\nKORG SNG file " + path + "\n\nsng 0:  123C", 0), 0u);
  EXPECT_EQ(result.err, "");
  // A second argument is ignored.
  const ProgramResult twice = run_program(kProgram, {path, "ignored"});
  EXPECT_EQ(twice.status, 0);
  EXPECT_EQ(twice.out, result.out);
}

TEST_F(CommandTest, FailuresAndTheirStatuses) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  const std::string missing = dir_.path("missing.sng");
  const std::string short_file = file("short.sng", SongBuilder().cut(15));
  const std::string cut = file("cut.sng", SongBuilder().cut(3717));
  const std::vector<Case> cases = {
      {"no argument", {}, 2, "", ""},
      {"missing file", {missing}, 1, "", missing + ": No such file or directory\n"},
      {"a dash, which names a file", {"-"}, 1, "", "-: No such file or directory\n"},
      {"15 bytes", {short_file}, 1, "", short_file + " is not a KORG song file\n"},
      {"directory cut short", {cut}, 1, "\nKORG SNG file " + cut + "\n\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramResult result = run_program(kProgram, c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
}

TEST_F(CommandTest, AFailedWriteIsReported) {
  const std::string path = file("blank.sng", SongBuilder());
  const ProgramResult result = run_program(kProgram, {path}, "/dev/full");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "sngdump: write error: No space left on device\n");
}

// The listing of the bytes of path given on standard input, from a pipe when
// piped, else from the file itself.
ProgramResult list_standard_input(const std::string& path, bool piped,
                                  const std::string& environment = "") {
  const std::string command = piped ? "cat \"$1\" | " + environment + " exec \"$0\" /dev/stdin"
                                    : "exec \"$0\" /dev/stdin < \"$1\"";
  return run_program("/bin/sh", {"-c", command, kProgram, path});
}

// A file of size bytes: a song track, then two patterns that run on through
// end-of-track events (which stop no listing) to the end of the file, so that
// the listing reads every byte, the second pattern again after the first.
// The patterns fill whole 16-byte units, so no padding stops them.
Bytes runs_to_the_end(std::size_t size) {
  using namespace support::build;
  using support::EventBytes;
  using support::events;
  SongBuilder song;
  song.streams(
      {{song_track_slot(0, 0), stream({bar(1, METER_4_4), note(0, 60, 100, BEAT)})},
       {FIRST_PATTERN_SLOT,
        events({bar(1, METER_3_4), note(0, 36, 90, 12), note(0, 38, 90, 12), note(0, 42, 90, 12)})},
       {FIRST_PATTERN_SLOT + 1, events({end_track(7), end_track(6), end_track(5), end_track(4)})}});
  Bytes bytes = song.bytes();
  const EventBytes end = end_track(-2);
  while (bytes.size() < size) bytes.insert(bytes.end(), end.begin(), end.end());
  return bytes;
}

TEST_F(CommandTest, AnInputThatCannotSeekListsAsTheFileOfItsBytes) {
  SongBuilder demo;
  demo.cut(0).append(support::demo_song_file());
  SongBuilder large;
  large.cut(0).append(runs_to_the_end(SongFile::SPOOL_MEMORY_LIMIT + (1u << 20)));
  for (const auto& [name, builder] : {std::pair{"demo.sng", demo}, {"large.sng", large}}) {
    SCOPED_TRACE(name);
    const std::string path = file(name, builder);
    const ProgramResult from_file = list_standard_input(path, false);
    const ProgramResult from_pipe = list_standard_input(path, true);
    ASSERT_EQ(from_file.status, 0);
    EXPECT_EQ(from_pipe.status, 0);
    EXPECT_EQ(from_pipe.err, "");
    EXPECT_EQ(from_pipe.out.size(), from_file.out.size());
    EXPECT_TRUE(from_pipe.out == from_file.out);
    // The file listed by its own name gives the same lines after the heading.
    const ProgramResult by_name = run_program(kProgram, {path});
    EXPECT_TRUE(by_name.out.substr(by_name.out.find("\n\nsng 0:")) ==
                from_pipe.out.substr(from_pipe.out.find("\n\nsng 0:")));
  }
}

TEST_F(CommandTest, AnInputThatCannotBeKeptIsReported) {
  SongBuilder large;
  large.cut(0).append(runs_to_the_end(SongFile::SPOOL_MEMORY_LIMIT + (1u << 20)));
  const std::string path = file("large.sng", large);
  const ProgramResult whole = list_standard_input(path, false);
  const ProgramResult cut = list_standard_input(path, true, "TMPDIR=" + dir_.path("missing"));
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.err, "/dev/stdin: cannot read it whole: No such file or directory\n");
  // What was listed is the listing up to where the kept bytes ended.
  EXPECT_LT(cut.out.size(), whole.out.size());
  EXPECT_TRUE(whole.out.starts_with(cut.out.substr(0, cut.out.size() / 2)));
}

}  // namespace
}  // namespace sngdump
