// The bundled demo song file lists exactly as its committed listing says.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "programs.h"
#include "run_program.h"

namespace sngdump {
namespace {

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(DemoListing, MatchesTheCommittedListing) {
  const std::string source = SNGDUMP_SOURCE_DIR;
  const std::string expected = read_text(source + "/examples/demo.txt");
  ASSERT_FALSE(expected.empty()) << "examples/demo.txt is missing";
  // Run from the repository root, as the listing was made, so that the
  // heading names the file as examples/demo.sng.
  const auto result =
      support::run_program("/bin/sh", {"-c", "cd \"$1\" && exec \"$2\" examples/demo.sng", "sh",
                                       source, support::program_path("sngdump")});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, expected);
}

}  // namespace
}  // namespace sngdump
