// The README's examples are what the programs print: every command line
// "$ ..." in a text block runs, with the programs on the path, in one
// directory of its own where examples/ is the repository's (so that what
// the commands write stays out of the source tree, and a later command reads
// what an earlier one wrote), and prints on its standard output and error
// the lines that follow it up to the next command or the end of the block;
// and the excerpts of the demo's listing stand in examples/demo.txt as they
// are shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "programs.h"
#include "run_program.h"

namespace sngdump {
namespace {

struct Example {
  int line = 0;
  std::string command;
  std::string output;
};

std::vector<Example> readme_examples(const std::string& path) {
  std::ifstream in(path);
  std::vector<Example> examples;
  std::string line;
  int number = 0;
  bool in_text_block = false;
  bool in_other_block = false;
  // The output lines go to the last command of the block they are in.
  bool after_command = false;
  while (std::getline(in, line)) {
    ++number;
    if (line.starts_with("```")) {
      if (in_text_block || in_other_block) {
        in_text_block = in_other_block = after_command = false;
      } else {
        (line == "```text" ? in_text_block : in_other_block) = true;
      }
      continue;
    }
    if (!in_text_block) continue;
    if (line.starts_with("$ ")) {
      examples.push_back({number, line.substr(2), ""});
      after_command = true;
    } else if (after_command) {
      examples.back().output += line + "\n";
    }
  }
  return examples;
}

// The lines of the first text block after the line that starts with intro.
std::vector<std::string> block_after(const std::string& path, const std::string& intro) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  std::string line;
  bool seen = false;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!seen) {
      seen = line.starts_with(intro);
    } else if (!inside) {
      inside = line == "```text";
    } else if (line.starts_with("```")) {
      break;
    } else {
      lines.push_back(line);
    }
  }
  return lines;
}

std::string directory_of(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

TEST(Readme, EveryExampleCommandPrintsWhatTheReadmeShows) {
  const std::string source = SNGDUMP_SOURCE_DIR;
  const std::vector<Example> examples = readme_examples(source + "/README.md");
  ASSERT_FALSE(examples.empty());
  std::string path;
  for (const support::BuiltProgram& program : support::built_programs()) {
    if (!path.empty()) path += ':';
    path += directory_of(std::string(program.path));
  }
  const support::TempDir dir;
  std::filesystem::create_directory_symlink(source + "/examples", dir.path("examples"));
  for (const Example& example : examples) {
    SCOPED_TRACE("README.md:" + std::to_string(example.line) + ": " + example.command);
    if (example.command.find("| jq ") != std::string::npos &&
        support::run_program("/bin/sh", {"-c", "command -v jq"}).status != 0) {
      GTEST_SKIP() << "jq is missing: install the Debian package jq";
    }
    if (example.command.starts_with("abc2midi ") &&
        support::run_program("/bin/sh", {"-c", "command -v abc2midi"}).status != 0) {
      GTEST_SKIP() << "abc2midi is missing: install the Debian package abcmidi";
    }
    const auto result = support::run_program(
        "/bin/sh", {"-c", "cd \"$1\" && PATH=\"$2:$PATH\" && exec 2>&1 && " + example.command, "sh",
                    dir.path(""), path});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, example.output);
  }
}

// The first cell of each row of the first table after the line that starts
// with intro, without its back quotes.
std::vector<std::string> table_after(const std::string& path, const std::string& intro) {
  std::ifstream in(path);
  std::vector<std::string> cells;
  bool seen = false;
  for (std::string line; std::getline(in, line);) {
    if (!seen) {
      seen = line.starts_with(intro);
    } else if (line.starts_with("| `")) {
      cells.push_back(line.substr(3, line.find('`', 3) - 3));
    } else if (!cells.empty()) {
      break;
    }
  }
  return cells;
}

TEST(Readme, TheTableOfProgramsNamesEveryProgramInOrder) {
  std::vector<std::string> programs;
  for (const support::BuiltProgram& program : support::built_programs()) {
    programs.emplace_back(program.name);
  }
  EXPECT_EQ(table_after(std::string(SNGDUMP_SOURCE_DIR) + "/README.md", "The programs are then in"),
            programs);
}

TEST(Readme, ThePictureOfTheDemoIsWhatSng2svgDrawsOfIt) {
  // As the README's command writes it from the repository root.
  const std::string source = SNGDUMP_SOURCE_DIR;
  const auto drawn =
      support::run_program("/bin/sh", {"-c", "cd \"$1\" && exec \"$2\" -s 0 -o - examples/demo.sng",
                                       "sh", source, support::program_path("sng2svg")});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  std::ifstream in(source + "/doc/demo-song0.svg", std::ios::binary);
  const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(drawn.out, kept) << "write it again: build/release/sng2svg -f -s 0 -o "
                                "doc/demo-song0.svg examples/demo.sng";
}

TEST(Readme, TheExcerptsOfTheDemoListingStandInIt) {
  const std::string source = SNGDUMP_SOURCE_DIR;
  const std::vector<std::string> excerpt = block_after(source + "/README.md", "repository root");
  ASSERT_FALSE(excerpt.empty());
  std::ifstream in(source + "/examples/demo.txt");
  std::vector<std::string> listing;
  for (std::string line; std::getline(in, line);) listing.push_back(line);
  // Each run of lines between the marks "[...]" stands in the listing as it
  // is, after the run before it.
  std::size_t at = 0;
  std::size_t run_start = 0;
  for (std::size_t i = 0; i <= excerpt.size(); ++i) {
    if (i < excerpt.size() && excerpt[i] != "[...]") continue;
    const std::vector<std::string> run(excerpt.begin() + static_cast<std::ptrdiff_t>(run_start),
                                       excerpt.begin() + static_cast<std::ptrdiff_t>(i));
    const auto found = std::search(listing.begin() + static_cast<std::ptrdiff_t>(at), listing.end(),
                                   run.begin(), run.end());
    ASSERT_NE(found, listing.end()) << "README line " << run_start << " on: " << run.front();
    at = static_cast<std::size_t>(found - listing.begin()) + run.size();
    run_start = i + 1;
  }
}

}  // namespace
}  // namespace sngdump
