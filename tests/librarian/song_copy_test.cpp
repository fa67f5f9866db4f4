// Songs copied between song files: the whole bytes of a tiny copy, the
// numbers the called patterns take (kept, shared, renumbered, none free),
// songs cleared and patterns pruned, the slots of a source as they are taken
// (past its end, in use with no extent, an empty song), where songs go, and
// the size limit.
#include <sngdump/librarian/song_copy.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "song_builder.h"
#include <sngdump/songfile/blank_image.h>
#include <sngdump/songfile/bytes.h>
#include <sngdump/songfile/song_image.h>
#include <sngdump/songtime/song_time.h>

namespace sngdump {
namespace {

using support::Bytes;
using support::SongBuilder;
using namespace support::build;

// A one-bar pattern of one drum note.
Bytes drum(int key) {
  return stream({bar(1, METER_4_4), note(0, key, 100, 24)});
}

// A track that calls the given patterns from bar 1 on, one a bar.
Bytes calling(std::initializer_list<int> patterns) {
  Bytes bytes;
  int b = 1;
  for (const int p : patterns) {
    const Bytes call = support::events({bar(b++, METER_4_4, PATTERN, p)});
    bytes.insert(bytes.end(), call.begin(), call.end());
  }
  const Bytes end = stream({note(0, 60, 100, BEAT)});
  bytes.insert(bytes.end(), end.begin(), end.end());
  return bytes;
}

SongBuilder& entry_of_pattern(SongBuilder& file, int p, std::uint8_t b0, std::uint8_t b1) {
  const std::size_t at =
      PATTERN_ENTRIES_POSITION + static_cast<std::size_t>(p) * PATTERN_ENTRY_SIZE;
  return file.byte(at, b0).byte(at + 1, b1);
}

// The pattern numbers that the bar events of a stream call, marks 1..3, in
// file order (100..255 among them).
std::vector<int> calls_in(const SongImage& image, StreamSlot s) {
  std::vector<int> calls;
  const Stream stream = image.stream(s);
  for (std::size_t i = 0; i < stream.size(); ++i) {
    const SequenceEvent e = stream.event(i);
    if (e.is_bar() && e.pattern_mark() != 0) calls.push_back(e.pattern_number());
  }
  return calls;
}

// A pattern's entry and the bytes of its extent.
struct PatternView {
  std::array<std::uint8_t, PATTERN_ENTRY_SIZE> entry{};
  Bytes stream;
  bool operator==(const PatternView&) const = default;
};

PatternView pattern_of(const Bytes& file, int p) {
  const SongImage image = support::read_image(file).value();
  PatternView view;
  view.entry = image.directory().patterns[static_cast<std::size_t>(p)].bytes;
  const StreamExtent extent = stream_extent(image.table(), FIRST_PATTERN_SLOT + p);
  view.stream = Bytes(file.begin() + extent.position,
                      file.begin() + extent.position + static_cast<std::ptrdiff_t>(extent.length));
  return view;
}

SongCopy copy(const Bytes& base, const CopyOptions& options, const std::vector<SongToCopy>& songs) {
  return copy_songs(base, options, songs);
}

TEST(SongCopy, ATinyCopyByteForByte) {
  // The base: song 0 calls pattern 5, a kick. The source: song 2, "Ditty",
  // calls its own pattern 5, a snare with an entry of its own, and sets the
  // tempo. Song 2 goes to song 1, the first empty one; pattern 5 is taken,
  // so the snare takes the lowest free number, 0, and the call follows it.
  SongBuilder base;
  base.streams({{song_track_slot(0, 0), stream({bar(1, METER_4_4, PATTERN, 5)})},
                {FIRST_PATTERN_SLOT + 5, stream({note(0, 36, 100, 24)})}},
               BLANK_STREAM_ENTRY);
  SongBuilder source;
  source.name(2, "Ditty");
  source.streams(
      {{song_track_slot(2, 0), stream({bar(1, METER_4_4, PATTERN, 5), note(0, 60, 100, BEAT)})},
       {song_track_slot(2, 16), stream({tempo(120)})},
       {FIRST_PATTERN_SLOT + 5, stream({note(0, 38, 90, 12)})}});
  entry_of_pattern(source, 5, 0x20, 0x02);
  const SongImage image = support::read_image(source.bytes()).value();

  const SongCopy result = copy(base.bytes(), {}, {{&image, 2, std::nullopt}});
  ASSERT_EQ(result.fault, CopyFault::none);

  Bytes expected = {'K', 'O', 'R', 'G', 0x39, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int k = 0; k < SONG_COUNT; ++k) {
    std::array<std::uint8_t, SONG_RECORD_SIZE> record{};
    init_song_record(record);
    // Song 1 is the source's record 2, byte for byte.
    if (k == 1) std::copy_n(source.bytes().begin() + 16 + 2 * 296, 296, record.begin());
    expected.insert(expected.end(), record.begin(), record.end());
  }
  expected.insert(expected.end(), {0x20, 0x02});
  for (int e = 1; e < PATTERN_COUNT; ++e) expected.insert(expected.end(), {19, 1});
  const auto entries = [&expected](std::uint16_t entry, int count) {
    for (int i = 0; i < count; ++i) {
      expected.push_back(static_cast<std::uint8_t>(entry & 0xFF));
      expected.push_back(static_cast<std::uint8_t>(entry >> 8));
    }
  };
  entries(0x123C, 1);    // entry 0; slot 0, a paragraph
  entries(0x123D, 17);   // entries 1..17; slot 17 (song 1 track 1), a paragraph
  entries(0x123E, 16);   // entries 18..33; slot 33 (song 1 track 17), a paragraph
  entries(0x123F, 137);  // entries 34..170; slot 170 (pattern 0), a paragraph
  entries(0x1240, 5);    // entries 171..175; slot 175 (pattern 5), a paragraph
  entries(0x1241, 95);   // entries 176..270
  ASSERT_EQ(expected.size(), DATA_START);
  expected.insert(expected.end(), {
                                      0x00, 0x60, 0x05, 0x53, 0x00, 0x70, 0x00, 0x00,  // slot 0
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
                                      0x00, 0x60, 0x00, 0x53, 0x00, 0xE4, 0x60, 0x78,  // slot 17
                                      0x00, 0x70, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
                                      0x00, 0x40, 0x6B, 0x5A, 0x00, 0x70, 0x00, 0x00,  // slot 33
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
                                      0x00, 0xDA, 0x0C, 0x4C, 0x00, 0x70, 0x00, 0x00,  // slot 170
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
                                      0x00, 0xE4, 0x18, 0x48, 0x00, 0x70, 0x00, 0x00,  // slot 175
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
                                  });
  EXPECT_EQ(result.written.bytes, expected);
  ASSERT_EQ(result.songs.size(), 1u);
  EXPECT_EQ(result.songs[0].number, 1);
  EXPECT_EQ(result.songs[0].patterns_copied, 1);
  EXPECT_EQ(result.songs[0].calls_renumbered, 1);
  EXPECT_FALSE(result.songs[0].replaced);
}

// The source of the numbering cases. Song 0 calls pattern 3 (twice), 7
// (marked "(H)") and 200, which calls nothing; song 1 calls 3; song 2 calls
// 4, whose slot is not in use.
Bytes numbering_source() {
  SongBuilder source;
  source.streams({{song_track_slot(0, 0), calling({3, 3, 200})},
                  {song_track_slot(0, 9), stream({bar(1, METER_4_4, PATTERN_H, 7)})},
                  {song_track_slot(1, 0), calling({3})},
                  {song_track_slot(2, 0), calling({4})},
                  {FIRST_PATTERN_SLOT + 3, drum(36)},
                  {FIRST_PATTERN_SLOT + 7, drum(38)}});
  entry_of_pattern(source, 3, 0x21, 0x01);
  return source.bytes();
}

// A base whose song 5 calls the given patterns, and that holds them.
Bytes base_with(const std::map<int, Bytes>& patterns, std::initializer_list<int> calls,
                const std::map<int, std::array<std::uint8_t, 2>>& pattern_entries = {}) {
  SongBuilder base;
  std::map<StreamSlot, Bytes> streams = {{song_track_slot(5, 0), calling(calls)}};
  for (const auto& [p, bytes] : patterns) streams[FIRST_PATTERN_SLOT + p] = bytes;
  base.streams(streams);
  for (const auto& [p, entry] : pattern_entries) entry_of_pattern(base, p, entry[0], entry[1]);
  return base.bytes();
}

TEST(SongCopy, PatternsKeptSharedOrRenumbered) {
  const Bytes source_bytes = numbering_source();
  const SongImage source = support::read_image(source_bytes).value();
  const PatternView three = pattern_of(source_bytes, 3);
  const PatternView seven = pattern_of(source_bytes, 7);

  // Every pattern 0..99 in use and unlike the source's.
  std::map<int, Bytes> all;
  for (int p = 0; p < PATTERN_COUNT; ++p) all[p] = drum(40 + p % 40);

  struct Case {
    const char* what;
    Bytes base;
    std::vector<int> songs;                           // of the source, in order
    std::vector<std::vector<int>> calls;              // of each song's slot 0, as written
    std::map<int, PatternView> patterns;              // patterns of the file written
    std::vector<std::array<std::int64_t, 3>> counts;  // copied, shared, renumbered
  };
  const std::vector<Case> cases = {
      {"free numbers: each pattern keeps its own",
       base_with({}, {}),
       {0},
       {{3, 3, 200}},
       {{3, three}, {7, seven}},
       {{2, 0, 0}}},
      {"the same pattern at its number is shared",
       base_with({{3, drum(36)}}, {3}, {{3, {0x21, 0x01}}}),
       {0},
       {{3, 3, 200}},
       {{3, three}, {7, seven}},
       {{1, 1, 0}}},
      {"the same pattern at another number is shared there",
       base_with({{3, drum(40)}, {6, drum(36)}}, {3, 6}, {{6, {0x21, 0x01}}}),
       {0},
       {{6, 6, 200}},
       {{6, three}, {7, seven}},
       {{1, 1, 2}}},
      {"alike but for the entry is not the same",
       base_with({{3, drum(40)}, {6, drum(36)}}, {3, 6}),
       {0},
       {{0, 0, 200}},
       {{0, three}, {7, seven}},
       {{2, 0, 2}}},
      {"a number taken: the lowest free one",
       base_with({{3, drum(40)}}, {}),
       {0},
       {{0, 0, 200}},
       {{0, three}, {3, pattern_of(base_with({{3, drum(40)}}, {}), 3)}, {7, seven}},
       {{2, 0, 2}}},
      {"a number that a song that stays calls is not free",
       base_with({{3, drum(40)}}, {0, 1}),
       {0},
       {{2, 2, 200}},
       {{2, three}, {7, seven}},
       {{2, 0, 2}}},
      {"two songs copied call one pattern: copied once, then shared",
       base_with({{3, drum(40)}}, {3}),
       {0, 1},
       {{0, 0, 200}, {0}},
       {{0, three}},
       {{2, 0, 2}, {0, 1, 1}}},
      {"a call of a pattern not in use stays: the file's is the same",
       base_with({{3, drum(40)}}, {3}),
       {2},
       {{4}},
       {{4, PatternView{{19, 1}, {}}}},
       {{0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<SongToCopy> songs;
    for (const int k : c.songs) songs.push_back({&source, k, std::nullopt});
    const SongCopy result = copy(c.base, {}, songs);
    ASSERT_EQ(result.fault, CopyFault::none);
    const SongImage written = support::read_image(result.written.bytes).value();
    for (std::size_t i = 0; i < c.songs.size(); ++i) {
      const CopiedSong& song = result.songs[i];
      EXPECT_EQ(calls_in(written, song_track_slot(song.number, 0)), c.calls[i]) << i;
      EXPECT_EQ(song.patterns_copied, c.counts[i][0]) << i;
      EXPECT_EQ(song.patterns_shared, c.counts[i][1]) << i;
      EXPECT_EQ(song.calls_renumbered, c.counts[i][2]) << i;
    }
    for (const auto& [p, view] : c.patterns) {
      EXPECT_EQ(pattern_of(result.written.bytes, p), view) << "pattern " << p;
    }
    // The base's song 5 still calls what it called.
    EXPECT_EQ(calls_in(written, song_track_slot(5, 0)),
              calls_in(support::read_image(c.base).value(), song_track_slot(5, 0)));
  }

  const SongCopy none_free = copy(base_with(all, {}), {}, {{&source, 1, {}}, {&source, 0, {}}});
  EXPECT_EQ(none_free.fault, CopyFault::no_free_pattern);
  EXPECT_EQ(none_free.song, 0u);
  EXPECT_EQ(none_free.pattern, 3);
  EXPECT_TRUE(none_free.written.bytes.empty());
}

// Calls of one pattern in bars one after the other play its bars in turn, so
// two patterns of the same bytes that a song calls one after the other stay
// two: made one, they would play bar 1 of the pattern where bar 0 played.
TEST(SongCopy, PatternsOfTheSameBytesOfOneSongStayApart) {
  SongBuilder source;
  source.streams({{song_track_slot(0, 0), calling({3, 4})},
                  {FIRST_PATTERN_SLOT + 3, drum(36)},
                  {FIRST_PATTERN_SLOT + 4, drum(36)}});
  const Bytes source_bytes = source.bytes();
  const SongImage image = support::read_image(source_bytes).value();
  struct Case {
    const char* what;
    Bytes base;
    std::vector<int> calls;              // of slot 0, as written
    std::array<std::int64_t, 3> counts;  // copied, shared, renumbered
  };
  const std::vector<Case> cases = {
      {"into free numbers: each keeps its own", base_with({}, {}), {3, 4}, {2, 0, 0}},
      {"the base holds it at another number: one shares it, the other is copied",
       base_with({{3, drum(40)}, {4, drum(41)}, {6, drum(36)}}, {3, 4, 6}),
       {6, 0},
       {1, 1, 2}},
      {"the base holds it at both numbers: both shared",
       base_with({{3, drum(36)}, {4, drum(36)}}, {3, 4}),
       {3, 4},
       {0, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SongCopy result = copy(c.base, {}, {{&image, 0, std::nullopt}});
    ASSERT_EQ(result.fault, CopyFault::none);
    const SongImage written = support::read_image(result.written.bytes).value();
    const CopiedSong& song = result.songs[0];
    EXPECT_EQ(calls_in(written, song_track_slot(song.number, 0)), c.calls);
    EXPECT_EQ(song.patterns_copied, c.counts[0]);
    EXPECT_EQ(song.patterns_shared, c.counts[1]);
    EXPECT_EQ(song.calls_renumbered, c.counts[2]);
  }
}

TEST(SongCopy, PruningEmptiesWhatOnlyAReplacedSongCalled) {
  // Song 5 of the base, replaced below, is the only caller of pattern 3;
  // song 6 stays and calls pattern 8.
  SongBuilder base_file;
  base_file.streams({{song_track_slot(5, 0), calling({3})},
                     {song_track_slot(6, 0), calling({8})},
                     {FIRST_PATTERN_SLOT + 3, drum(40)},
                     {FIRST_PATTERN_SLOT + 8, drum(41)}});
  entry_of_pattern(base_file, 3, 0x30, 0x01);
  const Bytes base = base_file.bytes();
  const Bytes source_bytes = numbering_source();
  const SongImage source = support::read_image(source_bytes).value();
  const PatternView blank{{19, 1}, {}};

  CopyOptions options;
  options.first_song = 5;
  const SongCopy kept = copy(base, options, {{&source, 1, std::nullopt}});
  ASSERT_EQ(kept.fault, CopyFault::none);
  EXPECT_EQ(kept.patterns_pruned, 0);
  EXPECT_EQ(pattern_of(kept.written.bytes, 3), pattern_of(base, 3));
  EXPECT_EQ(pattern_of(kept.written.bytes, 0), pattern_of(source_bytes, 3));
  EXPECT_EQ(calls_in(support::read_image(kept.written.bytes).value(), song_track_slot(5, 0)),
            std::vector<int>{0});
  ASSERT_TRUE(kept.songs[0].replaced);

  options.prune = true;
  const SongCopy pruned = copy(base, options, {{&source, 1, std::nullopt}});
  ASSERT_EQ(pruned.fault, CopyFault::none);
  EXPECT_EQ(pruned.patterns_pruned, 1);
  EXPECT_EQ(pattern_of(pruned.written.bytes, 3), pattern_of(source_bytes, 3));
  EXPECT_EQ(pattern_of(pruned.written.bytes, 8), pattern_of(base, 8));
  EXPECT_EQ(calls_in(support::read_image(pruned.written.bytes).value(), song_track_slot(5, 0)),
            std::vector<int>{3});
  EXPECT_EQ(pruned.songs[0].calls_renumbered, 0);

  // Clearing song 6 and pruning, with no song copied: song 6 is blank, and
  // both patterns are emptied, the blank entry in place of song 5's own.
  CopyOptions clear_only;
  clear_only.cleared[6] = true;
  clear_only.first_song = std::nullopt;
  clear_only.prune = true;
  const SongCopy cleared = copy(base, clear_only, {});
  ASSERT_EQ(cleared.fault, CopyFault::none);
  EXPECT_EQ(cleared.patterns_pruned, 1);
  std::map<StreamSlot, Bytes> streams = {{song_track_slot(5, 0), calling({3})},
                                         {FIRST_PATTERN_SLOT + 3, drum(40)}};
  SongBuilder expected;
  expected.streams(streams);
  entry_of_pattern(expected, 3, 0x30, 0x01);
  EXPECT_EQ(cleared.written.bytes, expected.bytes());
  EXPECT_EQ(pattern_of(cleared.written.bytes, 8), blank);

  // Clearing alone keeps every pattern.
  clear_only.prune = false;
  const SongCopy cleared_kept = copy(base, clear_only, {});
  EXPECT_EQ(pattern_of(cleared_kept.written.bytes, 8), pattern_of(base, 8));
}

TEST(SongCopy, SlotsAsTheSourceHoldsThem) {
  // Song 9's tempo track, the last stream of its file, and pattern 2, the
  // last of another, end 8 and 24 bytes past the end of their files.
  SongBuilder tail_file;
  tail_file.streams({{song_track_slot(9, 16), stream({tempo(100), tempo(110), tempo(120)})}});
  const Bytes tail_whole = tail_file.bytes();
  const SongImage tail = support::read_image(tail_file.cut(tail_whole.size() - 8).bytes()).value();
  SongBuilder pattern_file;
  pattern_file.streams(
      {{song_track_slot(0, 0), calling({2})}, {FIRST_PATTERN_SLOT + 2, Bytes(48, 0x11)}});
  const SongImage cut_pattern =
      support::read_image(pattern_file.cut(pattern_file.bytes().size() - 24).bytes()).value();
  // Song 1's track 2 is in use with an entry that goes down; song 3 is empty
  // by its entries though slots inside it are in use.
  SongBuilder odd_file;
  odd_file.streams({{song_track_slot(1, 16), stream({tempo(100)})},
                    {song_track_slot(3, 5), stream({tempo(90)})}});
  odd_file.entry(song_track_slot(1, 1), 0x0101);
  odd_file.entry(song_track_slot(3, 0), 0x0102).entry(song_track_slot(4, 0), 0x0102);
  const SongImage odd = support::read_image(odd_file.bytes()).value();
  ASSERT_TRUE(song_is_empty(odd.table(), 3));
  ASSERT_TRUE(odd.slot_is_used(song_track_slot(3, 5)));

  const SongCopy result = copy(blank_song_file(), {},
                               {{&tail, 9, std::nullopt},
                                {&cut_pattern, 0, std::nullopt},
                                {&odd, 1, std::nullopt},
                                {&odd, 3, std::nullopt},
                                {&odd, 1, std::nullopt}});
  ASSERT_EQ(result.fault, CopyFault::none);
  const Bytes& file = result.written.bytes;
  const SongImage written = support::read_image(file).value();
  const auto slot_bytes = [&](StreamSlot s) {
    const StreamExtent extent = stream_extent(written.table(), s);
    return Bytes(file.begin() + extent.position,
                 file.begin() + extent.position + static_cast<std::ptrdiff_t>(extent.length));
  };
  // Past the end: the bytes there were, then zeros; each stream counted.
  Bytes tempos = stream({tempo(100), tempo(110), tempo(120)});
  tempos.resize(32, 0);
  std::fill(tempos.end() - 8, tempos.end(), 0);
  EXPECT_EQ(slot_bytes(song_track_slot(0, 16)), tempos);
  EXPECT_EQ(result.songs[0].streams_cut_short, 1);
  Bytes pattern(48, 0x11);
  std::fill(pattern.end() - 24, pattern.end(), 0);
  EXPECT_EQ(slot_bytes(FIRST_PATTERN_SLOT + 2), pattern);
  EXPECT_EQ(result.songs[1].patterns_copied, 1);
  EXPECT_EQ(result.songs[1].streams_cut_short, 1);
  // In use with no extent: one paragraph of zeros, still in use.
  for (const int j : {2, 4}) {
    EXPECT_TRUE(written.slot_is_used(song_track_slot(j, 1)));
    EXPECT_EQ(slot_bytes(song_track_slot(j, 1)), Bytes(16, 0));
    Bytes tempo_stream = stream({tempo(100)});
    tempo_stream.resize(16, 0);
    EXPECT_EQ(slot_bytes(song_track_slot(j, 16)), tempo_stream);
    EXPECT_EQ(result.songs[static_cast<std::size_t>(j)].streams_cut_short, 0);
  }
  // The empty song: its record alone, no slot in use.
  EXPECT_TRUE(song_is_empty(written.table(), 3));
  for (int t = 0; t < TRACK_SLOTS_PER_SONG; ++t) {
    EXPECT_FALSE(written.slot_is_used(song_track_slot(3, t))) << t;
  }
  EXPECT_EQ(written.directory().songs[3].bytes, odd.directory().songs[3].bytes);
}

TEST(SongCopy, WhereTheSongsGo) {
  // Songs 1 and 4 of the base are in use.
  SongBuilder base_file;
  base_file.name(1, "One").name(4, "Four   \x01");
  base_file.streams({{song_track_slot(1, 16), stream({tempo(90)})},
                     {song_track_slot(4, 16), stream({tempo(90)})}});
  const Bytes base = base_file.bytes();
  const SongImage source = support::read_image(numbering_source()).value();
  const auto name_of = [](const char* text) {
    std::array<std::uint8_t, SONG_NAME_SIZE> field{};
    std::copy_n(text, SONG_NAME_SIZE, field.begin());
    return field;
  };
  struct Case {
    const char* what;
    CopyOptions options;
    std::size_t songs;
    std::optional<std::vector<int>> numbers;
    std::vector<bool> replaces;
  };
  CopyOptions from_four;
  from_four.first_song = 4;
  CopyOptions cleared;
  cleared.cleared[1] = true;
  CopyOptions from_nine;
  from_nine.first_song = 9;
  const std::vector<Case> cases = {
      {"the empty songs of the base, lowest first", {}, 3, std::vector<int>{0, 2, 3}, {0, 0, 0}},
      {"from K on, a song in use replaced", from_four, 2, std::vector<int>{4, 5}, {1, 0}},
      {"a cleared song is empty, and replaces nothing", cleared, 2, std::vector<int>{0, 1}, {0, 0}},
      {"not enough empty songs", {}, 9, std::nullopt, {}},
      {"not enough songs from K", from_nine, 2, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<SongToCopy> songs(c.songs, {&source, 0, name_of("Copied    ")});
    EXPECT_EQ(copy_song_numbers(base, c.options, c.songs), c.numbers);
    const SongCopy result = copy(base, c.options, songs);
    if (!c.numbers) {
      EXPECT_EQ(result.fault, CopyFault::not_enough_songs);
      EXPECT_EQ(result.free_songs, free_songs(base, c.options).size());
      continue;
    }
    ASSERT_EQ(result.fault, CopyFault::none);
    const SongImage written = support::read_image(result.written.bytes).value();
    for (std::size_t i = 0; i < c.songs; ++i) {
      const CopiedSong& song = result.songs[i];
      EXPECT_EQ(song.number, (*c.numbers)[i]);
      EXPECT_EQ(song.replaced.has_value(), c.replaces[i]);
      const auto name =
          written.directory().songs[static_cast<std::size_t>(song.number)].name_field();
      EXPECT_EQ(std::string(name.begin(), name.end()), "Copied    ");
    }
  }
  const SongCopy replacing = copy(base, from_four, {{&source, 0, std::nullopt}});
  ASSERT_TRUE(replacing.songs[0].replaced);
  EXPECT_EQ(replacing.songs[0].replaced->bytes,
            support::read_image(base).value().directory().songs[4].bytes);
  EXPECT_EQ(free_songs(base, cleared), (std::vector<int>{0, 1, 2, 3, 5, 6, 7, 8, 9}));
}

TEST(SongCopy, NoFileLargerThanTheTableCounts) {
  // 40,000 paragraphs of one slot: one copy fits a blank file, two do not.
  SongBuilder big;
  big.streams({{song_track_slot(0, 0), Bytes(16 * 40000, 0x20)}});
  const SongImage image = support::read_image(big.bytes()).value();
  const SongCopy one = copy(blank_song_file(), {}, {{&image, 0, std::nullopt}});
  EXPECT_EQ(one.fault, CopyFault::none);
  const SongCopy two =
      copy(blank_song_file(), {}, {{&image, 0, std::nullopt}, {&image, 0, std::nullopt}});
  EXPECT_EQ(two.fault, CopyFault::too_many_paragraphs);
  EXPECT_EQ(two.written.stream_bytes, 2 * 16 * 40000);
  EXPECT_EQ(two.written.first_entry, BLANK_STREAM_ENTRY);
  EXPECT_TRUE(two.written.bytes.empty());

  const SongCopy refused = copy(SongBuilder().entry(7, 0).bytes(), {}, {{&image, 0, {}}});
  EXPECT_EQ(refused.fault, CopyFault::base_refused);
  EXPECT_EQ(refused.base.fault, BaseFault::table_goes_down);
}

}  // namespace
}  // namespace sngdump
