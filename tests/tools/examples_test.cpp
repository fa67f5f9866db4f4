// The bundled example files are what the generator writes, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "run_program.h"
#include "song_builder.h"

namespace sngdump {
namespace {

using support::Bytes;

// A file that cannot be opened reads as empty bytes, so a missing example shows up as a mismatch
// in the comparisons below.
Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string kExamples = std::string(SNGDUMP_SOURCE_DIR) + "/examples";

TEST(Examples, GeneratorWritesTheCommittedFiles) {
  support::TempDir dir;
  const auto result = support::run_program(SNGDUMP_MAKE_EXAMPLES, {dir.path("")});
  ASSERT_EQ(result.status, 0) << result.err;
  std::set<std::string> committed;
  for (const auto& entry : std::filesystem::directory_iterator(kExamples)) {
    // Other files in the directory, such as demo.txt, are not the generator's output and must stay
    // out of the set.
    if (entry.path().extension() == ".sng") committed.insert(entry.path().filename().string());
  }
  std::set<std::string> generated;
  for (const auto& [name, bytes] : support::example_files()) {
    SCOPED_TRACE(name);
    generated.insert(name);
    const Bytes written = read_file(dir.path(name));
    EXPECT_EQ(written, bytes);
    EXPECT_EQ(read_file(kExamples + "/" + name), written) << "run make_examples examples";
  }
  // The loop visits only generated names, so this comparison is what catches a committed .sng file
  // that example_files() does not yield.
  EXPECT_EQ(committed, generated);
}

}  // namespace
}  // namespace sngdump
