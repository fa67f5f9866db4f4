// The program on inputs that no keyboard writes: files that are not song
// files, tables that point anywhere, streams cut off inside an event, a huge
// sparse file, and output that cannot be written.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "program_test.h"
#include "programs.h"
#include "run_program.h"
#include "song_builder.h"

namespace sngdump {
namespace {

using support::Bytes;
using support::EventBytes;
using support::events;
using support::ProgramResult;
using support::run_program;
using support::run_program_closing_after_first_line;
using support::SongBuilder;
using support::TempDir;

const std::string kProgram = support::program_path("sngdump");

constexpr EventBytes BAR = {0x00, 0x60, 0x00, 0x13};   // BAR 1 4/4
constexpr EventBytes NOTE = {0x60, 0xE4, 0xC0, 0x78};  // 2.00 C4 V100 2.00
constexpr EventBytes END = {0x00, 0x70, 0x01, 0x00};   // END TRACK 1
constexpr EventBytes ZERO = {0x00, 0x00, 0x00, 0x00};  // stops a stream
constexpr const char* BAR_LINE = "BAR 1 4/4";
constexpr const char* NOTE_LINE = "   2.00 C4   V100  2.00";
constexpr const char* END_LINE = "END TRACK 1";

// The lines of a listing without their line breaks; a last line without one
// is kept with a marker, so that it cannot pass for a whole line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no line break>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The last n lines of a listing.
std::vector<std::string> last_lines(const std::string& text, std::size_t n) {
  const std::vector<std::string> lines = lines_of(text);
  return {lines.end() - static_cast<std::ptrdiff_t>(std::min(n, lines.size())), lines.end()};
}

bool has_stream_heading(const std::string& text) {
  for (const std::string& line : lines_of(text)) {
    if (line.starts_with("Song ") || line.starts_with("Pattern ")) return true;
  }
  return false;
}

// The heading the listing of a file starts with.
std::string heading(const std::string& path) {
  return "\nKORG SNG file " + path + "\n\n";
}

class HostileInputTest : public support::ProgramTest {
 protected:
  // A file whose listing is a few MB: one stream of many notes.
  std::string long_listing() {
    Bytes notes;
    for (int i = 0; i < 200000; ++i) notes.insert(notes.end(), NOTE.begin(), NOTE.end());
    return file("long.sng", SongBuilder().streams({{0, notes}}));
  }
};

TEST_F(HostileInputTest, PathsThatHoldNoSongFile) {
  const std::string empty = file("empty.sng", SongBuilder().cut(0));
  const std::string header = file("header.sng", SongBuilder().cut(16));
  const std::string directory = dir_.path("");
  struct Case {
    std::string path;
    int status;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {empty, 1, "", empty + " is not a KORG song file\n"},
      // A directory opens, but no read of it delivers a byte.
      {directory, 1, "", directory + " is not a KORG song file\n"},
      {"/dev/null", 1, "", "/dev/null is not a KORG song file\n"},
      // The header alone passes the probe; the directory is cut short.
      {header, 1, heading(header), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const ProgramResult result = run_program(kProgram, {c.path});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
}

TEST_F(HostileInputTest, TablesWithoutStreams) {
  struct Case {
    const char* name;
    std::uint16_t entry;
    const char* first_table_line;
  };
  const std::vector<Case> cases = {
      {"ffff.sng", 0xFFFF,
       "sng 0:  FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF "
       "FFFF"},
      {"zero.sng", 0x0000,
       "sng 0:  0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 "
       "0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file(c.name, SongBuilder().entries(0, 270, c.entry));
    const ProgramResult result = run_program(kProgram, {path});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> lines = lines_of(result.out);
    // Heading, ten song lines of the table, ten pattern lines, the end mark
    // and ten song summaries.
    ASSERT_EQ(lines.size(), 3u + 10u + 10u + 1u + 10u);
    EXPECT_EQ(lines[3], c.first_table_line);
    EXPECT_EQ(lines.back(), "song 9 'New Song  ' at 3702 (empty)");
    EXPECT_FALSE(has_stream_heading(result.out));
  }
}

TEST_F(HostileInputTest, TablesThatPointAnywhere) {
  // Entries descending from entry 0: each stream starts 16 bytes before the
  // last, inside the table, whose bytes 00 01 read as an event that stops.
  SongBuilder descending;
  for (int s = 0; s <= 4; ++s) descending.entry(s, static_cast<std::uint16_t>(0x0104 - s));
  descending.entries(5, 270, 0x0100);

  // Entry 1 far below entry 0: its seek fails and its heading shows where the
  // stream before it stopped, 4 bytes after the zero event.
  SongBuilder below = SongBuilder().entry(0, 0xFFFF).entry(1, 0x0000).entries(2, 270, 0x0001);
  below.append(events({BAR, ZERO}));

  // Entries past the end of the file: headings alone. A song track heading
  // shows the low 16 bits of the position, a pattern heading all of it.
  SongBuilder past = SongBuilder().entries(0, 270, 0xFFFF).entry(0, 0x0000).entry(1, 0xF000);
  past.entry(170, 0x0100).entry(171, 0xFFFE).append(events({BAR, END}));

  struct Case {
    const char* name;
    SongBuilder builder;
    std::vector<std::string> last;
  };
  const std::vector<Case> cases = {
      {"descending.sng",
       descending,
       {"Song 0 track 1 at 0E86", "Song 0 track 2 at 0E76", "Song 0 track 3 at 0E66",
        "Song 0 track 4 at 0E56"}},
      {"below.sng", below, {"Song 0 track 1 at 0E86", BAR_LINE, "Song 0 track 2 at 0E8E"}},
      {"past.sng",
       past,
       {"Song 0 track 1 at 0E86", BAR_LINE, END_LINE, "Song 0 track 2 at 0E86",
        "Song 9 track 17 at 0E76", "Pattern 0 at 1E86", "Pattern 1 at 100E66"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult result = run_program(kProgram, {file(c.name, c.builder)});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(last_lines(result.out, c.last.size()), c.last);
  }
}

TEST_F(HostileInputTest, BytesAfterTheLastEventPrintNothing) {
  for (const std::size_t extra : {1u, 2u, 3u}) {
    SCOPED_TRACE(extra);
    // The bar, then the first bytes of the end-of-track event.
    const SongBuilder builder =
        SongBuilder().streams({{0, events({BAR, END})}}).cut(3718 + 4 + extra);
    const ProgramResult result = run_program(kProgram, {file("trailing.sng", builder)});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(last_lines(result.out, 3),
              (std::vector<std::string>{"song 9 'New Song  ' at 3702 (empty)",
                                        "Song 0 track 1 at 0E86", BAR_LINE}));
  }
}

TEST_F(HostileInputTest, ASparseFileOf4GiBListsInLittleMemory) {
  const std::string path = file(
      "huge.sng", SongBuilder().streams({{0, events({BAR, NOTE, END})}, {170, events({BAR})}}));
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const int truncated = ::ftruncate(fd, off_t{4} << 30);
  ::close(fd);
  if (truncated != 0) GTEST_SKIP() << "the file system does not take a sparse file of 4 GiB";

  const ProgramResult result = run_program(kProgram, {path});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  // The zeros after each stream stop it; nothing beyond is read.
  EXPECT_EQ(last_lines(result.out, 6),
            (std::vector<std::string>{"Song 0 track 1 at 0E86", BAR_LINE, NOTE_LINE, END_LINE,
                                      "Pattern 0 at 0E96", BAR_LINE}));
  EXPECT_LT(result.peak_rss_kib, 64 * 1024);
}

TEST_F(HostileInputTest, OutputThatCannotBeWritten) {
  const std::string path = long_listing();

  // The device fills at the first block; the listing stops and says so once.
  const ProgramResult full = run_program(kProgram, {path}, "/dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "sngdump: write error: No space left on device\n");

  // A reader that goes away after the first line: the program ignores
  // SIGPIPE, meets EPIPE and ends quietly with status 1 instead of dying of
  // the signal.
  const ProgramResult closed = run_program_closing_after_first_line(kProgram, {path});
  EXPECT_EQ(closed.status, 1);
  EXPECT_EQ(closed.err, "");
  ASSERT_FALSE(closed.out.empty());
  EXPECT_EQ(closed.out.front(), '\n');
}

}  // namespace
}  // namespace sngdump
