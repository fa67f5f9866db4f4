// Song time: the notes of a stream with their ties joined, the pattern calls
// of a song track and their runs, and a track played out in time order with
// the pattern bars it calls.
#include <sngdump/songtime/song_time.h>

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <vector>

#include "song_builder.h"
#include "songtime_test_support.h"

namespace sngdump {
namespace {

using support::Bytes;
using support::events;
using support::SongBuilder;
using namespace support::build;
using namespace testing_songtime;

constexpr int V = 100;

// The expected notes are key, bar, start, end and whether the note is a continuation that an
// earlier note has taken in. A joined continuation stays in the list with its own start and end;
// the note that begins the chain gets the chain's end.
TEST(TimeStream, TiesJoinedAndLeftUnjoined) {
  struct Case {
    const char* what;
    Bytes stream;
    std::vector<TimedNote> notes;
  };
  // In the first case the tied note at 192 would end with its bar at 384, but the continuation
  // adds 96 ticks, so it ends at 480. In the j-th case, key 60 has two tied notes and three
  // continuations: the first pair ends at 384 + 48 = 432, the second at 384 + 96 = 480, and the
  // third continuation is left alone with 12 ticks. In the last two cases the bars are out of
  // order in the file, and the join goes by bar number all the same. A tied note stored at 300 in
  // a bar of 288 ticks ends where it starts, never before.
  const std::vector<Case> cases = {
      {"a tied note and the continuation of its key in the next bar are one note",
       events({bar(1, METER_4_4), note(at(3), 60, V, TIE_SHORT), bar(2, METER_4_4),
               note(TIE_POSITION, 60, V, BEAT)}),
       {{60, 0, 192, 480, false}, {60, 1, 384, 480, true}}},
      {"the long tie length ties too",
       events({bar(1, METER_3_4), note(at(2), 60, V, TIE_LONG), bar(2, METER_3_4),
               note(TIE_POSITION, 60, V, EIGHTH)}),
       {{60, 0, 96, 336, false}, {60, 1, 288, 336, true}}},
      {"a continuation of another key is not joined",
       events({bar(1, METER_4_4), note(at(3), 60, V, TIE_SHORT), bar(2, METER_4_4),
               note(TIE_POSITION, 62, V, BEAT)}),
       {{60, 0, 192, 384, false}, {62, 1, 384, 480, false}}},
      {"a continuation two bars on is not joined",
       events({bar(1, METER_4_4), note(at(3), 60, V, TIE_SHORT), bar(2, METER_4_4),
               bar(3, METER_4_4), note(TIE_POSITION, 60, V, BEAT)}),
       {{60, 0, 192, 384, false}, {60, 2, 768, 864, false}}},
      {"the j-th tied note of a key joins the j-th continuation of that key",
       events({bar(1, METER_4_4), note(0, 60, V, TIE_SHORT), note(EIGHTH, 62, V, TIE_SHORT),
               note(BEAT, 60, V, TIE_LONG), bar(2, METER_4_4), note(TIE_POSITION, 60, V, EIGHTH),
               note(TIE_POSITION, 62, V, SIXTEENTH), note(TIE_POSITION, 60, V, BEAT),
               note(TIE_POSITION, 60, V, 12)}),
       {{60, 0, 0, 432, false},
        {62, 0, 48, 408, false},
        {60, 0, 96, 480, false},
        {60, 1, 384, 432, true},
        {62, 1, 384, 408, true},
        {60, 1, 384, 480, true},
        {60, 1, 384, 396, false}}},
      {"a chain of ties ends where its last continuation ends",
       events({bar(1, METER_4_4), note(at(4), 60, V, TIE_SHORT), bar(2, METER_4_4),
               note(TIE_POSITION, 60, V, TIE_LONG), bar(3, METER_4_4),
               note(TIE_POSITION, 60, V, EIGHTH)}),
       {{60, 0, 288, 816, false}, {60, 1, 384, 768, true}, {60, 2, 768, 816, true}}},
      {"a chain that is tied at its last bar ends at that bar's end",
       events({bar(1, METER_4_4), note(at(4), 60, V, TIE_SHORT), bar(2, METER_3_4),
               note(TIE_POSITION, 60, V, TIE_SHORT), bar(3, METER_4_4), note(0, 60, V, BEAT)}),
       {{60, 0, 288, 672, false}, {60, 1, 384, 672, true}, {60, 2, 672, 768, false}}},
      {"a continuation with nothing to join starts at the start of its bar",
       events({bar(1, METER_3_4), note(0, 60, V, BEAT), bar(2, METER_3_4),
               note(TIE_POSITION, 60, V, BEAT), note(TIE_POSITION, 62, V, TIE_SHORT)}),
       {{60, 0, 0, 96, false}, {60, 1, 288, 384, false}, {62, 1, 288, 576, false}}},
      {"a tied note with nothing to join ends at the end of its bar",
       events({bar(1, METER_3_4), note(at(2), 60, V, TIE_SHORT), bar(2, METER_7_16),
               note(0, 62, V, TIE_LONG)}),
       {{60, 0, 96, 288, false}, {62, 1, 288, 456, false}}},
      {"notes of no length",
       events({bar(1, METER_3_4), note(BEAT, 60, V, 0), note(288, 62, V, TIE_SHORT),
               note(300, 64, V, TIE_LONG)}),
       {{60, 0, 96, 96, false}, {62, 0, 288, 288, false}, {64, 0, 300, 300, false}}},
      {"bar 0 ends where the first bar event puts its end",
       events({note(0, 60, V, TIE_SHORT), note(0, 62, V, TIE_SHORT), bar(1, METER_3_4),
               bar(2, METER_3_4), note(TIE_POSITION, 60, V, EIGHTH)}),
       {{60, 0, 0, 336, false}, {62, 0, 0, 288, false}, {60, 1, 288, 336, true}}},
      {"a continuation read after the bars went back joins by its bar",
       events({bar(1, METER_4_4), note(0, 60, V, TIE_SHORT), bar(2, METER_4_4), bar(3, METER_4_4),
               note(TIE_POSITION, 60, V, 12), bar(2, METER_4_4), note(TIE_POSITION, 60, V, BEAT)}),
       {{60, 0, 0, 480, false}, {60, 2, 768, 780, false}, {60, 1, 384, 480, true}}},
      {"a continuation read before its tied note still joins it",
       events({bar(1, METER_4_4), bar(2, METER_4_4), note(TIE_POSITION, 60, V, BEAT),
               bar(1, METER_4_4), note(BEAT, 60, V, TIE_SHORT)}),
       {{60, 1, 384, 480, true}, {60, 0, 96, 480, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The notes can only be right if their ends are worked out after the whole stream is read: a
    // later bar event may set the length of bar 0, and a continuation may come before the note
    // that it belongs to.
    EXPECT_EQ(notes_of(time_stream(stream_of(c.stream))), c.notes);
  }
}

TEST(TimeStream, KeepsTheStreamAndItsFinishedGrid) {
  // The first bar event makes bar 0 3/4 after a note was already read, and the jump to bar 3 fills
  // in bar 1 in 3/4 as well. With 6/8 also at 288 ticks, the three bars end at 864 and the last
  // event lies at 576.
  const Bytes bytes = events({note(0, 60, V, BEAT), bar(1, METER_3_4), bar(3, METER_6_8)});
  const TimedStream timed = time_stream(stream_of(bytes));
  EXPECT_EQ(timed.stream.size(), 3u);
  EXPECT_EQ(timed.bars(), 3);
  EXPECT_EQ(timed.grid.end(), 3 * 288);
  // The size is asserted because the next lines read the third event directly.
  ASSERT_EQ(timed.events.size(), 3u);
  EXPECT_EQ(timed.events[2].kind, PlayedKind::bar);
  EXPECT_EQ(timed.events[2].time, 576);
}

TEST(SoundingVelocity, ZeroSoundsAsOne) {
  // In MIDI a note-on with velocity 0 means note-off, so a stored 0 has to be raised to be heard.
  // Velocity 2 stays 2 below, which shows that the value is lifted at the bottom and not shifted.
  EXPECT_EQ(sounding_velocity(SequenceEvent{note(0, 60, 0, BEAT)}), 1);
  EXPECT_EQ(sounding_velocity(SequenceEvent{note(0, 60, 2, BEAT)}), 2);
  EXPECT_EQ(sounding_velocity(SequenceEvent{note(0, 60, 126, BEAT)}), 126);
}

// The fields of a PatternCall that the test compares, in a form that can be printed when they
// differ.
struct Call {
  // Counts all events of the stream, not just the calls: in the first case the note between the
  // bar events makes the second call event 2.
  std::size_t event_index;
  int bar;
  Ticks time;
  Ticks length;
  int pattern;
  // Which of the marks the bar event carried: 1 for PATTERN, 2 for PATTERN_ALSO and 3 for
  // PATTERN_H. It has no influence on the run.
  int mark;
  // How many calls of the same pattern stand directly before this one, bar after bar. It is 0 for
  // the first call and later chooses the bar of the pattern to play.
  int run;
  friend bool operator==(const Call&, const Call&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Call& c) {
    return out << "{event " << c.event_index << " bar " << c.bar << " at " << c.time << " +"
               << c.length << " PAT" << c.pattern << " mark " << c.mark << " run " << c.run << "}";
  }
};

TEST(PatternCalls, RunsOfCallsOfOnePattern) {
  struct Case {
    const char* what;
    Bytes stream;
    std::vector<Call> calls;
  };
  // A run goes on only if the call before it was for the same pattern and in the bar just before.
  // Bar 5 starts again because bar 4 calls nothing, and bar 7 because bar 6 has no event; bar 8
  // then follows bar 7 and gets 1. Pattern 99 is the last that can be called. In the finished grid
  // case, bar 3 is filled in as 7/16, so bar 4 starts at 288 + 168 + 168 = 624.
  const std::vector<Case> cases = {
      {"calls of one pattern in consecutive bars count up, whatever their mark",
       events({bar(1, METER_4_4, PATTERN, 5), note(0, 60, V, BEAT),
               bar(2, METER_4_4, PATTERN_ALSO, 5), bar(3, METER_4_4, PATTERN_H, 5)}),
       {{0, 0, 0, 384, 5, 1, 0}, {2, 1, 384, 384, 5, 2, 1}, {3, 2, 768, 384, 5, 3, 2}}},
      {"another pattern, a bar without a call or a bar that is not next start a new run",
       events({bar(1, METER_4_4, PATTERN, 5), bar(2, METER_4_4, PATTERN, 6),
               bar(3, METER_4_4, PATTERN, 5), bar(4, METER_4_4, NO_PATTERN, 5),
               bar(5, METER_4_4, PATTERN, 5), bar(7, METER_4_4, PATTERN, 5),
               bar(8, METER_4_4, PATTERN, 5)}),
       {{0, 0, 0, 384, 5, 1, 0},
        {1, 1, 384, 384, 6, 1, 0},
        {2, 2, 768, 384, 5, 1, 0},
        {4, 4, 1536, 384, 5, 1, 0},
        {5, 6, 2304, 384, 5, 1, 0},
        {6, 7, 2688, 384, 5, 1, 1}}},
      {"patterns 100 to 255 call nothing and end a run",
       events({bar(1, METER_4_4, PATTERN, 5), bar(2, METER_4_4, PATTERN, 100),
               bar(3, METER_4_4, PATTERN, 5), bar(4, METER_4_4, PATTERN_H, 255),
               bar(5, METER_4_4, PATTERN, 99)}),
       {{0, 0, 0, 384, 5, 1, 0}, {2, 2, 768, 384, 5, 1, 0}, {4, 4, 1536, 384, 99, 1, 0}}},
      {"a calling bar's start and length come from the finished grid",
       events({bar(1, METER_3_4, PATTERN, 0), bar(2, METER_7_16, PATTERN, 0),
               bar(4, METER_6_8, PATTERN, 0)}),
       {{0, 0, 0, 288, 0, 1, 0}, {1, 1, 288, 168, 0, 1, 1}, {2, 3, 624, 288, 0, 1, 0}}},
      {"a bar that goes back starts a new run; the bar after it goes on from it",
       events({bar(1, METER_4_4, PATTERN, 5), bar(2, METER_4_4, PATTERN, 5),
               bar(1, METER_4_4, PATTERN, 5), bar(2, METER_4_4, PATTERN, 5)}),
       {{0, 0, 0, 384, 5, 1, 0},
        {1, 1, 384, 384, 5, 1, 1},
        {2, 0, 0, 384, 5, 1, 0},
        {3, 1, 384, 384, 5, 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Call> calls;
    for (const PatternCall& p : pattern_calls(time_stream(stream_of(c.stream)))) {
      calls.push_back({p.event_index, p.bar, p.time, p.length, p.pattern, p.mark, p.run});
    }
    EXPECT_EQ(calls, c.calls);
  }
}

constexpr auto NOTE = PlayedKind::note;

// The expected events are kind, key or controller number, start, end and whether they come from a
// pattern. Events other than notes end at the tick where they start.
TEST(PlayTrack, OwnEventsInTimeOrderAsTheySound) {
  struct Case {
    const char* what;
    Bytes stream;
    std::vector<Played> played;
  };
  // At tick 100 of the first case the control, note, bend and tempo events keep their file order,
  // although the tempo event is stored after a later bar. Overlaps are settled in the order of
  // sounding, not of storage: the note at 200 is stored first, yet it cuts the one that starts at
  // 0. In the chain case, the joined note would last to 480 but is ended at 384 by the new note of
  // its key. Its continuation is not played on its own, so nothing sounds there after 432.
  const std::vector<Case> cases = {
      {"events out of time order are sorted, file order kept at equal times",
       events({bar(1, METER_4_4), note(200, 60, V, EIGHTH), control(100, 7, 90),
               note(100, 62, V, EIGHTH), bend(100, 5), bar(2, METER_4_4), note(0, 64, V, BEAT),
               bar(1, METER_4_4), aftertouch(0, 3), tempo(120, 100)}),
       {{PlayedKind::aftertouch, 0, 0, 0, false},
        {PlayedKind::control, 7, 100, 100, false},
        {NOTE, 62, 100, 148, false},
        {PlayedKind::bend, 0, 100, 100, false},
        {PlayedKind::tempo, TEMPO_CONTROLLER, 100, 100, false},
        {NOTE, 60, 200, 248, false},
        {NOTE, 64, 384, 480, false}}},
      {"a later note-on ends an earlier note of its key",
       events(
           {bar(1, METER_4_4), note(0, 60, V, 200), note(100, 60, V, EIGHTH), note(0, 62, V, 300)}),
       {{NOTE, 60, 0, 100, false}, {NOTE, 62, 0, 300, false}, {NOTE, 60, 100, 148, false}}},
      {"touching notes of one key do not overlap",
       events({bar(1, METER_4_4), note(0, 60, V, BEAT), note(BEAT, 60, V, BEAT)}),
       {{NOTE, 60, 0, 96, false}, {NOTE, 60, 96, 192, false}}},
      {"a note stored first but starting later ends the one that starts earlier",
       events({bar(1, METER_4_4), note(200, 60, V, 100), note(0, 60, V, 300)}),
       {{NOTE, 60, 0, 200, false}, {NOTE, 60, 200, 300, false}}},
      {"a note of no length ends a note of its key at its tick",
       events({bar(1, METER_4_4), note(0, 60, V, 100), note(50, 60, V, 0)}),
       {{NOTE, 60, 0, 50, false}, {NOTE, 60, 50, 50, false}}},
      {"two notes of one key at one tick: the second in file order ends the first",
       events({bar(1, METER_4_4), note(0, 60, V, 100), note(0, 60, V, 50)}),
       {{NOTE, 60, 0, 0, false}, {NOTE, 60, 0, 50, false}}},
      {"bar events and joined continuations are not played",
       events({bar(1, METER_4_4), note(at(3), 60, V, TIE_SHORT), bar(2, METER_4_4),
               note(TIE_POSITION, 60, V, BEAT)}),
       {{NOTE, 60, 192, 480, false}}},
      {"a joined note is ended by a note of its key within the chain",
       events({bar(1, METER_4_4), note(at(3), 60, V, TIE_SHORT), bar(2, METER_4_4),
               note(0, 60, V, EIGHTH), note(TIE_POSITION, 60, V, BEAT)}),
       {{NOTE, 60, 192, 384, false}, {NOTE, 60, 384, 432, false}}},
      {"without a bank pattern calls play nothing",
       events({bar(1, METER_4_4, PATTERN, 0), note(0, 60, V, BEAT), tempo(100)}),
       {{NOTE, 60, 0, 96, false}, {PlayedKind::tempo, TEMPO_CONTROLLER, 0, 0, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The null bank is allowed and means that pattern calls are passed over.
    const TrackPlay play = play_track(time_stream(stream_of(c.stream)), nullptr);
    EXPECT_EQ(played_of(play), c.played);
    // The counts concern pattern events alone, so a track played without a bank must leave all
    // three at zero.
    EXPECT_EQ(play.counts.pattern_events_past_bar, 0);
    EXPECT_EQ(play.counts.pattern_tempo_events, 0);
    EXPECT_EQ(play.counts.pattern_events_over_limit, 0);
  }
}

struct Counts {
  std::int64_t past_bar = 0;
  std::int64_t tempo = 0;
  std::int64_t over_limit = 0;
  friend bool operator==(const Counts&, const Counts&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Counts& c) {
    return out << "{past bar " << c.past_bar << " tempo " << c.tempo << " over limit "
               << c.over_limit << "}";
  }
};

// Song 0's track slot 0 with the given patterns, played with a bank.
TrackPlay play_with_patterns(const Bytes& track, const std::map<int, Bytes>& patterns,
                             std::int64_t limit = DEFAULT_PATTERN_EVENT_LIMIT) {
  // Table slot 0 is song 0's track 0, the stream that is played below; the patterns go into the
  // slots from FIRST_PATTERN_SLOT on.
  std::map<StreamSlot, Bytes> streams = {{0, track}};
  for (const auto& [p, bytes] : patterns) streams[FIRST_PATTERN_SLOT + p] = bytes;
  const SongImage image = read_image(SongBuilder().streams(streams).bytes());
  // The bank is built on the image and handed over by address, so both are locals that last until
  // play_track is done.
  PatternBank bank(image);
  return play_track(time_stream(image.stream(0)), &bank, limit);
}

TEST(PlayTrack, PatternBarsPlayedIntoTheCallingBars) {
  struct Case {
    const char* what;
    Bytes track;
    std::map<int, Bytes> patterns;
    std::vector<Played> played;
    Counts counts;
  };
  // In the first case the pattern has three bars and the second is empty, so the five calls take
  // pattern bars 0, 1, 2, 0 and 1, and the song's bars 1 and 4 stay silent. In the second case the
  // calling bar ends at 288: the note on beat 4 starts at exactly 288 and counts as past the bar,
  // as does the bend at 300, which makes two. The tied note in the third case starts at 96 and is
  // held to 384, the calling bar's end, not to the pattern bar's own end at 288.
  const std::vector<Case> cases = {
      {"a run longer than the pattern plays pattern bar i mod L",
       stream({bar(1, METER_4_4, PATTERN, 3), bar(2, METER_4_4, PATTERN, 3),
               bar(3, METER_4_4, PATTERN, 3), bar(4, METER_4_4, PATTERN, 3),
               bar(5, METER_4_4, PATTERN, 3)}),
       {{3, stream({bar(1, METER_4_4), note(0, 60, V, EIGHTH), note(at(2), 61, V, EIGHTH),
                    bar(3, METER_4_4), note(0, 62, V, EIGHTH)})}},
       {{NOTE, 60, 0, 48, true},
        {NOTE, 61, 96, 144, true},
        {NOTE, 62, 768, 816, true},
        {NOTE, 60, 1152, 1200, true},
        {NOTE, 61, 1248, 1296, true}},
       {}},
      {"a pattern bar longer than the calling bar is cut at its end",
       stream({bar(1, METER_3_4, PATTERN, 1), bar(2, METER_3_4)}),
       {{1, stream({bar(1, METER_4_4), note(0, 60, V, TIE_SHORT), tempo(140),
                    note(TIE_POSITION, 65, V, BEAT), note(at(2), 62, V, 3 * BEAT),
                    control(at(3), 7, 90), note(at(4), 64, V, EIGHTH), bend(300, 1)})}},
       {{NOTE, 60, 0, 288, true},
        {NOTE, 65, 0, 96, true},
        {NOTE, 62, 96, 288, true},
        {PlayedKind::control, 7, 192, 192, true}},
       {2, 1, 0}},
      {"ties are not joined in played pattern bars; a tied note is held to the calling bar's end",
       stream({bar(1, METER_4_4, PATTERN, 2), bar(2, METER_4_4, PATTERN, 2)}),
       {{2, stream({bar(1, METER_3_4), note(at(2), 60, V, TIE_SHORT), bar(2, METER_3_4),
                    note(TIE_POSITION, 60, V, BEAT), note(at(3), 62, V, 2 * BEAT)})}},
       {{NOTE, 60, 96, 384, true}, {NOTE, 60, 384, 480, true}, {NOTE, 62, 576, 768, true}},
       {}},
      {"a pattern bar plays at its calling bar event's place in the track's order",
       stream({note(0, 71, V, EIGHTH), bar(1, METER_4_4, PATTERN, 4), note(0, 70, V, EIGHTH),
               note(SIXTEENTH, 60, V, EIGHTH), bar(2, METER_4_4), note(0, 72, V, EIGHTH)}),
       {{4, stream({bar(1, METER_4_4), note(0, 60, V, BEAT)})}},
       {{NOTE, 71, 0, 48, false},
        {NOTE, 60, 0, 24, true},
        {NOTE, 70, 0, 48, false},
        {NOTE, 60, 24, 72, false},
        {NOTE, 72, 384, 432, false}},
       {}},
      {"no pattern, an empty pattern, patterns past 99 and a pattern's own calls play nothing",
       stream({bar(1, METER_4_4, PATTERN, 7), bar(2, METER_4_4, PATTERN, 6),
               bar(3, METER_4_4, PATTERN, 150), bar(4, METER_4_4, PATTERN_H, 8)}),
       {{6, {}},
        {8, stream({bar(1, METER_4_4, PATTERN, 9), note(0, 60, V, BEAT)})},
        {9, stream({bar(1, METER_4_4), note(0, 99, V, BEAT)})}},
       {{NOTE, 60, 1152, 1248, true}},
       {}},
      {"pattern tempo events are left out wherever they lie",
       stream({bar(1, METER_7_16, PATTERN, 5)}),
       {{5, stream({bar(1, METER_4_4), tempo(90), tempo(100, at(2)), tempo(110, at(4))})}},
       {},
       {0, 3, 0}},
  };
  // The comparison covers both what sounds and what is left out. A tempo event is counted as tempo
  // even past the calling bar's end: in the last case, the one at 288 in a bar of 168 ticks does
  // not add to the events past the bar.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TrackPlay play = play_with_patterns(c.track, c.patterns);
    EXPECT_EQ(played_of(play), c.played);
    // The parentheses around Counts are needed: without them the macro would split its arguments
    // at the commas inside the braces.
    EXPECT_EQ((Counts{play.counts.pattern_events_past_bar, play.counts.pattern_tempo_events,
                      play.counts.pattern_events_over_limit}),
              c.counts);
  }
}

// Three calls of two notes ask for six events and the limit is 3. The first call plays both notes
// and the second only its note at the bar's start; one note of the second call and two of the
// third make the 3 left out. The track's own note at 768 still plays, as the limit applies to
// pattern events alone.
TEST(PlayTrack, PatternEventsPastTheLimitAreLeftOutAndCounted) {
  // The pattern's notes are stored late one first: where the limit falls
  // within a bar, the one earliest in the bar still plays.
  const TrackPlay play = play_with_patterns(
      stream({bar(1, METER_4_4, PATTERN, 0), bar(2, METER_4_4, PATTERN, 0),
              bar(3, METER_4_4, PATTERN, 0), note(0, 70, V, BEAT)}),
      {{0, stream({bar(1, METER_4_4), note(BEAT, 62, V, BEAT), note(0, 60, V, BEAT)})}}, 3);
  EXPECT_EQ(played_of(play), (std::vector<Played>{{NOTE, 60, 0, 96, true},
                                                  {NOTE, 62, 96, 192, true},
                                                  {NOTE, 60, 384, 480, true},
                                                  {NOTE, 70, 768, 864, false}}));
  EXPECT_EQ(play.counts.pattern_events_over_limit, 3);
}

TEST(PlayTrack, ManyCallsOfALargePatternBarAreCountedWhole) {
  // 65536 calls from bar 1 in 7/16 of a pattern bar of a tempo event, two
  // notes within it and as many events past its end as make the most events
  // a pattern plays: a hostile file of 320 KiB.
  constexpr std::int64_t calls = 1 << 16;
  // The three events taken off are the tempo event and the two notes that fit into the bar, so the
  // pattern is exactly as long as a song will play.
  constexpr std::int64_t past = PatternBank::MAX_PATTERN_EVENTS - 3;
  Bytes track;
  for (std::int64_t i = 0; i < calls; ++i) {
    // Each event names bar 1 again, so no call follows on from the one before and every one plays
    // the pattern's first bar into the same 168 ticks.
    const auto b = bar(1, METER_7_16, PATTERN, 0);
    track.insert(track.end(), b.begin(), b.end());
  }
  // The pattern has no bar event, so all its events lie in a bar 0 in 4/4.
  Bytes pattern = events({tempo(120), note(0, 60, V, BEAT), note(BEAT, 62, V, BEAT)});
  for (std::int64_t i = 0; i < past; ++i) {
    // Tick 400 is beyond the calling bar's 168, so these notes are counted and never played.
    const auto b = note(400, 64, V, BEAT);
    pattern.insert(pattern.end(), b.begin(), b.end());
  }
  // The limit is odd and each call has two notes to play, so it falls within a call: 50000 calls
  // play whole and the next one plays its first note only.
  constexpr std::int64_t limit = 100001;
  const TrackPlay play = play_with_patterns(track, {{0, pattern}}, limit);
  EXPECT_EQ(static_cast<std::int64_t>(play.events.size()), limit);
  // The counts go on over all 65536 calls, although the limit was reached long before the last of
  // them.
  EXPECT_EQ(play.counts.pattern_events_past_bar, calls * past);
  EXPECT_EQ(play.counts.pattern_tempo_events, calls);
  // 131072 notes lie within the calling bars, of which 100001 play and 31071 are left out.
  EXPECT_EQ(play.counts.pattern_events_over_limit, calls * 2 - limit);
  // Every call makes bar 1 current again: the last note to sound is the last
  // call's note at beat 2, cut at the end of the 7/16 bar.
  ASSERT_FALSE(play.events.empty());
  // All notes of key 62 start at tick 96, so each ends the one before it at once and only the last
  // keeps a length. Its 96 ticks would take it to 192, but the bar ends at 168.
  EXPECT_EQ(played_of(play).back(), (Played{NOTE, 62, BEAT, 168, true}));
}

TEST(PlayTrack, ASongPlaysTheFirstEventsOfALongPattern) {
  // A pattern of one event more than a song plays of a pattern: its last
  // note is not played.
  Bytes pattern = events({bar(1, METER_4_4)});
  // The count starts at 1 because the bar event already is the pattern's first event. After the
  // loop the pattern holds exactly MAX_PATTERN_EVENTS.
  for (std::size_t i = 1; i < PatternBank::MAX_PATTERN_EVENTS; ++i) {
    const auto e = note(0, 40, V, 1);
    pattern.insert(pattern.end(), e.begin(), e.end());
  }
  // This is the one event too many. It has its own key and a later time, so if it were played it
  // would be the last event and the final check would show it.
  const auto last = note(BEAT, 41, V, 1);
  pattern.insert(pattern.end(), last.begin(), last.end());
  const TrackPlay play =
      play_with_patterns(events({bar(1, METER_4_4, PATTERN, 0)}), {{0, pattern}});
  // One less than the maximum, since the bar event uses up a place in the pattern without being
  // played itself.
  EXPECT_EQ(play.events.size(), PatternBank::MAX_PATTERN_EVENTS - 1);
  // Notes of one key at one tick: each but the last ends at once.
  EXPECT_EQ(played_of(play).back(), (Played{NOTE, 40, 0, 1, true}));
}

}  // namespace
}  // namespace sngdump
