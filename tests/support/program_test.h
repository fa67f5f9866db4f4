// A test fixture for running the program on song files written by the builder.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "run_program.h"
#include "song_builder.h"

namespace sngdump::support {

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
