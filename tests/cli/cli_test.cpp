// The parts of the cli that the programs' runs show only in passing: how a
// number is read, and what a signal leaves behind of a file not yet in place.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "cli/inputs.h"
#include "cli/options.h"
#include "cli/program.h"
#include "program_test.h"
#include "run_program.h"
#include <sngdump/io/replacing_file.h>

namespace sngdump {
namespace {

// Each text is read against the range 0..9, so "9" and "10" stand on the two sides of its upper
// end. A leading zero is taken, while blanks, signs, other notations and digits of another script
// are refused. The last text has more digits than a 64-bit integer holds.
TEST(ReadNumber, TakesDigitsAloneWithinTheRange) {
  struct Case {
    const char* text;
    bool read;
    int value;
  };
  const std::vector<Case> cases = {
      {"0", true, 0},   {"9", true, 9},
      {"09", true, 9},  {"10", false, 0},
      {"", false, 0},   {" 2", false, 0},
      {"2 ", false, 0}, {"+5", false, 0},
      {"-1", false, 0}, {"0x1", false, 0},
      {"1x", false, 0}, {"1e0", false, 0},
      {"٣", false, 0},  {"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // -1 lies outside 0..9, so the second check shows that a refused text leaves value as it was.
    int value = -1;
    EXPECT_EQ(cli::read_number(c.text, 0, 9, value), c.read);
    EXPECT_EQ(value, c.read ? c.value : -1);
  }
  // Digits alone cannot fall below the 0 that the table starts from, so the lower end is tried
  // with a range that starts at 1.
  int channel = 0;
  EXPECT_FALSE(cli::read_number("0", 1, 16, channel));
}

TEST(ReadNumberList, AddsEachNumberOnceInTheOrderFirstGiven) {
  struct Case {
    const char* text;
    bool read;
    std::vector<int> values;  // after 3 was there already
  };
  const std::vector<Case> cases = {
      {"0,2,5", true, {3, 0, 2, 5}}, {"5,3,5,1", true, {3, 5, 1}}, {"7", true, {3, 7}},
      {"1,,2", false, {3}},          {",1", false, {3}},           {"1,", false, {3}},
      {"1,10", false, {3}},          {"1, 2", false, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // From {3}, "5,3,5,1" adds 5, passes over 3 and the second 5, then adds 1. A refused list adds
    // nothing: "1,10" leaves {3}, though its 1 is in range.
    std::vector<int> values = {3};
    EXPECT_EQ(cli::read_number_list(c.text, 0, 9, values), c.read);
    EXPECT_EQ(values, c.values);
  }
}

TEST(ReadInputBytes, ReadsAWholeFileAndRefusesADirectory) {
  support::TempDir dir;
  // More than one read's worth, and not a multiple of it.
  std::string contents;
  // Rising numbers make the text differ from place to place, so a block lost, repeated or swapped
  // between reads shows in the comparison.
  for (int i = 0; contents.size() < 200'000; ++i) contents += std::to_string(i) + ",";
  const std::string path = dir.path("long.mid");
  std::ofstream(path, std::ios::binary) << contents;
  cli::Program program("test");
  std::vector<std::uint8_t> bytes;
  cli::FileIdentity identity;
  ASSERT_TRUE(cli::read_input_bytes(program, path, bytes, identity));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), contents);
  EXPECT_TRUE(identity.same_as(cli::identity_of_path(path)));
  EXPECT_FALSE(cli::read_input_bytes(program, dir.path(""), bytes, identity));
}

TEST(CleanupSignals, RemoveTheFileNotInPlaceAndEndTheProgramAsTheSignalWould) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
    SCOPED_TRACE(signal_number);
    support::TempDir dir;
    // The signal ends the process that raises it, so each one is raised in a child of its own.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // SIGXFSZ would leave a core file otherwise.
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      cli::remove_unfinished_files_on_signals();
      int error = 0;
      // Named storage gives the unfinished file an entry in the directory. The next line makes
      // sure of it, since an empty directory at the end proves nothing if no file was there.
      const auto file =
          ReplacingFile::create(dir.path("out.mid"), error, ReplacingFile::Storage::named);
      if (file == nullptr || support::files_in(dir.path("")).size() != 1) ::_exit(2);
      ::raise(signal_number);
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Status 2 means that the file was not made as expected, 3 that the child outlived the signal.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_TRUE(support::files_in(dir.path("")).empty());
  }
}

}  // namespace
}  // namespace sngdump
