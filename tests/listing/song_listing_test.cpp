// The frame of the listing: heading, table lines, song summary lines and one
// heading per non-empty stream, and the ways a listing ends early.
#include <sngdump/listing/song_listing.h>

#include <gtest/gtest.h>

#include <string>

#include "song_builder.h"

namespace sngdump {
namespace {

using support::Bytes;
using support::SongBuilder;

struct Listing {
  SongFileFault fault;
  std::string out;
};

Listing list(const Bytes& bytes, const char* name = "test.sng") {
  auto file = SongFile::from_bytes(bytes);
  Listing listing{};
  OutputSink out(listing.out);
  listing.fault = list_song_file(*file, name, out);
  return listing;
}

// A table line of song i with every entry the same.
std::string song_table_line(int i, const std::string& entry) {
  std::string line = "sng " + std::to_string(i) + ": ";
  for (int j = 0; j < 17; ++j) line += " " + entry;
  return line + "\n";
}

// The ten pattern lines and the end-mark line, every entry the same.
std::string pattern_table_lines(const std::string& entry) {
  std::string lines;
  for (int i = 0; i < 10; ++i) {
    for (int j = 0; j < 10; ++j) lines += " " + entry;
    lines += "\n";
  }
  return lines + entry + "\n";
}

const std::string kHeading = "\nKORG SNG file test.sng\n\n";

TEST(ListSongFile, BlankFileListsTableAndEmptySongs) {
  std::string expected = kHeading;
  for (int i = 0; i < 10; ++i) expected += song_table_line(i, "123C");
  expected += pattern_table_lines("123C");
  for (int i = 0; i < 10; ++i) {
    expected += "song " + std::to_string(i) + " 'New Song  ' at 3702 (empty)\n";
  }
  const Listing listing = list(SongBuilder().bytes());
  EXPECT_EQ(listing.fault, SongFileFault::none);
  EXPECT_EQ(listing.out, expected);
}

TEST(ListSongFile, FilesThatAreNotListed) {
  struct Case {
    const char* what;
    Bytes bytes;
    SongFileFault fault;
    std::string out;
  };
  Bytes lower = SongBuilder().bytes();
  lower[0] = 'k';
  const std::vector<Case> cases = {
      {"15 bytes", SongBuilder().cut(15).bytes(), SongFileFault::not_a_song_file, ""},
      {"lower-case magic", lower, SongFileFault::not_a_song_file, ""},
      {"empty", {}, SongFileFault::not_a_song_file, ""},
      {"directory cut short", SongBuilder().cut(3717).bytes(), SongFileFault::directory_cut_short,
       kHeading},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Listing listing = list(c.bytes);
    EXPECT_EQ(listing.fault, c.fault);
    EXPECT_EQ(listing.out, c.out);
  }
}

TEST(ListSongFile, OneUsedSongAndItsStream) {
  // Entries 0..51 equal, 52..270 larger: song 3 uses track slot 0 only, and
  // its stream is the only one, at the data start.
  const Bytes bytes =
      SongBuilder().entries(0, 51, 0x0100).entries(52, 270, 0x0101).pad_to(3734).bytes();
  const Listing listing = list(bytes);
  ASSERT_EQ(listing.fault, SongFileFault::none);

  std::string table;
  for (int i = 0; i < 10; ++i) {
    std::string line = "sng " + std::to_string(i) + ": ";
    for (int j = 0; j < 17; ++j) line += 17 * i + j < 52 ? " 0100" : " 0101";
    table += line + "\n";
  }
  table += pattern_table_lines("0101");
  EXPECT_NE(listing.out.find(kHeading + table), std::string::npos);

  EXPECT_NE(listing.out.find("song 2 'New Song  ' at 3702 (empty)\n"
                             "song 3 'New Song  ' at 3702 \n"),
            std::string::npos);
  EXPECT_NE(listing.out.find("song 4 'New Song  ' at 3702 (empty)\n"), std::string::npos);
  const std::string tail = "song 9 'New Song  ' at 3702 (empty)\nSong 3 track 1 at 0E86\n";
  ASSERT_GE(listing.out.size(), tail.size());
  EXPECT_EQ(listing.out.substr(listing.out.size() - tail.size()), tail);
}

TEST(ListSongFile, NamesAreStoredBytesUpToANul) {
  const Bytes bytes = SongBuilder()
                          .name(0, "Ab")
                          .name(1, "TenLetters")
                          .name(2, "%s%n%d")  // printed as it stands, never as a format
                          .name(3, "")
                          .bytes();
  const std::string out = list(bytes).out;
  EXPECT_NE(out.find("song 0 'Ab' at 3702 (empty)\n"
                     "song 1 'TenLetters' at 3702 (empty)\n"
                     "song 2 '%s%n%d' at 3702 (empty)\n"
                     "song 3 '' at 3702 (empty)\n"),
            std::string::npos);
}

// The stream headings of a listing, in order.
std::string headings(const std::string& out) {
  std::string found;
  std::size_t at = out.find("\nSong ");
  if (at == std::string::npos) at = out.find("\nPattern ");
  if (at == std::string::npos) return found;
  return out.substr(at + 1);
}

TEST(ListSongFile, HeadingsShowTheirPositionsInTheirWidths) {
  struct Case {
    const char* what;
    SongBuilder file;
    std::string headings;
  };
  // 70006 = 3718 + 16 * 4143 = 0x11176.
  const std::vector<Case> cases = {
      {"song track at 70006 shows the low 16 bits",
       SongBuilder().entries(0, 270, 4144).entry(0, 0).entry(1, 4143),
       "Song 0 track 1 at 0E86\nSong 0 track 2 at 1176\n"},
      {"pattern at 70006 shows the whole position",
       SongBuilder().entries(0, 270, 4144).entries(0, 169, 0).entry(170, 4143),
       "Song 9 track 17 at 0E86\nPattern 0 at 11176\n"},
      {"entry 269 against the end mark", SongBuilder().entries(0, 270, 0).entry(270, 1),
       "Pattern 99 at 0E86\n"},
      // Entry 1 far below entry 0 puts slot 1 before the start of the file:
      // the seek fails and the heading shows where the file was left.
      {"before the start of the file",
       SongBuilder().entries(0, 270, 1).entry(0, 0x2000).entry(1, 0),
       "Song 0 track 1 at 0E86\nSong 0 track 2 at 0E86\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(headings(list(c.file.bytes()).out), c.headings);
  }
}

}  // namespace
}  // namespace sngdump

namespace sngdump {
namespace {

// A read that fails ends the listing where it failed and says so: nothing is
// printed when it fails in the header or the directory; in a stream the
// lines before the stream that needed the bad bytes stand.
TEST(SongListingReadError, EndsTheListingWhereTheDiskFails) {
  const support::Bytes bytes = support::demo_song_file();
  std::string whole;
  {
    OutputSink out(whole);
    ASSERT_EQ(list_song_file(*SongFile::from_bytes(bytes), "demo.sng", out), SongFileFault::none);
  }
  const std::string first_stream = "Song 0 track 1 at 0E86\n";
  const std::size_t first_heading_end = whole.find(first_stream) + first_stream.size();
  const struct {
    const char* where;
    std::int64_t fail_at;
    std::string out;
  } places[] = {
      {"in the header", 8, ""},
      {"in the directory", 3000, ""},
      {"in the first stream", 3718 + 8, whole.substr(0, first_heading_end)},
  };
  for (const auto& place : places) {
    SCOPED_TRACE(place.where);
    std::string listed;
    const auto file = support::open_failing_at(bytes, place.fail_at);
    {
      OutputSink out(listed);
      EXPECT_EQ(list_song_file(*file, "demo.sng", out), SongFileFault::cannot_read);
    }
    EXPECT_EQ(listed, place.out);
    EXPECT_EQ(file->error(), EIO);
  }
}

}  // namespace
}  // namespace sngdump
