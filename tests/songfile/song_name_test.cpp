// A song's name as the song file stores it: printable ASCII as it is, every
// other character one '?', a well-formed UTF-8 sequence being one character,
// cut to ten characters and padded with blanks.
#include <sngdump/songfile/song_name.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sngdump {
namespace {

TEST(SongName, OneCharacterForEachCharacterCutToTenAndPadded) {
  struct Case {
    const char* what;
    std::string text;
    std::string field;
    bool cut;
  };
  const std::vector<Case> cases = {
      {"a short name padded with blanks", "Ballad", "Ballad    ", false},
      {"ten characters fill the field", "Exactly10!", "Exactly10!", false},
      {"an eleventh character is cut", "Eleven char", "Eleven cha", true},
      {"no name: all blanks", "", "          ", false},
      {"a two-byte character is one '?'", "Caf\xC3\xA9", "Caf?      ", false},
      {"characters, not bytes, are counted", "na\xC3\xAFve song", "na?ve song", false},
      {"a character past ten cuts the name", "1234567890\xC3\xA9", "1234567890", true},
      {"four bytes of one character", "\xF0\x9F\x8E\xB8 Solo", "? Solo    ", false},
      {"control characters and DEL", "a\tb\x7F", "a?b?      ", false},
      {"an overlong form is two bytes", "\xC0\xAF", "??        ", false},
      {"a surrogate is three bytes", "\xED\xA0\x80", "???       ", false},
      {"past U+10FFFF is four bytes", "\xF4\x90\x80\x80", "????      ", false},
      {"a sequence cut short is its bytes", "\xE2\x82x", "??x       ", false},
      {"a continuation byte alone", "\x80\xBF", "??        ", false},
      {"the highest and lowest of each length", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF",
       "????      ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SongName name = song_name_of(c.text);
    EXPECT_EQ(std::string(name.bytes.begin(), name.bytes.end()), c.field);
    EXPECT_EQ(name.cut, c.cut);
  }
}

}  // namespace
}  // namespace sngdump
