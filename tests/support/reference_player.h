// A whole track played at once, for the tests, the fuzz targets and the
// tools that hold the exports to song time: every event of a stream with its
// bar and time and its ties joined, the pattern calls of a song track, and a
// track's played events sorted into time order with overlapping notes ended.
//
// The exports play a track through TrackPlayer a window at a time, so that
// memory does not grow with the song; this plays it the plain way, holding
// every event, which is what a check wants to compare against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <sngdump/songfile/song_image.h>
#include <sngdump/songtime/bar_grid.h>
#include <sngdump/songtime/song_time.h>

namespace sngdump::support {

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

// The pattern calls of a song track, in file order.
std::vector<PatternCall> pattern_calls(const TimedStream& track);

// A track's events in its time order, as they sound.
struct TrackPlay {
  std::vector<PlayedEvent> events;  // by time, track order kept at equal times
  PlayCounts counts;
  std::int64_t pattern_events = 0;  // pattern events played
};

// Plays a timed stream as TrackPlayer does, then sorts by time, keeping
// track order at equal times, and lets a note-on end an earlier note of the
// same key that still sounds.
TrackPlay play_track(const TimedStream& track, PatternBank* bank,
                     std::int64_t pattern_event_limit = DEFAULT_PATTERN_EVENT_LIMIT);

}  // namespace sngdump::support
