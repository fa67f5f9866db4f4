/*
 * Works out song time in whole passes over vectors. time_stream steps a StreamClock through a
 * stream, then sets note ends and ties from the finished grid; pattern_calls and play_track start
 * from its result. play_track collects what TrackPlayer hands on, sorts it and only then cuts
 * overlapping notes, because the cut relies on time order.
 */
#include "reference_player.h"

#include <algorithm>
#include <array>
#include <optional>

namespace sngdump::support {

namespace {

// A note-on ends an earlier note of the same key that still sounds, in the
// track's time order.
void end_overlapping_notes(std::vector<PlayedEvent>& events) {
  std::array<std::size_t, 128> sounding;
  // SIZE_MAX marks a key without a note so far; otherwise the slot holds the index of the key's
  // latest note.
  sounding.fill(SIZE_MAX);
  for (std::size_t i = 0; i < events.size(); ++i) {
    PlayedEvent& e = events[i];
    if (e.kind != PlayedKind::note) continue;
    const std::size_t key = e.event.note_number();
    if (sounding[key] != SIZE_MAX) {
      PlayedEvent& earlier = events[sounding[key]];
      // Ends are only moved earlier: notes of one key at 0..96 and 48..144 become 0..48 and
      // 48..144.
      if (earlier.end > e.time) earlier.end = e.time;
    }
    sounding[key] = i;
  }
}

}  // namespace

TimedStream time_stream(const Stream& stream) {
  TimedStream timed;
  timed.stream = stream;
  timed.events.reserve(stream.size());
  StreamClock clock;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    const SequenceEvent event = stream.event(i);
    const EventTime at = clock.step(event);
    timed.events.push_back({event, played_kind(event), false, at.bar, at.time, at.time});
  }
  timed.grid = clock.grid();
  // Notes need the finished grid: the first bar event may set bar 0's length
  // after notes of bar 0 were read.
  for (TimedEvent& e : timed.events) {
    if (e.kind == PlayedKind::note) e.end = own_end(e.event, e.time, timed.grid.bar(e.bar));
  }
  const TieJoins joins = join_ties(stream, timed.grid);  // the same grid again
  for (const std::uint32_t i : joins.joined) timed.events[i].joined = true;
  // This must follow the own_end pass, which would otherwise overwrite the tied ends. The indexes
  // fit because events has one entry for each stream event, in the same order.
  for (const auto& [i, end] : joins.heads) timed.events[i].end = end;
  return timed;
}

std::vector<PatternCall> pattern_calls(const TimedStream& track) {
  std::vector<PatternCall> calls;
  PatternCallRun run;
  for (std::size_t i = 0; i < track.events.size(); ++i) {
    const TimedEvent& e = track.events[i];
    if (e.kind != PlayedKind::bar) continue;
    // One run sees the track's bar events in file order; a bar event for which it returns nothing
    // adds no call.
    if (const std::optional<PatternCall> call =
            run.take(e.event, i, track.grid.bar(e.bar), e.bar)) {
      calls.push_back(*call);
    }
  }
  return calls;
}

TrackPlay play_track(const TimedStream& track, PatternBank* bank,
                     std::int64_t pattern_event_limit) {
  TrackPlay play;
  const TrackPlayer player(track.stream, bank, pattern_event_limit);
  play.events.reserve(track.events.size());
  const PlaySummary summary = player.play([&](const PlayedEvent& e) { play.events.push_back(e); });
  play.counts = summary.counts;
  play.pattern_events = summary.pattern_events;
  std::stable_sort(play.events.begin(), play.events.end(),
                   [](const PlayedEvent& a, const PlayedEvent& b) { return a.time < b.time; });
  end_overlapping_notes(play.events);
  return play;
}

}  // namespace sngdump::support
