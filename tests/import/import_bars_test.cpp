// Time and bars: song time from MIDI ticks, the meters time signatures give,
// bars split to fit, the song's last bar, and songs of more than 512 bars.
#include <algorithm>

#include "import_test.h"

namespace sngdump::import_test {
namespace {

constexpr int C4 = 60;

// A beat is 96 song ticks, so the expected position is tick * 96 / division, rounded. At division
// 1000, tick 5 is 0.48 and goes to 0, while tick 6 is 0.576 and goes to 1. At division 64, tick 3
// is 4.5 and goes up to 5.
TEST(ImportTime, TicksRoundToTheNearestSongTickHalvesUp) {
  struct Case {
    std::uint16_t division;
    std::uint64_t tick;
    std::uint16_t position;
  };
  const std::vector<Case> cases = {
      {96, 95, 95}, {120, 1, 1},    {120, 119, 95}, {120, 118, 94}, {480, 2, 0},
      {480, 3, 1},  {480, 477, 95}, {1000, 5, 0},   {1000, 6, 1},   {1000, 994, 95},
      {192, 1, 1},  {192, 3, 2},    {64, 1, 2},     {64, 3, 5},  // halves go up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.division << " " << c.tick);
    MidiTrackBuilder track;
    // The controller is the probe: its position in the slot shows the rounded tick. The track ends
    // after one beat, whatever the division, so the song is a single 4/4 bar.
    track.control(c.tick, 0, 1, 64).end(c.division);
    const ImportedSong made = song(MidiFileBuilder(1, c.division).track(track).bytes());
    EXPECT_EQ(slot(made, 0), hex({bar(0), SequenceEvent::control(c.position, 1, 64), end()}));
  }
}

// The bar events of slot 16 for a song of the given conductor track and a
// part that holds a note at 0 and ends at end.
std::string bars_of(MidiTrackBuilder conductor, std::uint64_t end, ImportCounts* counts = nullptr) {
  MidiTrackBuilder part;
  // The note gives the part something to store, and the end sets how many bars the song needs.
  part.note(0, 10, 0, C4, 100).end(end);
  const ImportedSong made = song(MidiFileBuilder().track(conductor).track(part).bytes());
  if (counts != nullptr) *counts = made.counts;
  return slot(made, 16);
}

// A meter is judged by its length of numerator * 384 / 2^power ticks. One without a code of its
// own takes a code of equal length, as 6/32 and 12/64 are both 72 ticks and become 3/16, or is
// split into several bars.
TEST(ImportBars, MetersKeptMappedSplitAndLeftOut) {
  struct Case {
    const char* name;
    int numerator, power;
    std::uint64_t end;  // two bars of the meter
    std::string bars;
    std::uint64_t left_out;
  };
  // 10/4 is 960 ticks and becomes two bars of 480; 17/16 is 408 and becomes 216 + 192. The 3/1
  // case ends after 1152 ticks, a single bar of its meter, which gives two bars of 576. 5/32 is 60
  // ticks, not a whole number of sixteenths, so it is left out and the bars stay 4/4.
  const std::vector<Case> cases = {
      {"3/4 kept", 3, 2, 576, hex({bar(0, M3_4), bar(1, M3_4), end()}), 0},
      {"6/8 kept", 6, 3, 576, hex({bar(0, M6_8), bar(1, M6_8), end()}), 0},
      {"12/8 kept with nothing near its end", 12, 3, 1152,
       hex({bar(0, M12_8), bar(1, M12_8), end()}), 0},
      {"3/16 kept", 3, 4, 144, hex({bar(0, M3_16), bar(1, M3_16), end()}), 0},
      {"2/2 as 4/4", 2, 1, 768, hex({bar(0), bar(1), end()}), 0},
      {"3/2 as 6/4", 3, 1, 1152, hex({bar(0, M6_4), bar(1, M6_4), end()}), 0},
      {"4/2 as 8/4", 4, 1, 1536, hex({bar(0, M8_4), bar(1, M8_4), end()}), 0},
      {"18/8 as 9/4", 18, 3, 1728, hex({bar(0, M9_4), bar(1, M9_4), end()}), 0},
      {"6/32 as 3/16", 6, 5, 144, hex({bar(0, M3_16), bar(1, M3_16), end()}), 0},
      {"12/64 as 3/16", 12, 6, 144, hex({bar(0, M3_16), bar(1, M3_16), end()}), 0},
      {"10/4 as 5/4 + 5/4", 10, 2, 1920,
       hex({bar(0, M5_4), bar(1, M5_4), bar(2, M5_4), bar(3, M5_4), end()}), 0},
      {"17/16 as 9/16 + 8/16", 17, 4, 816,
       hex({bar(0, 56), bar(1, 55), bar(2, 56), bar(3, 55), end()}), 0},
      {"3/1 as 12/4, 6/4 + 6/4", 3, 0, 1152, hex({bar(0, M6_4), bar(1, M6_4), end()}), 0},
      {"0/4 left out", 0, 2, 768, hex({bar(0), bar(1), end()}), 1},
      {"5/32 left out", 5, 5, 768, hex({bar(0), bar(1), end()}), 1},
      {"a denominator of 2^40 left out", 1, 40, 768, hex({bar(0), bar(1), end()}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MidiTrackBuilder conductor;
    // The conductor ends at 0, so the part's end alone decides the number of bars.
    conductor.time_signature(0, c.numerator, c.power).end(0);
    ImportCounts counts;
    EXPECT_EQ(bars_of(conductor, c.end, &counts), c.bars);
    EXPECT_EQ(counts[ImportCount::time_signatures_left_out], c.left_out);
  }
  // A time signature of fewer than two bytes is left out too.
  MidiTrackBuilder short_one;
  // 0x58 is the meta type of a time signature. Its one byte gives a numerator and no denominator,
  // so the bars stay 4/4.
  short_one.meta(0, 0x58, {3}).end(0);
  ImportCounts counts;
  EXPECT_EQ(bars_of(short_one, 768, &counts), hex({bar(0), bar(1), end()}));
  EXPECT_EQ(cli::import_counts_text(counts), "1 time signature left out");
}

// A time signature: its tick (96 a beat), numerator and power of two.
struct Signature {
  std::uint64_t tick;
  int numerator, power;
};

// A conductor track of time signatures alone, ending at its last one.
MidiTrackBuilder conductor_of(const std::vector<Signature>& signatures) {
  MidiTrackBuilder conductor;
  for (const Signature& s : signatures) conductor.time_signature(s.tick, s.numerator, s.power);
  conductor.end(conductor.last_tick());
  return conductor;
}

// A signature a whole number of sixteenths (24 ticks) into a bar can end the bar there; at other
// places it waits for the next bar start and counts as moved. One that a later signature overrides
// before it takes effect is not counted at all.
TEST(ImportBars, ATimeSignatureInsideABarCutsItShortOrWaitsForTheNextBarStart) {
  struct Case {
    const char* name;
    std::vector<Signature> signatures;
    std::uint64_t end;
    std::string bars;
    const char* counts;
  };
  // In the last case the 2/4 bar runs from 0 to 192. The signature at 100 is no multiple of 24
  // ticks in, so 3/4 starts at 192 and its bar ends at 480, where 4/4 wins over 6/8. Two 4/4 bars
  // reach 1248; the signature at 900 lies 36 ticks into the second and waits until then. In the
  // 7/16 case even a signature that repeats the meter in force restarts the bar, at 552.
  const std::vector<Case> cases = {
      {"a pickup bar of one beat before a meter change",
       {{96, 3, 2}},
       96 + 576,
       hex({bar(0, M1_4), bar(1, M3_4), bar(2, M3_4), end()}),
       ""},
      {"a bar cut short before the meter in force: 7/16",
       {{0, 4, 2}, {384 + 168, 4, 2}},
       936,
       hex({bar(0), bar(1, M7_16), bar(2), end()}),
       ""},
      {"cut short to a length with no meter: 17/16 as 9/16 + 8/16",
       {{0, 5, 2}, {408, 3, 2}},
       408 + 288,
       hex({bar(0, M9_16), bar(1, M8_16), bar(2, M3_4), end()}),
       ""},
      {"25 ticks into a bar: from the next bar start",
       {{25, 3, 2}},
       384 + 576,
       hex({bar(0), bar(1, M3_4), bar(2, M3_4), end()}),
       "1 time signature moved to a bar start"},
      {"two in one bar: the last cuts it short",
       {{96, 2, 2}, {240, 6, 3}},
       240 + 576,
       hex({bar(0, M5_8), bar(1, M6_8), bar(2, M6_8), end()}),
       ""},
      {"two in one bar: the last waits for the next bar start",
       {{96, 2, 2}, {200, 3, 2}},
       384 + 576,
       hex({bar(0), bar(1, M3_4), bar(2, M3_4), end()}),
       "1 time signature moved to a bar start"},
      {"one inside and one at the bar's end: the one at its end wins",
       {{360, 2, 2}, {384, 3, 2}},
       384 + 576,
       hex({bar(0), bar(1, M3_4), bar(2, M3_4), end()}),
       ""},
      {"25 ticks in and one at the next bar start: nothing moved",
       {{25, 2, 2}, {384, 3, 2}},
       384 + 288,
       hex({bar(0), bar(1, M3_4), end()}),
       ""},
      {"at a bar start, the last at one time wins; two moved",
       {{0, 2, 2}, {100, 3, 2}, {480, 6, 3}, {480, 4, 2}, {900, 3, 2}},
       1248 + 288,
       hex({bar(0, M2_4), bar(1, M3_4), bar(2), bar(3), bar(4, M3_4), end()}),
       "2 time signatures moved to a bar start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportCounts counts;
    EXPECT_EQ(bars_of(conductor_of(c.signatures), c.end, &counts), c.bars);
    EXPECT_EQ(cli::import_counts_text(counts), c.counts);
  }
}

// Bars of 1/16 (24 ticks), so that bar 512 comes soon, with time signatures
// moved in bars 10, 511 and 522 and one at bar 520 after which the bars are
// of 2/16: 525 bars.
MidiFileBytes long_song_of_moved_time_signatures() {
  // Bar 520 starts at tick 12480, and five bars of 48 ticks follow it, which makes 525. The
  // signatures 5 ticks into a bar cannot cut it at a sixteenth, so they have to move, even where
  // they repeat the meter in force.
  constexpr std::uint64_t BAR_520 = 520 * 24;
  MidiTrackBuilder conductor = conductor_of({{0, 1, 4},
                                             {10 * 24 + 5, 1, 4},
                                             {511 * 24 + 5, 1, 4},
                                             {BAR_520, 2, 4},
                                             {BAR_520 + 2 * 48 + 5, 2, 4}});
  MidiTrackBuilder part;
  part.note(0, 10, 0, C4, 100).end(BAR_520 + 5 * 48);
  return MidiFileBuilder().track(conductor).track(part).bytes();
}

// The same song is imported in the three modes for long songs. What matters for the counts is
// where a signature would take effect: the one at 12269 lies before the cut at 12288 but would
// start its meter exactly there.
TEST(ImportBars, TimeSignaturesAfterTheCutAreLeftOutNotMoved) {
  const ImportResult refused = run(long_song_of_moved_time_signatures());
  EXPECT_EQ(refused.fault, ImportFault::too_many_bars);
  // A refused song still reports its full number of bars.
  EXPECT_EQ(refused.bars, 525u);

  // Cut at the end of bar 511 (tick 12288): the one moved there from inside
  // bar 511 and the two after it are left out.
  const std::vector<ImportedSong> cut = songs(long_song_of_moved_time_signatures(), LongSong::cut);
  ASSERT_EQ(cut.size(), 1u);
  // The one moved is that of bar 10. Left out are those at 12269, 12480 and 12581.
  EXPECT_EQ(cli::import_counts_text(cut[0].counts),
            "1 time signature moved to a bar start, 3 time signatures left out");
  const std::vector<std::uint8_t>& slot16 = cut[0].song.streams[16];
  // One event for each of the 512 bars and one for the end, with nothing else in the slot.
  EXPECT_EQ(slot16.size(), (512 + 1) * EVENT_SIZE);
  EXPECT_EQ(hex(std::vector<std::uint8_t>(slot16.end() - 8, slot16.end())),
            hex({bar(511, M1_16), end()}));

  // A song of 512 bars is not cut: the one moved from inside its last bar
  // is moved, as without --cut.
  MidiTrackBuilder part;
  // The song ends at 12288, just where the signature from inside bar 511 would take effect. No bar
  // follows there either, yet it counts as moved, because nothing was cut.
  part.note(0, 10, 0, C4, 100).end(512 * 24);
  const MidiFileBytes bars_512 =
      MidiFileBuilder().track(conductor_of({{0, 1, 4}, {511 * 24 + 5, 1, 4}})).track(part).bytes();
  for (const LongSong mode : {LongSong::refuse, LongSong::cut}) {
    const std::vector<ImportedSong> made = songs(bars_512, mode);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(cli::import_counts_text(made[0].counts), "1 time signature moved to a bar start");
  }

  // Split: each moved one counts in the song that holds its time.
  const std::vector<ImportedSong> split =
      songs(long_song_of_moved_time_signatures(), LongSong::split);
  // Bars 0 to 511 make the first song and the remaining 13 the second. The signatures at 245 and
  // 12269 count in the first, the one at 12581 in the second.
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(cli::import_counts_text(split[0].counts), "2 time signatures moved to a bar start");
  EXPECT_EQ(cli::import_counts_text(split[1].counts), "1 time signature moved to a bar start");
  // The second song numbers its bars from 0 again and opens in the meter in force at the split,
  // though no signature lies at that point.
  const std::string opening = hex({bar(0, M1_16), bar(1, M1_16), bar(2, M1_16)});
  EXPECT_EQ(slot(split[1], 16).substr(0, opening.size()), opening);
  // Bar 520 of the whole is bar 8 of the second song (520 - 512), and its 2/16 meter holds to the
  // last bar, 12.
  const std::string piece_end =
      hex({bar(8, M2_16), bar(9, M2_16), bar(10, M2_16), bar(11, M2_16), bar(12, M2_16), end()});
  // The slot's text has to be at least as long as the expected ending, or the unsigned difference
  // would wrap and substr would throw.
  EXPECT_EQ(slot(split[1], 16).substr(slot(split[1], 16).size() - piece_end.size()), piece_end);
}

TEST(ImportBars, TimeSignaturesAfterTheCutAreCountedWhereverTheyLie) {
  // Bars of 1/16 to bar 530; the time signatures after bar 512 lie in a
  // track after the first, several in a bar or at one time, in a file of
  // format 0, or are left out for their bytes as well.
  constexpr std::uint64_t BAR = 24;
  // 530 bars leave 18 for the second song, enough to hold the signatures at bars 515 and 520.
  constexpr std::uint64_t END = 530 * BAR;
  // The builders come by value, so each file gets tracks of its own, and both end at the same
  // tick.
  const auto file = [](MidiTrackBuilder conductor, MidiTrackBuilder part) {
    return MidiFileBuilder().track(conductor.end(END)).track(part.end(END)).bytes();
  };
  // A fresh builder on each call keeps one case's signatures out of the next.
  const auto sixteenths = [] { return MidiTrackBuilder().time_signature(0, 1, 4); };
  const auto notes = [] { return MidiTrackBuilder().note(0, 10, 0, C4, 100); };
  // Format 0 has a single track, so the notes and the time signatures share it.
  MidiTrackBuilder only = sixteenths();
  only.note(0, 10, 0, C4, 100).time_signature(515 * BAR, 1, 4).time_signature(520 * BAR, 1, 4);
  struct Case {
    const char* what;
    MidiFileBytes file;
    std::string cut;
    std::string second_piece;
  };
  // In a cut import the signatures past tick 12288 count once each, even those that their bytes
  // would rule out anyway. In a split import they count by what becomes of them: those at bar
  // starts go uncounted, while the bad ones are still left out, now in the second song.
  const std::vector<Case> cases = {
      {"in the track of the notes",
       file(sixteenths(), notes().time_signature(515 * BAR, 1, 4).time_signature(520 * BAR, 1, 4)),
       "2 time signatures left out", ""},
      {"three inside a bar, three at one time",
       file(sixteenths()
                .time_signature(515 * BAR + 6, 1, 4)
                .time_signature(515 * BAR + 12, 1, 4)
                .time_signature(515 * BAR + 18, 1, 4)
                .time_signature(520 * BAR, 1, 4)
                .time_signature(520 * BAR, 1, 4)
                .time_signature(520 * BAR, 1, 4),
            notes()),
       // Split, the last of those inside the bar takes effect at the next
       // bar start, and the last of those at one time wins.
       "6 time signatures left out", "1 time signature moved to a bar start"},
      {"format 0", MidiFileBuilder(0).track(only.end(END)).bytes(), "2 time signatures left out",
       ""},
      {"left out for their bytes too",
       file(sixteenths().time_signature(515 * BAR, 0, 2).meta(520 * BAR, 0x58, {4}), notes()),
       "2 time signatures left out", "2 time signatures left out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<ImportedSong> cut = songs(c.file, LongSong::cut);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cli::import_counts_text(cut[0].counts), c.cut);
    const std::vector<ImportedSong> split = songs(c.file, LongSong::split);
    ASSERT_EQ(split.size(), 2u);
    // Nothing before the split is moved or left out, so the first song's counts stay empty.
    EXPECT_EQ(cli::import_counts_text(split[0].counts), "");
    EXPECT_EQ(cli::import_counts_text(split[1].counts), c.second_piece);
  }
}

// A note length goes up to 511 ticks. A longer stretch that ends inside its bar cannot be stored
// whole, so the bar is split and the note tied over the new bar line. A note that reaches the
// bar's end is tied there anyway and needs no split.
TEST(ImportBars, LongBarsSplitForNotesLongerThan511ThatEndInsideThem) {
  struct Case {
    const char* name;
    std::vector<Signature> signatures;
    std::uint64_t start, stop, end;
    std::string bars, slot0;
  };
  // The note of 860 ticks becomes a tie through 480 and a continuation of 380. In the third case
  // 84 of the 684 ticks fall in bar 0. The other 600 are more than 511, so the 9/4 bar becomes 480
  // + 384 and the last link is 600 - 480 = 120. The 12/4 bar is first split into 576 + 576, and
  // only the first half again, because the note ends at 560.
  const std::vector<Case> cases = {
      {"9/4 with a note of 860 ticks: 5/4 + 4/4, a tied note and its continuation",
       {{0, 9, 2}},
       0,
       860,
       864,
       hex({bar(0, M5_4), bar(1), end()}),
       hex({bar(0, M5_4), note(0, 100, TIE, C4), bar(1), note(TIE, 100, 380, C4), end()})},
      {"6/4 with a note of 560 ticks: 3/4 + 3/4",
       {{0, 6, 2}},
       0,
       560,
       576,
       hex({bar(0, M3_4), bar(1, M3_4), end()}),
       hex({bar(0, M3_4), note(0, 100, TIE, C4), bar(1, M3_4), note(TIE, 100, 272, C4), end()})},
      {"a continuation of 600 ticks splits its 9/4 bar",
       {{384, 9, 2}},
       300,
       984,
       1248,
       hex({bar(0), bar(1, M5_4), bar(2), end()}),
       hex({bar(0), note(300, 100, TIE, C4), bar(1, M5_4), note(TIE, 100, TIE, C4), bar(2),
            note(TIE, 100, 120, C4), end()})},
      {"12/4 as 6/4 + 6/4, the first split again for its note",
       {{0, 12, 2}},
       0,
       560,
       1152,
       hex({bar(0, M3_4), bar(1, M3_4), bar(2, M6_4), end()}),
       hex({bar(0, M3_4), note(0, 100, TIE, C4), bar(1, M3_4), note(TIE, 100, 272, C4),
            bar(2, M6_4), end()})},
      {"a note of 511 ticks stays in its 9/4 bar",
       {{0, 9, 2}},
       100,
       611,
       864,
       hex({bar(0, M9_4), end()}),
       hex({bar(0, M9_4), note(100, 100, 511, C4), end()})},
      {"a note held to the end of its 9/4 bar is tied there",
       {{0, 9, 2}},
       0,
       864,
       864,
       hex({bar(0, M9_4), end()}),
       hex({bar(0, M9_4), note(0, 100, TIE, C4), end()})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MidiTrackBuilder part;
    part.note(c.start, c.stop, 0, C4, 100).end(c.end);
    const ImportedSong made =
        song(MidiFileBuilder().track(conductor_of(c.signatures)).track(part).bytes());
    EXPECT_EQ(slot(made, 16), c.bars);
    EXPECT_EQ(slot(made, 0), c.slot0);
    // Nothing is shortened.
    EXPECT_EQ(cli::import_counts_text(made.counts), "");
  }
}

// An event's place in its bar is limited too, and the limit differs by kind: a note may start at
// 509 at the latest, while a controller still fits at 511. Past its limit the event makes its bar
// split, and its position counts from the new bar start.
TEST(ImportBars, LongBarsSplitWhereAnEventNeedsIt) {
  struct Case {
    const char* name;
    int numerator, power;
    std::uint64_t tick;
    bool note;
    std::string slot0;
  };
  // The note at 510 moves into the second 6/8 bar at 510 - 288 = 222. 11/4 is first split for its
  // meter into 576 + 480. The controller at 520 then splits the 576 again and lands at 520 - 288 =
  // 232, while the 5/4 bar stays whole.
  const std::vector<Case> cases = {
      {"12/8 with a note on its last eighth: 6/8 + 6/8", 12, 3, 528, true,
       hex({bar(0, M6_8), bar(1, M6_8), note(240, 100, 48, C4), end()})},
      {"12/8 with a note at 509 stays whole", 12, 3, 509, true,
       hex({bar(0, M12_8), note(509, 100, 48, C4), end()})},
      {"12/8 with a note at 510 splits", 12, 3, 510, true,
       hex({bar(0, M6_8), bar(1, M6_8), note(222, 100, 48, C4), end()})},
      {"12/8 with a controller at 510 stays whole", 12, 3, 510, false,
       hex({bar(0, M12_8), SequenceEvent::control(510, 1, 1), end()})},
      {"9/4 with a controller at 600: 5/4 + 4/4", 9, 2, 600, false,
       hex({bar(0, M5_4), bar(1), SequenceEvent::control(120, 1, 1), end()})},
      {"6/4 with an event at 511 stays whole", 6, 2, 511, false,
       hex({bar(0, M6_4), SequenceEvent::control(511, 1, 1), end()})},
      {"11/4 as 6/4 + 5/4, the 6/4 split again", 11, 2, 520, false,
       hex({bar(0, M3_4), bar(1, M3_4), SequenceEvent::control(232, 1, 1), bar(2, M5_4), end()})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MidiTrackBuilder track;
    track.time_signature(0, c.numerator, c.power);
    if (c.note) {
      track.note(c.tick, c.tick + 48, 0, C4, 100);
    } else {
      track.control(c.tick, 0, 1, 1);
    }
    // The product is taken before the shift, so no part of a beat is lost: 12 * 384 >> 3 is 576.
    const std::uint64_t bar_ticks = static_cast<std::uint64_t>(c.numerator) * 384 >> c.power;
    // The track has to last the whole bar, or the song could end before the later halves of a
    // split bar and they would be missing from the slot.
    track.end(std::max(bar_ticks, c.tick + 48));
    EXPECT_EQ(slot(song(MidiFileBuilder().track(track).bytes()), 0), c.slot0);
  }
}

// The last time is exclusive: an end at 768 fills two bars of 384, and 769 reaches into a third. A
// tempo is stored at its tick and so takes the song one tick past it.
TEST(ImportBars, TheSongEndsWithTheBarThatHoldsItsLastTime) {
  struct Case {
    const char* name;
    std::uint64_t part_end, conductor_end, tempo_at;
    std::string bars;
  };
  // In the last case the part alone would give one bar. The tempo at 768 opens bar 2, and the
  // conductor's end at 2000 adds no more.
  const std::vector<Case> cases = {
      {"an end at a bar's start belongs to the bar before", 768, 0, 0,
       hex({bar(0), bar(1), end()})},
      {"one tick later takes a bar more", 769, 0, 0, hex({bar(0), bar(1), bar(2), end()})},
      {"a conductor's end does not count", 384, 2000, 0, hex({bar(0), end()})},
      {"its tempos do", 384, 2000, 768,
       hex({bar(0), bar(1), bar(2), SequenceEvent::tempo(0, 120), end()})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MidiTrackBuilder conductor;
    // A tempo_at of 0 stands for no tempo event. 500000 microseconds a beat are the 120 beats a
    // minute expected in the slot.
    if (c.tempo_at > 0) conductor.tempo(c.tempo_at, 500000);
    conductor.end(c.conductor_end);
    EXPECT_EQ(bars_of(conductor, c.part_end), c.bars);
  }
}

// What is stored at a time t takes the song to t + 1; what a program change
// uses up does not.
TEST(ImportBars, StoredEventsReachIntoTheirBar) {
  MidiTrackBuilder kept;
  // Tick 768 is the start of bar 2. The track's own end there would leave two bars; the stored
  // controller brings in the third.
  kept.note(0, 10, 0, C4, 100).control(768, 0, 0, 1).end(768);
  EXPECT_EQ(
      slot(song(MidiFileBuilder().track(kept).bytes()), 0),
      hex({bar(0), note(0, 100, 10, C4), bar(1), bar(2), SequenceEvent::control(0, 0, 1), end()}));
  MidiTrackBuilder used_up;
  // The controller belongs to the program change at the same tick, and that program is left out.
  // Nothing is stored at 768, so the song keeps two bars.
  used_up.note(0, 10, 0, C4, 100).control(768, 0, 0, 2).program(768, 0, 8).end(768);
  const ImportedSong made = song(MidiFileBuilder().track(used_up).bytes());
  EXPECT_EQ(slot(made, 16), hex({bar(0), bar(1), end()}));
  EXPECT_EQ(cli::import_counts_text(made.counts), "1 program with no name left out");
  // A note of no length at a bar's start is in the song too.
  MidiTrackBuilder short_note;
  // With a length of 0 the second note ends where it starts, so its start alone has to bring bar 2
  // into the song.
  short_note.note(0, 10, 0, C4, 100).note(768, 768, 0, C4, 100).end(768);
  EXPECT_EQ(slot(song(MidiFileBuilder().track(short_note).bytes()), 0),
            hex({bar(0), note(0, 100, 10, C4), bar(1), bar(2), note(0, 100, 0, C4), end()}));
}

}  // namespace
}  // namespace sngdump::import_test
