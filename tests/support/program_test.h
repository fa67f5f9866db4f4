// A test fixture for running the program on song files written by the builder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "run_program.h"
#include "song_builder.h"

namespace sngdump::support {

// The whole contents of a file, empty when it cannot be read.
inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names of the files in a directory.
inline std::set<std::string> files_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class ProgramTest : public ::testing::Test {
 protected:
  // Writes the builder's file into the test directory and returns its path.
  std::string file(const std::string& name, const SongBuilder& builder) {
    const std::string path = dir_.path(name);
    EXPECT_TRUE(builder.write(path));
    return path;
  }

  TempDir dir_;
};

}  // namespace sngdump::support
