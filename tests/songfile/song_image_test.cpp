// The image the exports read of a song file, the extent of each slot's stream
// and where, and why, each stream's events end.
#include <sngdump/songfile/song_image.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../songtime/songtime_test_support.h"
#include "song_builder.h"

namespace sngdump {
namespace {

using support::Bytes;
using support::events;
using support::SongBuilder;
using namespace support::build;
using testing_songtime::read_image;

// Signed, so that a row can expect a position before the data start, such as DATA - 256.
constexpr auto DATA = static_cast<std::int32_t>(DATA_START);

// Four events: one 16-byte unit with no end of its own.
const Bytes kFourEvents = events({bar(1, METER_4_4), note(0, 60, 100, BEAT),
                                  note(BEAT, 62, 100, BEAT), note(2 * BEAT, 64, 100, BEAT)});

// The position is DATA plus 16 times the slot's entry less entry 0; the length is 16 times the
// next entry less the slot's own, and 0 when that is negative. In the first row 0x102 - 0x100
// gives 32 and 0x105 - 0x102 gives 48. In the row below entry 0, -16 units give DATA - 256 and 17
// units give 272.
TEST(StreamExtent, FromTheEntriesOfTheSlotAndTheNext) {
  struct Case {
    const char* what;
    std::uint16_t entry0, entry_s, entry_next;
    std::int32_t position;
    std::int64_t length;
  };
  const std::vector<Case> cases = {
      {"three units after the first stream", 0x100, 0x102, 0x105, DATA + 32, 48},
      {"no difference", 0x100, 0x102, 0x102, DATA + 32, 0},
      {"a negative difference", 0x100, 0x102, 0x101, DATA + 32, 0},
      {"an entry below entry 0 lies before the data start", 0x100, 0x0F0, 0x101, DATA - 256, 272},
      {"the widest extent", 0x0000, 0x0000, 0xFFFF, DATA, 16 * 0xFFFF},
      {"the furthest position", 0x0000, 0xFFFF, 0xFFFF, DATA + 16 * 0xFFFF, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SongBuilder builder;
    // Slot 7 keeps the three entries apart; for slot 0 the first two would be the same one.
    builder.entry(0, c.entry0).entry(7, c.entry_s).entry(8, c.entry_next);
    // The builder is given no stream bytes, so most of these extents reach past the end of the
    // file. The extent is worked out from the table alone and is not clipped to what the file
    // holds.
    SongImage image = read_image(builder.bytes());
    const StreamExtent extent = stream_extent(image.table(), 7);
    EXPECT_EQ(extent.position, c.position);
    EXPECT_EQ(extent.length, c.length);
  }
}

// Four things can end a stream: an end of track, an unrecognised event, the end of its extent and
// the end of the file. Whichever is met first wins. The event that ends a stream is left out of
// its events, and the end value is 0 unless an end of track supplied one.
TEST(SongImageStream, EndsAtTheFirstOfItsStopRules) {
  struct Case {
    const char* what;
    Bytes file;
    StreamSlot slot;
    std::int32_t position;
    Bytes events;
    StreamEnd end;
    std::int16_t end_value;
  };
  // Eight events of four bytes, 32 bytes in all, fill two units with no padding, so a cut inside
  // them is sure to fall within the extent.
  const Bytes two_units =
      events({bar(1, METER_4_4), note(0, 60, 100, BEAT), note(BEAT, 62, 100, BEAT),
              note(2 * BEAT, 64, 100, BEAT), bar(2, METER_4_4), note(0, 65, 100, BEAT),
              note(BEAT, 67, 100, BEAT), note(2 * BEAT, 69, 100, BEAT)});
  // Both cuts expect these three events: 12 bytes hold exactly three, and of 14 bytes the last two
  // are half an event and are dropped.
  const Bytes three_of_them(two_units.begin(), two_units.begin() + 12);
  SongBuilder negative;
  // One unit in slot 0 leaves the later entries at 0x0101. Raising entry 5 to 0x0102 makes slot 5
  // fall back by one unit, a negative length at DATA + 32. The entry is set after the streams so
  // that it stands in the finished table.
  negative.streams({{0, kFourEvents}}).entry(5, 0x0102);
  SongBuilder before_data;
  // Slot 3 runs from 16 units before the data start to one unit after it, so its extent of 272
  // bytes covers the four events of slot 0. It still gives none of them: a stream that starts
  // before the data is not read from its middle.
  before_data.streams({{0, kFourEvents}}).entry(3, 0x00F0).entry(4, 0x0101);
  const std::vector<Case> cases = {
      {"an end of track ends it, keeps its value and is not played",
       SongBuilder()
           .streams({{0, events({bar(1, METER_4_4), note(0, 60, 100, BEAT), end_track(-3),
                                 note(BEAT, 62, 100, BEAT)})}})
           .bytes(),
       0, DATA, events({bar(1, METER_4_4), note(0, 60, 100, BEAT)}), StreamEnd::end_of_track, -3},
      {"an end of track as the first event",
       SongBuilder().streams({{0, events({end_track(8), bar(1, METER_4_4)})}}).bytes(),
       0,
       DATA,
       {},
       StreamEnd::end_of_track,
       8},
      {"an unrecognised kind ends it",
       SongBuilder()
           .streams(
               {{0, events({bar(1, METER_4_4), {0x00, 0x50, 0x00, 0x00}, note(0, 60, 100, BEAT)})}})
           .bytes(),
       0, DATA, events({bar(1, METER_4_4)}), StreamEnd::unrecognised, 0},
      {"the zero bytes that pad a stream are unrecognised",
       SongBuilder().streams({{0, events({bar(1, METER_4_4)})}, {1, kFourEvents}}).bytes(), 0, DATA,
       events({bar(1, METER_4_4)}), StreamEnd::unrecognised, 0},
      {"the extent ends it although the next stream follows at once",
       SongBuilder().streams({{0, kFourEvents}, {1, kFourEvents}}).bytes(), 0, DATA, kFourEvents,
       StreamEnd::extent, 0},
      {"the extent and the file end together",
       SongBuilder().streams({{0, kFourEvents}, {1, kFourEvents}}).bytes(), 1, DATA + 16,
       kFourEvents, StreamEnd::extent, 0},
      {"the extent ends it although more bytes follow outside every extent",
       SongBuilder().streams({{0, kFourEvents}}).append(kFourEvents).bytes(), 0, DATA, kFourEvents,
       StreamEnd::extent, 0},
      {"the file ends within the extent",
       SongBuilder().streams({{0, two_units}}).cut(DATA_START + 12).bytes(), 0, DATA, three_of_them,
       StreamEnd::end_of_file, 0},
      {"the file ends within an event",
       SongBuilder().streams({{0, two_units}}).cut(DATA_START + 14).bytes(), 0, DATA, three_of_them,
       StreamEnd::end_of_file, 0},
      {"the stream starts past the end of the file",
       SongBuilder().streams({{0, kFourEvents}, {1, kFourEvents}}).cut(DATA_START + 16).bytes(),
       1,
       DATA + 16,
       {},
       StreamEnd::end_of_file,
       0},
      {"a negative difference gives no events",
       negative.bytes(),
       5,
       DATA + 32,
       {},
       StreamEnd::extent,
       0},
      {"a position before the data start gives no events",
       before_data.bytes(),
       3,
       DATA - 256,
       {},
       StreamEnd::extent,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SongImage image = read_image(c.file);
    // Used means that the slot's entry and the next one differ, not that there are events to play,
    // so this holds for the rows with no events too.
    EXPECT_TRUE(image.slot_is_used(c.slot));
    const Stream stream = image.stream(c.slot);
    EXPECT_EQ(stream.slot, c.slot);
    EXPECT_EQ(stream.position, c.position);
    EXPECT_EQ(Bytes(stream.events.begin(), stream.events.end()), c.events);
    // The size counts events, not bytes.
    EXPECT_EQ(stream.size(), c.events.size() / EVENT_SIZE);
    EXPECT_EQ(stream.end, c.end);
    EXPECT_EQ(stream.end_value, c.end_value);
  }
}

// The data read runs from the directory to the end of the furthest extent. The end of the file is
// held only where the file ran out before that point: a file that stops exactly at the last
// extent, as the one with 32 bytes of data does, expects false.
TEST(SongImageRead, ReadsUpToTheFurthestExtentOrTheEndOfTheFile) {
  struct Case {
    const char* what;
    Bytes file;
    SongFileFault fault;
    std::size_t data_size;
    bool holds_end_of_file;
  };
  SongBuilder wrong_magic;
  wrong_magic.byte(0, 'k');
  // Two streams of one unit each give the 32 bytes of data. The slots between them are empty and
  // take no room.
  const Bytes whole = SongBuilder().streams({{0, kFourEvents}, {3, kFourEvents}}).bytes();
  Bytes longer = whole;
  longer.insert(longer.end(), kFourEvents.begin(), kFourEvents.end());
  // A stream of 80000 bytes, read in more than one piece.
  Bytes notes;
  // 20000 notes of four bytes are 5000 whole units, so no padding is added and the data size is
  // exactly 80000. The remainder keeps the number within the range 0 to 127.
  for (int i = 0; i < 20000; ++i) {
    const auto one = note(0, i % 128, 100, BEAT);
    notes.insert(notes.end(), one.begin(), one.end());
  }
  const Bytes big = SongBuilder().streams({{0, notes}}).bytes();
  const std::vector<Case> cases = {
      {"an empty file", {}, SongFileFault::not_a_song_file, 0, true},
      {"a header cut short", Bytes(whole.begin(), whole.begin() + 15),
       SongFileFault::not_a_song_file, 0, true},
      {"no magic", wrong_magic.bytes(), SongFileFault::not_a_song_file, 0, true},
      {"a directory cut short", Bytes(whole.begin(), whole.begin() + DATA_START - 1),
       SongFileFault::directory_cut_short, 0, true},
      {"no stream: nothing after the directory is read", SongBuilder().append(kFourEvents).bytes(),
       SongFileFault::none, 0, false},
      {"up to the end of the last extent", whole, SongFileFault::none, 32, false},
      {"bytes past every extent are not read", longer, SongFileFault::none, 32, false},
      {"the file ends before the last extent",
       Bytes(whole.begin(), whole.begin() + DATA_START + 20), SongFileFault::none, 20, true},
      {"a stream longer than one read", big, SongFileFault::none, 80000, false},
      {"a long stream cut short", Bytes(big.begin(), big.begin() + DATA_START + 70001),
       SongFileFault::none, 70001, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto file = SongFile::from_bytes(c.file);
    // The reader goes back to the start wherever the file is.
    file->seek(3000);
    SongImage image;
    // A wrong fault ends the whole test, since the checks below need an image that was filled.
    ASSERT_EQ(SongImage::read(*file, image), c.fault);
    // After a fault the image is not looked at, so the last two values of those rows are never
    // compared.
    if (c.fault != SongFileFault::none) continue;
    EXPECT_EQ(image.data().size(), c.data_size);
    EXPECT_EQ(image.holds_end_of_file(), c.holds_end_of_file);
    EXPECT_TRUE(
        std::equal(image.header().bytes.begin(), image.header().bytes.end(), c.file.begin()));
    // The first byte of the data is byte DATA_START of the file, so stream positions, which count
    // from the start of the file, have to be reduced by it to index the data.
    EXPECT_TRUE(std::equal(image.data().begin(), image.data().end(),
                           c.file.begin() + static_cast<std::ptrdiff_t>(DATA_START)));
  }
}

TEST(SongImageRead, UsedSlotsFollowTheTable) {
  SongBuilder builder;
  // The second stream is in the slot of pattern 99, the last of the table, whose extent is closed
  // by the end mark and not by another slot's entry.
  builder.streams({{0, kFourEvents}, {FIRST_PATTERN_SLOT + 99, kFourEvents}}).entry(5, 0x0102);
  const SongImage image = read_image(builder.bytes());
  std::vector<StreamSlot> used;
  for (StreamSlot s = 0; s < STREAM_SLOT_COUNT; ++s) {
    if (image.slot_is_used(s)) used.push_back(s);
  }
  // Slot 4 rises to entry 5 and slot 5 falls back from it: both are used.
  EXPECT_EQ(used, (std::vector<StreamSlot>{0, 4, 5, FIRST_PATTERN_SLOT + 99}));
  // Moving entry 5 does not disturb this stream, because its extent depends only on entry 0, its
  // own entry and the one after it.
  EXPECT_EQ(image.stream(FIRST_PATTERN_SLOT + 99).size(), 4u);
}

}  // namespace
}  // namespace sngdump
