// Song files written from songs: the whole bytes of a small file, a base kept
// byte for byte around the songs written, refused bases, the paragraph limit
// and the choice of song numbers.
#include <sngdump/songfile/song_writer.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "song_builder.h"
#include <sngdump/songfile/blank_image.h>
#include <sngdump/songfile/bytes.h>

namespace sngdump {
namespace {

using support::Bytes;
using support::events;
using support::SongBuilder;
using namespace support::build;

// A song record: the blank one with a name.
std::array<std::uint8_t, SONG_RECORD_SIZE> record_named(const std::string& name) {
  // The record starts as zeros, then init_song_record lays the blank values over them. The name
  // goes in last, so it replaces whatever name the blank record has.
  std::array<std::uint8_t, SONG_RECORD_SIZE> record{};
  init_song_record(record);
  // Blanks go over the whole name field first, so a name shorter than SONG_NAME_SIZE ends in
  // blanks and none of the blank record's own name shows behind it. The copy below does not cut,
  // so a caller must pass a name that fits the field.
  std::fill_n(record.begin() + SONG_NAME_OFFSET, SONG_NAME_SIZE, std::uint8_t{' '});
  std::copy(name.begin(), name.end(), record.begin() + SONG_NAME_OFFSET);
  return record;
}

// A song of the given record and slots.
SongToWrite song(const std::string& name, const std::map<int, Bytes>& slots) {
  // Slots missing from the map stay as a new SongToWrite has them, with no bytes. The slot is used
  // as an index without a check, so it must be one of a song's 17, 0 to 16. NumberedSong takes a
  // pointer to the result, so a test keeps it in a local that outlives the write.
  SongToWrite written;
  written.record = record_named(name);
  for (const auto& [slot, bytes] : slots) written.streams[static_cast<std::size_t>(slot)] = bytes;
  return written;
}

void append(Bytes& to, const Bytes& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

// Appends the value count times, low byte first: 0x123C goes out as 3C 12. The count lets a run of
// equal table entries be written in one call.
void append_le16(Bytes& to, std::uint16_t value, int count = 1) {
  for (int i = 0; i < count; ++i) {
    to.push_back(static_cast<std::uint8_t>(value & 0xFF));
    to.push_back(static_cast<std::uint8_t>(value >> 8));
  }
}

// The expected file is put together here by hand, part after part in file order, without
// SongBuilder. An error that the builder and the writer had in common would therefore still show
// in this test.
TEST(SongWriter, TinySongIntoTheBlankFileByteForByte) {
  // Slot 0 takes 12 bytes, slot 2 20 and slot 16 16: one paragraph, two and
  // one, the first two padded with zeros.
  const Bytes slot0 = {0x00, 0x60, 0x00, 0x13, 0x00, 0xC8, 0x60, 0x78, 0x00, 0x70, 0x00, 0x00};
  const Bytes slot2 = {0x00, 0x60, 0x00, 0x13, 0x00, 0xC8, 0x60, 0x78, 0x60, 0xC8,
                       0x60, 0x7C, 0x00, 0x61, 0x00, 0x13, 0x00, 0x70, 0x00, 0x00};
  const Bytes slot16 = {0x00, 0x60, 0x00, 0x13, 0x00, 0x40, 0x6B, 0x5A,
                        0x00, 0x61, 0x00, 0x13, 0x00, 0x70, 0x00, 0x00};
  const SongToWrite tiny = song("Tiny", {{0, slot0}, {2, slot2}, {16, slot16}});
  const std::vector<NumberedSong> songs = {{3, &tiny}};

  // The header is 16 bytes: the magic, then bytes that the writer must give just so when there is
  // no base to take them from.
  Bytes expected = {'K', 'O', 'R', 'G', 0x39, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int k = 0; k < SONG_COUNT; ++k) {
    std::array<std::uint8_t, SONG_RECORD_SIZE> record{};
    init_song_record(record);
    if (k == 3) record = tiny.record;
    expected.insert(expected.end(), record.begin(), record.end());
  }
  // Each pattern entry is two bytes, and without a base they all hold the blank pair.
  for (int e = 0; e < PATTERN_COUNT; ++e) append(expected, {19, 1});
  // Song 3's slots are 51..67: 51 takes 1 paragraph, 53 two, 67 one.
  append_le16(expected, 0x123C, 52);   // entries 0..51
  // An entry says the paragraph at which its slot begins, so the length of a slot first shows in
  // the entry after it. Slot 51 takes one paragraph, which makes entry 52 0x123C + 1 = 0x123D.
  // Slot 52 is empty, so entry 53 is the same. Slot 53 takes two, giving 0x123F from entry 54, and
  // slot 67 one, giving 0x1240 from entry 68.
  append_le16(expected, 0x123D, 2);    // entries 52, 53
  append_le16(expected, 0x123F, 14);   // entries 54..67
  append_le16(expected, 0x1240, 203);  // entries 68..270
  // The runs above add up to 52 + 2 + 14 + 203 = 271 entries, slots 0 to 269 and the end mark. A
  // miscount stops the test here, before it could show up as a puzzling difference in the stream
  // bytes.
  ASSERT_EQ(expected.size(), DATA_START);
  append(expected, slot0);
  // 12 bytes and 4 zeros fill one paragraph of 16, and 20 bytes and 12 zeros fill two. Slot 16 is
  // 16 bytes long and needs no padding.
  append(expected, Bytes(4, 0));
  append(expected, slot2);
  append(expected, Bytes(12, 0));
  append(expected, slot16);

  const WrittenSongFile file = write_song_file(songs);
  ASSERT_EQ(file.fault, SongWriteFault::none);
  EXPECT_EQ(file.bytes, expected);
}

// A base with two songs, two patterns, a header and a pattern entry of its
// own and bytes after its last stream.
const Bytes kTail = {'k', 'e', 'p', 't', ' ', 'a', 'f', 't', 'e', 'r', ' ', 'a', 'l', 'l', 0, 0, 1};

// The map is ordered by slot, the order in which streams lie in the file. Each call makes a new
// map, so a test can erase and replace slots in its copy to describe the file it expects.
std::map<StreamSlot, Bytes> base_streams() {
  return {
      {song_track_slot(0, 0), stream({bar(1, METER_4_4), note(0, 60, 100, BEAT)})},
      {song_track_slot(0, 1),
       stream({bar(1, METER_4_4), note(0, 48, 90, BEAT), note(BEAT, 50, 90, BEAT),
               note(2 * BEAT, 52, 90, BEAT), note(3 * BEAT, 53, 90, BEAT)})},
      {song_track_slot(0, 16), stream({bar(1, METER_4_4), tempo(120)})},
      {song_track_slot(2, 0), stream({bar(1, METER_3_4), note(0, 67, 80, 2 * BEAT)})},
      {song_track_slot(2, 16), stream({bar(1, METER_3_4), tempo(90)})},
      {FIRST_PATTERN_SLOT, stream({bar(1, METER_4_4), note(0, 36, 100, 24)})},
      {FIRST_PATTERN_SLOT + 7, stream({bar(1, METER_6_8), note(0, 42, 100, 24)})},
  };
}

// Both the base and the expected file start from this, so whatever a test does not write must come
// through unchanged. Header byte 8 and the first byte of pattern entry 7 (offset 2 * 7 = 14)
// differ from the blank file, which shows a writer that fills in blank values instead of keeping
// the base's.
SongBuilder base_without_streams() {
  SongBuilder base;
  base.byte(8, 0x77).byte(PATTERN_ENTRIES_POSITION + 14, 0x05);
  base.name(0, "Old Zero").name(2, "Kept Two");
  base.setup(0, 0, {.program = 9, .volume = 80, .channel = 0});
  base.setup(2, 0, {.program = 12, .pan = 3, .channel = 4});
  return base;
}

// Overwrites the whole of record k, so a name or setup that the builder put there earlier is gone.
// It must come after those calls.
void put_record(SongBuilder& file, int k,
                const std::array<std::uint8_t, SONG_RECORD_SIZE>& record) {
  for (std::size_t i = 0; i < SONG_RECORD_SIZE; ++i) {
    file.byte(SONG_RECORDS_POSITION + static_cast<std::size_t>(k) * SONG_RECORD_SIZE + i,
              record[i]);
  }
}

TEST(SongWriter, BaseKeptByteForByteAroundTheSongsWritten) {
  SongBuilder base = base_without_streams();
  base.streams(base_streams()).append(kTail);

  // Song 0 is replaced by a song of two slots (its slot 1 becomes empty),
  // song 5 is new.
  const Bytes zero0 = stream({bar(1, METER_4_4), note(0, 62, 64, BEAT), note(BEAT, 64, 64, BEAT),
                              note(2 * BEAT, 65, 64, BEAT), note(3 * BEAT, 67, 64, BEAT)});
  const Bytes zero16 = events({bar(1, METER_4_4), tempo(100), end_track()});
  const Bytes five3 = events({bar(1, METER_4_4), end_track()});
  const Bytes five16 = events({bar(1, METER_4_4), tempo(140), end_track()});
  const SongToWrite new_zero = song("New Zero", {{0, zero0}, {16, zero16}});
  const SongToWrite new_five = song("Five", {{3, five3}, {16, five16}});
  // The songs are given with the higher number first. The file must come out in slot order
  // whatever the order of this list.
  const std::vector<NumberedSong> songs = {{5, &new_five}, {0, &new_zero}};

  std::map<StreamSlot, Bytes> streams = base_streams();
  // All three streams of the old song 0 go, though slots 0 and 16 are filled again below. Slot 1
  // stays away: a written song replaces all of its slots, including those it leaves empty.
  streams.erase(song_track_slot(0, 0));
  streams.erase(song_track_slot(0, 1));
  streams.erase(song_track_slot(0, 16));
  streams[song_track_slot(0, 0)] = zero0;
  streams[song_track_slot(0, 16)] = zero16;
  streams[song_track_slot(5, 3)] = five3;
  streams[song_track_slot(5, 16)] = five16;
  SongBuilder expected = base_without_streams();
  expected.streams(streams).append(kTail);
  put_record(expected, 0, new_zero.record);
  put_record(expected, 5, new_five.record);

  const WrittenSongFile file = write_song_file(base.bytes(), songs);
  ASSERT_EQ(file.fault, SongWriteFault::none);
  EXPECT_EQ(file.bytes, expected.bytes());
}

TEST(SongWriter, RecordsPatternEntriesAndStreamsGivenAsByteRuns) {
  SongBuilder base = base_without_streams();
  base.streams(base_streams()).append(kTail);

  // Record 3 and pattern entry 9 anew; slot 0 no longer in use; pattern 9
  // five bytes and twenty zeros, two paragraphs; pattern 0 given its own
  // bytes again, its last zero event as zeros.
  const auto record = record_named("Three");
  const Bytes five = {1, 2, 3, 4, 5};
  // Copied into a local because the map is a temporary that ends with this statement, while the
  // span made from these bytes below is read later by write_song_file.
  const Bytes pattern0 = base_streams().at(FIRST_PATTERN_SLOT);
  SongFileParts parts;
  parts.records[3] = std::span<const std::uint8_t, SONG_RECORD_SIZE>(record);
  parts.pattern_entries[9] = {0x42, 0x43};
  // A run of no bytes and no zeros empties the slot. A slot that is not named in parts keeps the
  // base's stream.
  parts.streams[song_track_slot(0, 0)] = StreamRun{};
  parts.streams[FIRST_PATTERN_SLOT + 9] = StreamRun{five, 20};
  // The first 12 bytes are given as they are and the rest as a count of zeros. The expected file
  // keeps pattern 0 unchanged, so this matches only because its bytes from the 13th on are zeros.
  parts.streams[FIRST_PATTERN_SLOT] =
      StreamRun{std::span(pattern0).first(12), pattern0.size() - 12};

  std::map<StreamSlot, Bytes> streams = base_streams();
  streams.erase(song_track_slot(0, 0));
  Bytes nine = five;
  // 5 bytes and 20 zeros are 25 bytes, which round up to 32 in the file.
  nine.resize(25, 0);
  streams[FIRST_PATTERN_SLOT + 9] = nine;
  SongBuilder expected = base_without_streams();
  expected.streams(streams)
      .append(kTail)
      .byte(PATTERN_ENTRIES_POSITION + 18, 0x42)
      .byte(PATTERN_ENTRIES_POSITION + 19, 0x43);
  put_record(expected, 3, record);

  const WrittenSongFile file = write_song_file(base.bytes(), parts);
  ASSERT_EQ(file.fault, SongWriteFault::none);
  EXPECT_EQ(file.bytes, expected.bytes());
  // Entry 0 is taken over from the base, not set to the blank value. The stream bytes count the
  // padding of each slot but neither the directory nor the tail.
  EXPECT_EQ(file.first_entry, 0x0100);
  EXPECT_EQ(file.stream_bytes,
            static_cast<std::int64_t>(expected.bytes().size() - DATA_START - kTail.size()));
}

TEST(SongWriter, EntryZeroOfTheBaseAndLoneTailKept) {
  // A base of no streams whose entry 0 is not the blank one, with bytes
  // after its (empty) stream data.
  SongBuilder base;
  // Equal entries from 0 to the end mark mean that no slot has a paragraph, so the tail begins
  // straight after the directory.
  base.entries(0, END_MARK_SLOT, 0x0042).append(kTail);
  const SongToWrite one = song("One", {{16, events({bar(1, METER_4_4), end_track()})}});
  const std::vector<NumberedSong> songs = {{9, &one}};

  SongBuilder expected;
  // The new stream goes in between the directory and the tail. Its slot is 9 * 17 + 16 = 169, so
  // entries 0 to 169 stay at 0x0042 and those from 170 on go up.
  expected.streams({{song_track_slot(9, 16), one.streams[16]}}, 0x0042).append(kTail);
  put_record(expected, 9, one.record);

  const WrittenSongFile file = write_song_file(base.bytes(), songs);
  ASSERT_EQ(file.fault, SongWriteFault::none);
  EXPECT_EQ(file.bytes, expected.bytes());
}

TEST(SongWriter, RefusesBasesItCannotKeepWhole) {
  SongBuilder with_streams = base_without_streams();
  with_streams.streams(base_streams());
  const std::size_t size = with_streams.bytes().size();
  struct Case {
    const char* what;
    Bytes base;
    BaseCheck check;
    std::int64_t position;
  };
  // For a table that goes down, the position is that of the lower entry: entry 100 lies at 3176 +
  // 2 * 100. For a directory cut short or streams past the end it is the length of the file, where
  // the bytes run out. The last two cases are the nearest bases that must be taken.
  const std::vector<Case> cases = {
      {"shorter than a header", Bytes{'K', 'O', 'R', 'G', 0x39}, {BaseFault::not_a_song_file}, 0},
      {"no magic", SongBuilder().byte(0, 'k').bytes(), {BaseFault::not_a_song_file}, 0},
      {"directory cut short",
       SongBuilder().cut(DATA_START - 1).bytes(),
       {BaseFault::directory_cut_short},
       DATA_START - 1},
      {"an entry below the one before it",
       SongBuilder(with_streams).entry(100, 0x00FF).bytes(),
       {BaseFault::table_goes_down, 100},
       3176 + 200},
      {"entry 1 below entry 0",
       SongBuilder().entry(0, 0x123D).bytes(),
       {BaseFault::table_goes_down, 1},
       3178},
      {"the end mark below the last pattern entry",
       SongBuilder(with_streams).entry(END_MARK_SLOT, 0x0100).bytes(),
       {BaseFault::table_goes_down, END_MARK_SLOT},
       3176 + 540},
      {"streams a byte past the end",
       SongBuilder(with_streams).cut(size - 1).bytes(),
       {BaseFault::streams_past_end, 0, static_cast<std::int64_t>(size)},
       static_cast<std::int64_t>(size - 1)},
      {"streams that end with the file", with_streams.bytes(), {}, 0},
      {"the blank directory alone", SongBuilder().bytes(), {}, 0},
  };
  const SongToWrite one = song("One", {{16, events({bar(1, METER_4_4), end_track()})}});
  const std::vector<NumberedSong> songs = {{1, &one}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Three ways to the same verdict are compared for each base: the check in memory, the read
    // through SongFile, and the refusal by write_song_file.
    const BaseCheck check = check_base(c.base);
    EXPECT_EQ(check.fault, c.check.fault);
    EXPECT_EQ(check.entry, c.check.entry);
    EXPECT_EQ(check.streams_end, c.check.streams_end);
    EXPECT_EQ(base_fault_position(check, c.base.size()), c.position);
    // Read from its file by its table, the same verdict at the same byte.
    const SongBaseRead read = read_song_base(*SongFile::from_bytes(c.base));
    EXPECT_EQ(read.check.fault, c.check.fault);
    EXPECT_EQ(read.check.entry, c.check.entry);
    EXPECT_EQ(read.check.streams_end, c.check.streams_end);
    if (c.check.fault == BaseFault::none) {
      // These bases have no tail, so the part that is held is the whole base.
      EXPECT_EQ(read.bytes, c.base);
    } else {
      EXPECT_EQ(base_fault_position(read.check, static_cast<std::size_t>(read.size)), c.position);
    }
    const WrittenSongFile file = write_song_file(c.base, songs);
    if (c.check.fault == BaseFault::none) {
      EXPECT_EQ(file.fault, SongWriteFault::none);
    } else {
      EXPECT_EQ(file.fault, SongWriteFault::base_refused);
      EXPECT_EQ(file.base.fault, c.check.fault);
      // A refused base gives no bytes at all, not a partly written file.
      EXPECT_TRUE(file.bytes.empty());
    }
  }
}

// A base read by its table: its bytes up to the end of its last stream are
// held, the bytes after it are written out from the file, and the file
// written is the one of the whole base in memory.
TEST(SongBase, HeldUpToItsLastStreamAndItsTailCopiedFromTheFile) {
  SongBuilder with_streams = base_without_streams();
  with_streams.streams(base_streams());
  const Bytes streams = with_streams.bytes();
  // The length is 786437, five more than a multiple of 256 KiB, so a copy in blocks of that size
  // has a short last one. Since 7 is odd, the byte values repeat only after 256 bytes, and a
  // smaller shift in the copy shows.
  Bytes tail(3 * 256 * 1024 + 5);
  for (std::size_t i = 0; i < tail.size(); ++i) tail[i] = static_cast<std::uint8_t>(i * 7 + 1);
  Bytes whole = streams;
  append(whole, tail);
  const auto end = static_cast<std::int64_t>(streams.size());

  // A disk that fails from the first byte after the last stream on: the
  // base is taken all the same, since no read goes there.
  const SongBaseRead read = read_song_base(*support::open_failing_at(whole, end));
  ASSERT_EQ(read.check.fault, BaseFault::none);
  EXPECT_EQ(read.bytes, streams);

  const SongToWrite one = song("One", {{16, events({bar(1, METER_4_4), end_track()})}});
  const std::vector<NumberedSong> songs = {{1, &one}};
  const WrittenSongFile from_held = write_song_file(read.bytes, songs);
  const WrittenSongFile from_whole = write_song_file(whole, songs);
  ASSERT_EQ(from_held.fault, SongWriteFault::none);
  // The string begins with the file written from the held part, and the sink adds the tail behind
  // it. Together they must equal the file written from the whole base.
  std::string written(from_held.bytes.begin(), from_held.bytes.end());
  {
    // The inner block ends the sink's life before the string is compared below.
    OutputSink out(written);
    const BaseTailCopy copy = copy_base_tail(*SongFile::from_bytes(whole), end, out);
    EXPECT_EQ(copy.fault, BaseFault::none);
    EXPECT_EQ(copy.bytes, static_cast<std::int64_t>(tail.size()));
  }
  // Compared as a bool, so a mismatch does not print two strings of more than 786437 bytes each.
  EXPECT_TRUE(written == std::string(from_whole.bytes.begin(), from_whole.bytes.end()));

  // A tail that the disk cannot read to its end.
  std::string cut;
  OutputSink out(cut);
  // The failing byte lies 300000 into the tail of 786437, so the copy has a good part to read
  // before the error. The disk's error number must come back along with the fault.
  const BaseTailCopy failed =
      copy_base_tail(*support::open_failing_at(whole, end + 300000), end, out);
  EXPECT_EQ(failed.fault, BaseFault::cannot_read);
  EXPECT_EQ(failed.error, EIO);
}

TEST(SongBase, AReadThatFailsOrNeverEndsIsRefusedWhereItIs) {
  SongBuilder with_streams = base_without_streams();
  with_streams.streams(base_streams());
  const Bytes streams = with_streams.bytes();
  // One failure in the header, one inside the directory and one at the last stream byte, so each
  // stage of the read meets one.
  for (const std::int64_t at :
       {std::int64_t{3}, std::int64_t{2000}, static_cast<std::int64_t>(streams.size()) - 1}) {
    SCOPED_TRACE(at);
    const SongBaseRead read = read_song_base(*support::open_failing_at(streams, at));
    EXPECT_EQ(read.check.fault, BaseFault::cannot_read);
    EXPECT_EQ(read.check.error, EIO);
  }
  // Endless bytes that cannot begin a song file are refused at their first.
  OpenedSongFile zeros = SongFile::open("/dev/zero");
  // Asserted, since the next line dereferences the file.
  ASSERT_EQ(zeros.fault, FileFault::none);
  EXPECT_EQ(read_song_base(*zeros.file).check.fault, BaseFault::not_a_song_file);
}

TEST(SongWriter, NoEntryPastTheLargest) {
  // The blank entry 0 is 0x123C: 65535 - 0x123C paragraphs fit in all.
  constexpr std::size_t room = 0xFFFF - BLANK_STREAM_ENTRY;
  SongBuilder kept;
  // Leaves ten paragraphs free. A new song of 160 bytes just fits, while one of 164 needs an
  // eleventh and would bring entry 270 to 65536.
  kept.streams({{song_track_slot(4, 0), Bytes(16 * (room - 10), 0)}}, BLANK_STREAM_ENTRY);
  struct Case {
    const char* what;
    Bytes base;
    std::size_t written_bytes;
    SongWriteFault fault;
  };
  const std::vector<Case> cases = {
      {"entry 270 at 65535", SongBuilder().bytes(), 16 * room, SongWriteFault::none},
      {"entry 270 at 65535, the last paragraph part full", SongBuilder().bytes(), 16 * room - 15,
       SongWriteFault::none},
      {"entry 270 at 65536", SongBuilder().bytes(), 16 * room + 1,
       SongWriteFault::too_many_paragraphs},
      {"with the base's paragraphs, at 65535", kept.bytes(), 16 * 10, SongWriteFault::none},
      {"with the base's paragraphs, at 65536", kept.bytes(), 16 * 10 + 4,
       SongWriteFault::too_many_paragraphs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SongToWrite big = song("Big", {{0, Bytes(c.written_bytes, 0)}});
    const std::vector<NumberedSong> songs = {{2, &big}};
    const WrittenSongFile file = write_song_file(c.base, songs);
    EXPECT_EQ(file.fault, c.fault);
    // The sizes a message says: the streams as they would be, and entry 0.
    const std::size_t kept_bytes = c.base.size() - DATA_START;
    // The size is rounded up to whole paragraphs: 164 bytes count as (164 + 15) / 16 * 16 = 176.
    // It is filled in for a refused write too.
    EXPECT_EQ(file.stream_bytes,
              static_cast<std::int64_t>(kept_bytes + (c.written_bytes + 15) / 16 * 16));
    EXPECT_EQ(file.first_entry, BLANK_STREAM_ENTRY);
    if (c.fault == SongWriteFault::none) {
      // Each case that succeeds fills the room to its last paragraph, so one size and one end mark
      // hold for all of them.
      EXPECT_EQ(file.bytes.size(), DATA_START + 16 * room);
      EXPECT_EQ(read_le16(file.bytes, STREAM_TABLE_POSITION + 2 * END_MARK_SLOT), 0xFFFF);
    } else {
      EXPECT_TRUE(file.bytes.empty());
    }
  }
}

TEST(SongWriter, EachSongNumberOnceAndWithinTheFile) {
  const SongToWrite one = song("One", {{16, events({bar(1, METER_4_4), end_track()})}});
  // A number above 9, one below 0, the same number twice, and a valid number with no song behind
  // it all give the same fault.
  for (const std::vector<NumberedSong>& songs : std::vector<std::vector<NumberedSong>>{
           {{10, &one}}, {{-1, &one}}, {{4, &one}, {4, &one}}, {{4, nullptr}}}) {
    EXPECT_EQ(write_song_file(songs).fault, SongWriteFault::bad_song_number);
  }
}

TEST(SongNumbers, FromTheFirstGivenOrTheEmptySongsOfTheBase) {
  SongBuilder base;
  // One stream in any slot makes a song used: songs 0 and 2 have just slot 16, song 9 just slot 0.
  // That leaves seven empty songs.
  base.streams({{song_track_slot(0, 16), stream({bar(1, METER_4_4)})},
                {song_track_slot(2, 16), stream({bar(1, METER_4_4)})},
                {song_track_slot(9, 0), stream({bar(1, METER_4_4)})}});
  const std::vector<int> empty = empty_songs(base.bytes());
  EXPECT_EQ(empty, (std::vector<int>{1, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(empty_songs(blank_song_file()), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

  struct Case {
    const char* what;
    std::optional<int> first;
    std::size_t count;
    std::optional<std::vector<int>> numbers;
  };
  // With a first number, the songs run on from it whether empty or not, and there is no result if
  // the run passes 9, as 9 and 10 would. Without one, the lowest empty songs are taken, and asking
  // for 8 of the 7 gives no result instead of a shorter list.
  const std::vector<Case> cases = {
      {"from K on, used songs too", 2, 3, std::vector<int>{2, 3, 4}},
      {"up to song 9", 8, 2, std::vector<int>{8, 9}},
      {"past song 9", 9, 2, std::nullopt},
      {"the empty songs, lowest first", std::nullopt, 3, std::vector<int>{1, 3, 4}},
      {"every empty song", std::nullopt, 7, std::vector<int>{1, 3, 4, 5, 6, 7, 8}},
      {"more songs than empty ones", std::nullopt, 8, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(song_numbers(c.first, empty, c.count), c.numbers);
  }
}

}  // namespace
}  // namespace sngdump
