// The program as a user runs it: arguments, messages and exit statuses.
#include <gtest/gtest.h>

#include <string>

#include "program_test.h"
#include "run_program.h"
#include "song_builder.h"

namespace sngdump {
namespace {

using support::ProgramResult;
using support::run_program;
using support::SongBuilder;
using support::TempDir;

const std::string kProgram = SNGDUMP_PROGRAM;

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

}  // namespace
}  // namespace sngdump
