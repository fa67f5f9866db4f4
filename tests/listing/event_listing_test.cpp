// Event lines, and whole streams through the listing with their stop rules.
#include <sngdump/listing/event_listing.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "song_builder.h"
#include <sngdump/listing/song_listing.h>

namespace sngdump {
namespace {

using support::Bytes;
using support::events;
using support::SongBuilder;

// The line an event prints and its kind, as print_event gives it.
std::pair<std::string, EventLineKind> printed(std::array<std::uint8_t, 4> bytes) {
  std::string text;
  OutputSink out(text);
  // An unrecognised event prints nothing, so the returned kind is needed next to the text to tell
  // it from a line that went missing.
  const EventLineKind kind = print_event(out, SequenceEvent{bytes});
  return {text, kind};
}

TEST(PrintEvent, LinesOfEveryKind) {
  // A position is byte 0 plus 256 for the low bit of byte 1, at 96 ticks to a beat, with beats
  // counted from 1: 0x2C with 0xFF gives 300, printed as 4.12. A note's length is built alike from
  // byte 2 and the low bit of byte 3, but counts from 0: 0x31 with 0x7F gives 305, printed as
  // 3.17. In either place 510 prints as TIE, while 511 is an ordinary number.
  struct Case {
    std::array<std::uint8_t, 4> bytes;
    std::string line;
    EventLineKind kind;
  };
  constexpr EventLineKind EVENT = EventLineKind::event;
  constexpr EventLineKind END = EventLineKind::end_of_track;
  constexpr EventLineKind UNRECOGNISED = EventLineKind::unrecognised;
  // AFTT reads bytes 2 and 3 as one signed little-endian number, so FF FF is -1, while CTRL prints
  // each as 0 to 255. TEMPO adds 30 to byte 3. Bars count from 1, so 0x1FF gives BAR 512. In byte
  // 3 of a bar either of the top two bits brings the pattern and (H) needs both: 0xD3 has both,
  // 0x53 and 0x93 one each, 0x13 neither.
  const std::vector<Case> cases = {
      {{0x60, 0xE4, 0xC0, 0x78}, "   2.00 C4   V100  2.00\n", EVENT},
      {{0x2C, 0xFF, 0x31, 0x7F}, "   4.12 D#4  V126  3.17\n", EVENT},
      {{0x00, 0x80, 0xFE, 0x01}, "   1.00 C-1  V000  TIE\n", EVENT},
      {{0x0B, 0x80, 0x00, 0x02}, "   1.11 C#-1  V000  0.00\n", EVENT},  // four-character name
      {{0xFE, 0x81, 0x60, 0x78}, "    TIE C4   V000  1.00\n", EVENT},
      {{0xFF, 0x81, 0xFF, 0xFF}, "   6.31 G9   V000  5.31\n", EVENT},
      {{0x00, 0x10, 0x00, 0x40}, "   1.00 BEND 0\n", EVENT},
      {{0x00, 0x10, 0x00, 0x00}, "   1.00 BEND -8192\n", EVENT},
      {{0x00, 0x10, 0x7F, 0x7F}, "   1.00 BEND 8191\n", EVENT},
      {{0x00, 0x11, 0xFF, 0xFF}, "   3.64 BEND -8065\n", EVENT},
      {{0x30, 0x20, 0x40, 0x00}, "   1.48 AFTT 064\n", EVENT},
      {{0x30, 0x20, 0xFF, 0xFF}, "   1.48 AFTT -01\n", EVENT},
      {{0x30, 0x20, 0x00, 0x80}, "   1.48 AFTT -32768\n", EVENT},
      {{0x00, 0x30, 0x00, 0x00}, "   1.00 PROGRAM A11\n", EVENT},
      {{0x00, 0x30, 0x07, 0x02}, "   1.00 PROGRAM Dr8\n", EVENT},
      {{0x00, 0x30, 0x09, 0x80}, "   1.00 PROGRAM A+*\n", EVENT},
      {{0x00, 0x30, 0x40, 0x02}, "   1.00 PROGRAM ??1\n", EVENT},
      {{0x00, 0x40, 0x6B, 0x5A}, "TEMPO 120\n", EVENT},
      {{0xFF, 0x41, 0x6B, 0x00}, "TEMPO 030\n", EVENT},
      {{0x00, 0x40, 0x6B, 0xFF}, "TEMPO 285\n", EVENT},
      {{0xC0, 0x40, 0x07, 0x64}, "   3.00 CTRL 007 100\n", EVENT},
      {{0x00, 0x40, 0xFF, 0xFF}, "   1.00 CTRL 255 255\n", EVENT},
      {{0x04, 0x60, 0x07, 0xD3}, "BAR 5 4/4  ===PAT07(H)===\n", EVENT},
      {{0x04, 0x60, 0x07, 0x53}, "BAR 5 4/4  ===PAT07===\n", EVENT},
      {{0x04, 0x60, 0x07, 0x93}, "BAR 5 4/4  ===PAT07===\n", EVENT},
      {{0x04, 0x60, 0x07, 0x13}, "BAR 5 4/4\n", EVENT},
      {{0xFF, 0x61, 0xFF, 0xFF}, "BAR 512 16/16  ===PAT255(H)===\n", EVENT},
      {{0x00, 0x60, 0x00, 0x00}, "BAR 1 ?/?\n", EVENT},
      {{0x00, 0x70, 0x08, 0x00}, "END TRACK 8\n", END},
      {{0x00, 0x71, 0xFF, 0xFF}, "END TRACK -1\n", END},
      {{0x00, 0x00, 0x00, 0x00}, "", UNRECOGNISED},
      {{0x00, 0x50, 0x00, 0x00}, "", UNRECOGNISED},
      {{0x00, 0x12, 0x00, 0x00}, "", UNRECOGNISED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const auto [line, kind] = printed(c.bytes);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(kind, c.kind);
  }
}

// The part of a listing after the song summaries: stream headings and events.
std::string stream_part(const Bytes& bytes) {
  auto file = SongFile::from_bytes(bytes);
  std::string text;
  OutputSink out(text);
  // A fatal ASSERT returns without a value, so it does not compile in a function that returns a
  // string; a wrong fault is recorded here and the text is still cut.
  EXPECT_EQ(list_song_file(*file, "t.sng", out), SongFileFault::none);
  // The first heading follows the last song summary line.
  const std::size_t at = std::min(text.find("\nSong "), text.find("\nPattern "));
  // An absent heading gives npos, the largest size_t, so the minimum picks whichever heading
  // exists or comes first, and npos is left only when there is neither. The capital S tells a
  // heading from a summary line, and the 1 steps over the line break before it.
  return at == std::string::npos ? "" : text.substr(at + 1);
}

// No end of track follows this bar, so a stream made of it has to stop at a zero event or at the
// end of the file.
const Bytes kBar = events({{0x00, 0x60, 0x00, 0x13}});

TEST(ListEventStream, StopRules) {
  struct Case {
    const char* what;
    Bytes file;
    std::string listing;
  };
  Bytes bar_and_end = events({{0x00, 0x60, 0x00, 0x13}, {0x00, 0x70, 0x01, 0x00}});
  Bytes bar_end_twice = bar_and_end;
  // The second copy comes from bar_and_end because vector::insert must not be given a range of the
  // vector it inserts into.
  bar_end_twice.insert(bar_end_twice.end(), bar_and_end.begin(), bar_and_end.end());
  // The data starts at 3718, or 0x0E86, and a second stream lies 16 bytes on, at 0x0E96. The
  // doubled stream is four events of 4 bytes and fills that step exactly; since an end of track
  // does not stop the listing, its lines run on into track 2. Cut at 3718 + 16, the file ends just
  // where slot 5 starts, which leaves a heading without events.
  const std::vector<Case> cases = {
      {"a zero event after the end of track stops the listing",
       SongBuilder()
           .streams({{0, events({{0x00, 0x60, 0x00, 0x13},
                                 {0x00, 0xC8, 0xC0, 0x78},
                                 {0x00, 0x70, 0x01, 0x00},
                                 {0x00, 0x00, 0x00, 0x00},
                                 {0x00, 0x60, 0x00, 0x13}})}})
           .bytes(),
       "Song 0 track 1 at 0E86\nBAR 1 4/4\n   1.00 C4   V072  2.00\nEND TRACK 1\n"},
      {"streams that follow at once are listed under both headings",
       SongBuilder()
           .streams({{0, bar_end_twice},
                     {1, events({{0x00, 0x60, 0x00, 0x13}, {0x00, 0x70, 0x02, 0x00}})}})
           .cut(3718 + 16 + 8)
           .bytes(),
       "Song 0 track 1 at 0E86\n"
       "BAR 1 4/4\nEND TRACK 1\nBAR 1 4/4\nEND TRACK 1\nBAR 1 4/4\nEND TRACK 2\n"
       "Song 0 track 2 at 0E96\nBAR 1 4/4\nEND TRACK 2\n"},
      {"one trailing byte", SongBuilder().streams({{0, kBar}}).cut(3718 + 5).bytes(),
       "Song 0 track 1 at 0E86\nBAR 1 4/4\n"},
      {"two trailing bytes", SongBuilder().streams({{0, kBar}}).cut(3718 + 6).bytes(),
       "Song 0 track 1 at 0E86\nBAR 1 4/4\n"},
      {"three trailing bytes", SongBuilder().streams({{0, kBar}}).cut(3718 + 7).bytes(),
       "Song 0 track 1 at 0E86\nBAR 1 4/4\n"},
      {"a stream at the end of the file",
       SongBuilder().streams({{0, kBar}, {5, kBar}}).cut(3718 + 16).bytes(),
       "Song 0 track 1 at 0E86\nBAR 1 4/4\nSong 0 track 6 at 0E96\n"},
      {"a stream whose first event is zero", SongBuilder().streams({{0, {}}}).bytes(),
       "Song 0 track 1 at 0E86\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(stream_part(c.file), c.listing);
  }
}

TEST(ListEventStream, AFailedSeekListsFromWhereTheLastStreamStopped) {
  // Slot 0 runs to the end of a 70000-byte file (0x11170), the last two bytes
  // a fragment; slots 1, 169 and 170 lie before the start of the file.
  SongBuilder builder;
  // A slot gets a heading when its entry differs from the next one, even if it is larger. Its
  // position is 3718 + 16 * (entry - entry 0), so slot 1 would lie at 3718 - 131072, and its seek
  // fails.
  builder.entries(0, 270, 1).entry(0, 0x2000).entry(1, 0).entry(170, 0);
  const std::array<std::uint8_t, 4> note = {0x00, 0xC8, 0xC0, 0x78};
  while (builder.bytes().size() + 4 <= 70000) builder.append(note);
  builder.pad_to(70000);
  const std::string listing = stream_part(builder.bytes());

  const std::string first = "Song 0 track 1 at 0E86\n";
  const std::string note_line = "   1.00 C4   V072  2.00\n";
  const std::string rest = "Song 0 track 2 at 1170\nSong 9 track 17 at 1170\nPattern 0 at 11170\n";
  // 66282 / 4 drops the remainder of 2, the fragment, and leaves 16570 notes. The fragment prints
  // no line but is still consumed, which is why the later headings show 70000 and not 69998.
  const std::size_t notes = (70000 - 3718) / 4;
  // This must be fatal: on a shorter listing the subtraction for the tail below could wrap and
  // make substr throw. With the size settled, comparing the two ends keeps a mismatch from
  // printing some 400 KB.
  ASSERT_EQ(listing.size(), first.size() + notes * note_line.size() + rest.size());
  EXPECT_EQ(listing.substr(0, first.size() + note_line.size()), first + note_line);
  EXPECT_EQ(listing.substr(listing.size() - rest.size() - note_line.size()), note_line + rest);
}

// Events of every kind, with a few that stop a listing.
Bytes random_events(std::mt19937& random, std::size_t count) {
  // 0x70 may stay in this list because an end of track does not stop a stream. The odd values set
  // the ninth bit of the position.
  const std::array<std::uint8_t, 8> byte1 = {0x80, 0xC5, 0x10, 0x21, 0x30, 0x41, 0x60, 0x70};
  Bytes bytes;
  for (std::size_t i = 0; i < count; ++i) {
    // Plain remainders of mt19937 give the same events with every standard library, which the
    // standard distributions do not promise. Adding or moving a draw changes all later bytes and
    // the random starts too.
    std::uint8_t b1 = byte1[random() % byte1.size()];
    if (random() % 500 == 0) b1 = 0x00;  // unrecognised: stops
    if (b1 >= 0x80) b1 = static_cast<std::uint8_t>(b1 | (random() & 0x7F));
    bytes.push_back(static_cast<std::uint8_t>(random()));
    bytes.push_back(b1);
    bytes.push_back(static_cast<std::uint8_t>(random()));
    bytes.push_back(static_cast<std::uint8_t>(random()));
  }
  return bytes;
}

TEST(EventLister, KeptLinesListWhatReadingEventByEventLists) {
  std::mt19937 random(7);
  Bytes bytes = random_events(random, 70000);
  bytes.resize(bytes.size() + 3, 0x60);  // a fragment at the end
  const auto size = static_cast<std::int64_t>(bytes.size());
  // About the start of the file, the data start, the boundaries of 64 KiB
  // blocks from there and the end of the file.
  std::vector<std::int64_t> starts = {0,      1,        2,        3,     3714,      3717,
                                      3718,   3719,     65536,    69250, 69254,     69255,
                                      131071, size - 7, size - 3, size,  size + 100};
  for (int i = 0; i < 40; ++i) starts.push_back(static_cast<std::int64_t>(random() % bytes.size()));

  // Budget 0 reads event by event; 1 keeps a single block; 64 KiB keeps some
  // small blocks; the default keeps all. Blocks of one event, of a few and of
  // a few hundred put every stream across boundaries.
  struct Case {
    std::size_t budget;
    std::size_t block_events;
  };
  constexpr std::size_t BLOCK = EventLister::DEFAULT_BLOCK_EVENTS;
  for (const Case c :
       {Case{1, BLOCK}, Case{EventLister::DEFAULT_BUDGET, BLOCK}, Case{1, 1}, Case{64 * 1024, 3},
        Case{64 * 1024, 500}, Case{EventLister::DEFAULT_BUDGET, 7},
        Case{EventLister::DEFAULT_BUDGET, 0}}) {
    SCOPED_TRACE(testing::Message() << "budget " << c.budget << ", blocks of " << c.block_events);
    // Each lister needs a file of its own, since the read position belongs to the file and one
    // lister's reading would move the other's.
    auto direct_file = SongFile::from_bytes(bytes);
    auto kept_file = SongFile::from_bytes(bytes);
    std::string direct_text, kept_text;
    OutputSink direct_out(direct_text), kept_out(kept_text);
    EventLister direct(*direct_file, direct_out, 0);
    // Both listers live through all the starts, so blocks kept for one stream can serve a later
    // one that overlaps it.
    EventLister kept(*kept_file, kept_out, c.budget, c.block_events);
    for (const std::int64_t start : starts) {
      SCOPED_TRACE(start);
      direct_file->seek(start);
      kept_file->seek(start);
      direct.list_event_stream();
      kept.list_event_stream();
      // The position left behind is part of the result: after a failed seek the next stream is
      // listed from there.
      ASSERT_EQ(kept_file->tell(), direct_file->tell());
      // Comparing sizes at each start names the first stream that differs, without comparing the
      // whole growing text every time.
      ASSERT_EQ(kept_text.size(), direct_text.size());
    }
    EXPECT_EQ(kept_text, direct_text);
  }
}

}  // namespace
}  // namespace sngdump
