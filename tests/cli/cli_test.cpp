// The parts of the cli that the programs' runs show only in passing: how a
// number is read, how the help text is put together, and what a signal
// leaves behind of a file not yet in place.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/inputs.h"
#include "cli/options.h"
#include "cli/program.h"
#include "program_test.h"
#include "programs.h"
#include "run_program.h"
#include <sngdump/io/replacing_file.h>

namespace sngdump {
namespace {

// The range is closed at both ends: 0 and 9 are read under the limits 0 and 9, while 10 is refused
// rather than cut down to 9.
TEST(ReadNumber, TakesDigitsAloneWithinTheRange) {
  struct Case {
    const char* text;
    bool read;
    // Counts only when read is true; the refused cases carry 0 here and are compared with
    // std::nullopt.
    int value;
  };
  // "09" gives 9, so a leading zero does not turn the number octal. The twenty nines exceed what
  // 64 bits hold and must come back as no number, not as a wrapped one. The Arabic digit three
  // shows that only ASCII digits count.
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
    EXPECT_EQ(cli::read_number(c.text, 0, 9), c.read ? std::optional(c.value) : std::nullopt);
  }
  // Well formed, but below a lower limit of 1.
  EXPECT_EQ(cli::read_number("0", 1, 16), std::nullopt);
}

TEST(ReadNumberList, EachNumberOnceInTheOrderFirstGiven) {
  struct Case {
    const char* text;
    std::optional<std::vector<int>> numbers;
  };
  // In "5,3,5,1" the second 5 is dropped and the first keeps its place, giving 5, 3, 1. One bad
  // item refuses the whole list: an empty one, one with a blank, or 10, which is above the limit
  // of 9.
  const std::vector<Case> cases = {
      {"0,2,5", {{0, 2, 5}}}, {"5,3,5,1", {{5, 3, 1}}}, {"7", {{7}}},
      {"1,,2", std::nullopt}, {",1", std::nullopt},     {"1,", std::nullopt},
      {"1,10", std::nullopt}, {"1, 2", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(cli::read_number_list(c.text, 0, 9), c.numbers);
  }
}

TEST(HelpText, TheStandardOptionsFollowTheProgramsOwnInTheirColumn) {
  struct Case {
    const char* what;
    cli::HelpText help;
    std::string shown;
  };
  // The column is that of the last option's description, but at least 17: "      --version" is 15
  // characters long and two blanks follow it. In the first case -b has its description at 13, so
  // 17 is used; in the second --cut has its own at 20, and both standard lines move out to 20.
  const std::vector<Case> cases = {
      {"the column of the last option line, notes after an empty line",
       {"Usage: x\n\n  -a, --all    every one\n  -b, --be   b\n"
        "             more of -b\n",
        "Exit status: 0.\n"},
       "Usage: x\n\n  -a, --all    every one\n  -b, --be   b\n             more of -b\n"
       "      --help     display this help and exit\n"
       "      --version  output version information and exit\n"
       "\nExit status: 0.\n"},
      {"a long-only option; no notes",
       {"  -f, --force   f\n      --cut         keep\n", ""},
       "  -f, --force   f\n      --cut         keep\n"
       "      --help        display this help and exit\n"
       "      --version     output version information and exit\n"},
      {"no options of its own: two blanks after --version",
       {"Usage: y\n", ""},
       "Usage: y\n"
       "      --help     display this help and exit\n"
       "      --version  output version information and exit\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cli::help_with_standard_options(c.help), c.shown);
  }
}

TEST(HelpText, EveryProgramWithOptionsShowsTheStandardOnesInItsColumn) {
  for (const support::BuiltProgram& program : support::built_programs()) {
    // sngdump takes no options: "--help" is a file name to it.
    if (program.name == "sngdump") continue;
    SCOPED_TRACE(program.name);
    const support::ProgramResult result =
        support::run_program(std::string(program.path), {"--help"});
    EXPECT_EQ(result.status, 0);
    std::vector<std::string> lines;
    std::istringstream in(result.out);
    // getline drops the line ends, so the empty line before the notes arrives as an empty string,
    // which the last check relies on.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const auto help = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.starts_with("      --help ");
    });
    ASSERT_TRUE(help != lines.begin() && help + 1 != lines.end());
    const std::size_t column = help->find("display this help and exit");
    // The program's last option line, above any lines that go on with its
    // description.
    const auto own =
        std::find_if(std::make_reverse_iterator(help), lines.rend(), [](const std::string& line) {
          return line.starts_with("  -") || line.starts_with("      --");
        });
    ASSERT_TRUE(own != lines.rend());
    EXPECT_EQ(own->find_first_not_of(' ', own->find("  ", 2)), column) << *own;
    // 15 is the length of "      --version"; at column 17 this pads with two blanks.
    EXPECT_EQ(help[1], "      --version" + std::string(column - 15, ' ') +
                           "output version information and exit");
    EXPECT_TRUE(help + 2 == lines.end() || help[2].empty());
  }
}

TEST(ReadInputBytes, ReadsAWholeFileAndRefusesADirectory) {
  support::TempDir dir;
  // More than one read's worth, and not a multiple of it.
  std::string contents;
  // The running numbers make a lost, repeated or swapped piece show in the comparison. 0 to 9999
  // take 48,890 bytes with their commas, and six bytes for each number up to 35184 bring it to
  // 200,000.
  for (int i = 0; contents.size() < 200'000; ++i) contents += std::to_string(i) + ",";
  const std::string path = dir.path("long.mid");
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before it is read.
  std::ofstream(path, std::ios::binary) << contents;
  cli::Program program("test");
  const std::optional<cli::InputBytes> read = cli::read_input_bytes(program, path);
  ASSERT_TRUE(read);
  EXPECT_EQ(std::string(read->bytes.begin(), read->bytes.end()), contents);
  EXPECT_TRUE(read->identity.same_as(cli::identity_of_path(path)));
  EXPECT_FALSE(cli::read_input_bytes(program, dir.path("")));
}

TEST(CleanupSignals, RemoveTheFileNotInPlaceAndEndTheProgramAsTheSignalWould) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
    SCOPED_TRACE(signal_number);
    support::TempDir dir;
    // The signal has to end a process, so a child takes it and the test looks at what is left.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // SIGXFSZ would leave a core file otherwise.
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      // Set up in the child alone, before the file exists, so the test program's own signal
      // handling stays as it was.
      cli::remove_unfinished_files_on_signals();
      const auto file =
          ReplacingFile::create(dir.path("out.mid"), ReplacingFile::Storage::named).file;
      // Without a file seen here, an empty directory at the end would prove nothing. _exit skips
      // the exit handlers and destructors that the child has copied from the test program.
      if (file == nullptr || support::files_in(dir.path("")).size() != 1) ::_exit(2);
      ::raise(signal_number);
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A status of 2 means the file was not there, 3 that the child outlived the signal.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal_number);
    // A process ended by a signal runs no destructors, so the file's own cannot have removed it.
    EXPECT_TRUE(support::files_in(dir.path("")).empty());
  }
}

}  // namespace
}  // namespace sngdump
