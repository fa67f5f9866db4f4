// Meters of the bar events' codes, the bar grid of a stream and the bar and
// time of each of its events.
#include <sngdump/songtime/bar_grid.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "song_builder.h"
#include <sngdump/format/event_format.h>

namespace sngdump {
namespace {

using support::EventBytes;
using namespace support::build;

// Holds meter_of_code against meter_string, so that the grid and the listing cannot come to
// disagree about a code. A code without a meter must give no value in one and "?/?" in the other.
TEST(MeterOfCode, NamesTheMetersThatTheListingShows) {
  // Every code a bar event can hold, and one on either side.
  for (int code = -1; code <= 64; ++code) {
    SCOPED_TRACE(code);
    const std::optional<Meter> meter = meter_of_code(code);
    const std::string text =
        meter ? std::to_string(meter->numerator) + "/" + std::to_string(meter->denominator) : "?/?";
    EXPECT_EQ(text, meter_string(static_cast<std::int16_t>(code)));
  }
}

// A 4/4 bar has 384 ticks, so a meter n/d takes n * 384 / d: 6/8 is 6 * 48 = 288 and 7/16 is 7 *
// 24 = 168.
TEST(MeterOfCode, BarLengthsInTicks) {
  struct Case {
    int code;
    int ticks;
  };
  const std::vector<Case> cases = {{METER_4_4, 384},  {METER_3_4, 288}, {METER_6_8, 288},
                                   {METER_7_16, 168}, {16, 96},         {24, 864},
                                   {47, 768},         {48, 24},         {63, 384}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Stops the test before the next line would read an optional that holds nothing.
    ASSERT_TRUE(meter_of_code(c.code));
    EXPECT_EQ(meter_of_code(c.code)->bar_ticks(), c.ticks);
  }
}

// A bar with its meter flattened to two numbers, comparable and printable, so that a failed
// comparison shows the whole grid.
struct GridBar {
  Ticks start;
  Ticks length;
  int numerator;
  int denominator;
  friend bool operator==(const GridBar&, const GridBar&) = default;
  friend std::ostream& operator<<(std::ostream& out, const GridBar& b) {
    return out << "{" << b.start << " +" << b.length << " " << b.numerator << "/" << b.denominator
               << "}";
  }
};

struct Clocked {
  int bar;
  Ticks time;
  friend bool operator==(const Clocked&, const Clocked&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Clocked& c) {
    return out << "{bar " << c.bar << " at " << c.time << "}";
  }
};

// Bar events count from 1 and the grid from 0, so bar(3, ...) opens bar 2. The expected bars are
// those of the finished grid, while the times are the ones given as each event was read.
TEST(StreamClock, BarsAndTimesOfAStream) {
  struct Case {
    const char* what;
    std::vector<EventBytes> events;
    std::vector<GridBar> bars;
    std::vector<Clocked> times;  // of every event, in file order
    int current;
    // False only for the stream without a bar event: its bar 0 exists all the same, in 4/4.
    bool opened_any;
  };
  // In the case of skipped bars, bar 4 comes right after bar 1 in 3/4, so bars 1 and 2 are filled
  // in with 288 ticks each and bar 3 starts at 864. A note at TIE_POSITION gets the start of its
  // bar as its time, but other events take that position as a plain offset: the bend in the bar at
  // 960 lands on 1470. When bars go back, the meters they carry are ignored; the bar opened
  // afterwards without a meter takes 3/4 from bar 2, not the 4/4 of the repeated event.
  const std::vector<Case> cases = {
      {"no bar event: bar 0 in 4/4",
       {note(0, 60, 100, BEAT), control(100, 7, 90), note(TIE_POSITION, 62, 100, BEAT)},
       {{0, 384, 4, 4}},
       {{0, 0}, {0, 100}, {0, 0}},
       0,
       false},
      {"bars counted up, each with its meter",
       {bar(1, METER_4_4), note(BEAT, 60, 100, BEAT), bar(2, METER_3_4), note(BEAT, 60, 100, BEAT),
        bar(3, METER_6_8), bar(4, METER_7_16), note(TIE_POSITION, 62, 100, BEAT),
        bend(TIE_POSITION, 0)},
       {{0, 384, 4, 4}, {384, 288, 3, 4}, {672, 288, 6, 8}, {960, 168, 7, 16}},
       {{0, 0}, {0, 96}, {1, 384}, {1, 480}, {2, 672}, {3, 960}, {3, 960}, {3, 1470}},
       3,
       true},
      {"the first bar event opens the bars before it in 4/4",
       {note(BEAT, 60, 100, BEAT), bar(3, METER_3_4), note(0, 60, 100, BEAT)},
       {{0, 384, 4, 4}, {384, 384, 4, 4}, {768, 288, 3, 4}},
       {{0, 96}, {2, 768}, {2, 768}},
       2,
       true},
      {"the first bar event sets bar 0's length after events of bar 0",
       {note(0, 60, 100, TIE_SHORT), aftertouch(300, 5), bar(1, METER_7_16)},
       {{0, 168, 7, 16}},
       {{0, 0}, {0, 300}, {0, 0}},
       0,
       true},
      {"skipped bars take the meter in force",
       {bar(1, METER_3_4), bar(4, METER_7_16), bar(6, METER_NONE), note(0, 60, 100, BEAT)},
       {{0, 288, 3, 4},
        {288, 288, 3, 4},
        {576, 288, 3, 4},
        {864, 168, 7, 16},
        {1032, 168, 7, 16},
        {1200, 168, 7, 16}},
       {{0, 0}, {3, 864}, {5, 1200}, {5, 1200}},
       5,
       true},
      {"a code that names no meter keeps the meter in force",
       {bar(1, METER_NONE), bar(2, METER_6_8), bar(3, 25), bar(4, 15), bar(5, 31)},
       {{0, 384, 4, 4}, {384, 288, 6, 8}, {672, 288, 6, 8}, {960, 288, 6, 8}, {1248, 288, 6, 8}},
       {{0, 0}, {1, 384}, {2, 672}, {3, 960}, {4, 1248}},
       4,
       true},
      {"a bar index that goes back changes no meter and becomes current",
       {bar(1, METER_4_4), bar(3, METER_3_4), bar(1, METER_7_16), note(EIGHTH, 60, 100, BEAT),
        bar(2, METER_6_8), note(0, 62, 100, BEAT), bar(3, METER_4_4), bar(4, METER_NONE),
        note(0, 64, 100, BEAT)},
       {{0, 384, 4, 4}, {384, 384, 4, 4}, {768, 288, 3, 4}, {1056, 288, 3, 4}},
       {{0, 0}, {2, 768}, {0, 0}, {0, 48}, {1, 384}, {1, 384}, {2, 768}, {3, 1056}, {3, 1056}},
       3,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The clock gathers bars as it steps, so each case needs a fresh one.
    StreamClock clock;
    std::vector<Clocked> times;
    for (const EventBytes& bytes : c.events) {
      // Events must be stepped in file order, because each one is placed in the bar that the last
      // bar event made current. A first bar event may still change bar 0's length afterwards, but
      // bar 0 starts at 0 either way, so the times already given stay right.
      const EventTime at = clock.step(SequenceEvent{bytes});
      times.push_back({at.bar, at.time});
    }
    std::vector<GridBar> bars;
    // The grid is read only after the last step, when no bar length can change any more.
    for (const Bar& b : clock.grid().bars()) {
      bars.push_back({b.start, b.length, b.meter.numerator, b.meter.denominator});
      EXPECT_EQ(b.end(), b.start + b.length);
    }
    EXPECT_EQ(bars, c.bars);
    EXPECT_EQ(times, c.times);
    EXPECT_EQ(clock.grid().current(), c.current);
    EXPECT_EQ(clock.grid().opened_any(), c.opened_any);
    EXPECT_EQ(clock.grid().last(), static_cast<int>(c.bars.size()) - 1);
    // Bars follow each other without gaps, so the end of the last one is the length of the whole
    // grid.
    EXPECT_EQ(clock.grid().end(), c.bars.back().start + c.bars.back().length);
  }
}

}  // namespace
}  // namespace sngdump
