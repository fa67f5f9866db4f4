// The stem of a file's name, from which sng2midi names its files and
// midi2sng a song.
#include <sngdump/io/file_name.h>

#include <gtest/gtest.h>

#include <vector>

namespace sngdump {
namespace {

TEST(FileStem, TheBaseNameWithoutItsLastExtension) {
  struct Case {
    std::string_view path;
    std::string_view stem;
  };
  const std::vector<Case> cases = {
      {"songs/demo.sng", "demo"},
      {"demo.sng", "demo"},
      {"demo", "demo"},
      {"a.b.mid", "a.b"},
      {".sng", ".sng"},
      {"dir.d/file", "file"},
      {"songs/", "songs"},
      {"songs//", "songs"},
      {"/", ""},
      {"", ""},
      {"/dev/stdin", "stdin"},
      {"x.", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(file_stem(c.path), c.stem);
  }
}

}  // namespace
}  // namespace sngdump
