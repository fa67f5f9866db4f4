// Program names from program numbers, the one place the listing's two
// program formatters and the documents take them from.
#include <sngdump/format/program_name.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace sngdump {
namespace {

// The name of program n, and a check that the writer wrote three characters
// and nothing past them.
std::string name_of(int n) {
  char out[PROGRAM_NAME_LENGTH + 1] = {0, 0, 0, '#'};
  const char* const end = write_program_name(out, static_cast<ProgramNumber>(n));
  EXPECT_EQ(end, out + PROGRAM_NAME_LENGTH);
  EXPECT_EQ(out[PROGRAM_NAME_LENGTH], '#');
  return std::string(out, PROGRAM_NAME_LENGTH);
}

TEST(ProgramName, TheBanksAndTheirDigits) {
  struct Case {
    int number;
    const char* name;
  };
  const Case cases[] = {
      {0, "A11"},   {7, "A18"},   {8, "A21"},   {57, "A82"},  {63, "A88"},
      {64, "B11"},  {127, "B88"}, {128, "C11"}, {191, "C88"}, {192, "D11"},
      {255, "D88"}, {256, "Dr1"}, {261, "Dr6"}, {263, "Dr8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(name_of(c.number), c.name) << c.number;
  }
}

TEST(ProgramName, EveryProgramHasANameOfItsOwn) {
  std::set<std::string> names;
  for (int n = 0; n < PROGRAM_NUMBER_COUNT; ++n) {
    const std::string name = name_of(n);
    EXPECT_TRUE(names.insert(name).second) << name;
    for (const char c : name.substr(name.starts_with("Dr") ? 2 : 1)) {
      EXPECT_TRUE(c >= '1' && c <= '8') << name;
    }
  }
}

}  // namespace
}  // namespace sngdump
