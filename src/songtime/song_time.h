// Song time: every event of a stream at its time, ties joined, and a song
// track played out with the pattern bars that it calls.
//
// Pure data: nothing here prints or knows of any file format it is exported
// to. A note sounds from its time for its length; a tied note (length TIE) is
// held to the end of its bar, and the j-th tied note of a key in bar b joins
// the j-th continuation (position TIE) of that key in bar b + 1 into one note.
// A bar event with pattern mark 1..3 and pattern number 0..99 in a song track
// calls that pattern: its bar plays pattern bar (i mod L), i counting the run
// of calls of the same pattern in consecutive bars, L the pattern's bars.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/sequence_event.h>
#include <sngdump/songfile/song_image.h>
#include <sngdump/songtime/bar_grid.h>

namespace sngdump {

// A velocity of 0 sounds as 1: 0 would mean "note off" to a synthesizer.
constexpr std::uint8_t sounding_velocity(const SequenceEvent& note) {
  return note.velocity() == 0 ? std::uint8_t{1} : note.velocity();
}

// What an event plays.
enum class PlayedKind : std::uint8_t { note, bend, aftertouch, program, control, tempo, bar };

// The kind of a recognised event other than end of track.
PlayedKind played_kind(const SequenceEvent& event);

// The word for a kind: "note", "bend", "aftertouch", "program", "control",
// "tempo" or "bar".
constexpr const char* played_kind_name(PlayedKind kind) {
  constexpr const char* NAMES[] = {"note",    "bend",  "aftertouch", "program",
                                   "control", "tempo", "bar"};
  return NAMES[static_cast<std::size_t>(kind)];
}

// One event of a stream at its time.
struct TimedEvent {
  SequenceEvent event;
  PlayedKind kind = PlayedKind::note;
  bool joined = false;  // a continuation joined to the tied note before it: no note of its own
  int bar = 0;          // the bar current when it was read
  Ticks time = 0;       // by the bar grid; a continuation at the start of its bar
  Ticks end = 0;        // notes: where the note ends, ties followed; never before time
};

// A stream's events in file order with their times, and its finished grid.
struct TimedStream {
  Stream stream;
  std::vector<TimedEvent> events;
  BarGrid grid;

  // The stream's length in bars: 1 + its last bar.
  int bars() const { return grid.last() + 1; }
};

// Times the events of a stream and joins its ties.
TimedStream time_stream(const Stream& stream);

// Highest pattern number that names a pattern.
inline constexpr int LAST_PATTERN = PATTERN_COUNT - 1;

// True for a bar event that calls a pattern: mark 1..3, pattern 0..99.
constexpr bool calls_pattern(const SequenceEvent& bar_event) {
  return bar_event.pattern_mark() != 0 && bar_event.pattern_number() <= LAST_PATTERN;
}

// One bar of a song track that plays a pattern.
struct PatternCall {
  std::size_t event_index = 0;  // the calling bar event in the stream
  int bar = 0;                  // the bar it makes current
  Ticks time = 0;               // that bar's start
  Ticks length = 0;             // that bar's length
  std::uint8_t pattern = 0;     // 0..99
  std::uint8_t mark = 1;        // 1..3; 3 is shown with "(H)"
  int run = 0;                  // i: calls of the same pattern in the bars just before
};

// The pattern calls of a song track, in file order.
std::vector<PatternCall> pattern_calls(const TimedStream& track);

// The patterns of one file, each timed once when first called.
class PatternBank {
 public:
  explicit PatternBank(const SongImage& image) : image_(image) {}

  // An event that a pattern bar plays into a calling bar, at its place in
  // the bar (0 for a continuation).
  struct Placed {
    Ticks offset = 0;
    std::uint32_t index = 0;  // in timed.events
  };
  // One bar of a pattern as calling bars play it: its events other than bar
  // and tempo events, by their place in the bar with file order kept at equal
  // places, so that a calling bar takes those before its end without looking
  // at the rest; and how many tempo events the bar holds.
  struct PatternBar {
    std::vector<Placed> events;
    std::int64_t tempo_events = 0;
  };
  // Pattern p (0..99) and its bars, 0 .. timed.bars() - 1.
  struct Pattern {
    TimedStream timed;
    std::vector<PatternBar> bars;
  };
  const Pattern& pattern(int p);

 private:
  const SongImage& image_;
  std::unique_ptr<Pattern> patterns_[PATTERN_COUNT];
};

// One event as a track plays it.
struct PlayedEvent {
  SequenceEvent event;
  PlayedKind kind = PlayedKind::note;
  bool from_pattern = false;
  Ticks time = 0;
  Ticks end = 0;  // notes: where it ends (time for a note of no length); else time
};

// What playing a track left out.
struct PlayCounts {
  std::int64_t pattern_events_past_bar = 0;    // at or after the calling bar's length
  std::int64_t pattern_tempo_events = 0;       // a pattern sets no song tempo
  std::int64_t pattern_events_over_limit = 0;  // beyond the limit of played pattern events
};

// A track's events in its time order, as they sound.
struct TrackPlay {
  std::vector<PlayedEvent> events;  // by time, track order kept at equal times
  PlayCounts counts;
  std::int64_t pattern_events = 0;  // pattern events played
};

// Most pattern events the tracks of one song play together: a real song
// plays a few tens of thousands, but a hostile file could call a bar of
// thousands of events from thousands of bars. When the limit is reached
// within a called bar, the events that lie earliest in that bar are played.
inline constexpr std::int64_t DEFAULT_PATTERN_EVENT_LIMIT = std::int64_t{1} << 20;

// Plays a timed stream: its own events (bar events and joined continuations
// left out) and, where bank is given, the pattern bars it calls, each at the
// calling bar event's place, at most pattern_event_limit pattern events in
// all; then sorts by time, keeping track order at equal times, and lets a
// note-on end an earlier note of the same key that still sounds.
TrackPlay play_track(const TimedStream& track, PatternBank* bank,
                     std::int64_t pattern_event_limit = DEFAULT_PATTERN_EVENT_LIMIT);

}  // namespace sngdump
