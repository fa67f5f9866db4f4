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
//
// A track is played in its own order (file order, each called pattern bar at
// the place of its bar event) by TrackPlayer, which holds no more than the
// stream's grid and its joined ties, so that its events can be played again
// and handed on in time order a window at a time (time_order.h) whatever the
// size of the stream.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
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
constexpr PlayedKind played_kind(const SequenceEvent& event) {
  if (event.is_note()) return PlayedKind::note;
  switch (static_cast<EventKind>(event.kind())) {
    case EventKind::bend:
      return PlayedKind::bend;
    case EventKind::aftertouch:
      return PlayedKind::aftertouch;
    case EventKind::program:
      return PlayedKind::program;
    case EventKind::control:
      return event.is_tempo() ? PlayedKind::tempo : PlayedKind::control;
    default:
      return PlayedKind::bar;
  }
}

// The word for a kind: "note", "bend", "aftertouch", "program", "control",
// "tempo" or "bar".
constexpr const char* played_kind_name(PlayedKind kind) {
  constexpr const char* NAMES[] = {"note",    "bend",  "aftertouch", "program",
                                   "control", "tempo", "bar"};
  return NAMES[static_cast<std::size_t>(kind)];
}

// Where a note ends by itself: at the end of its bar when tied, else after
// its length; never before it starts.
constexpr Ticks own_end(const SequenceEvent& note, Ticks start, const Bar& bar) {
  const Ticks end = note.is_tied() ? bar.end() : start + static_cast<Ticks>(note.length());
  return std::max(end, start);
}

// The grid of a stream, from its bar events.
BarGrid stream_grid(const Stream& stream);

// The ties of a stream that join: the continuations that belong to the tied
// note before them, and where each note that starts a chain of joined notes
// ends (the end of the chain's last note).
struct TieJoins {
  std::vector<std::uint32_t> joined;                   // event indices, rising
  std::vector<std::pair<std::uint32_t, Ticks>> heads;  // event index and end, rising
};

// The joins of a stream's ties, and its grid into grid, from one pass.
TieJoins join_ties(const Stream& stream, BarGrid& grid);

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

// Follows the bar events of a song track in file order and tells which of
// them call a pattern, and with which run.
class PatternCallRun {
 public:
  // The call that bar event i makes, which makes bar b current at time; bar
  // b is given as the finished grid has it; none when it calls nothing.
  std::optional<PatternCall> take(const SequenceEvent& bar_event, std::size_t i, const Bar& bar,
                                  int b);

 private:
  std::optional<PatternCall> previous_;  // the bar event before, when it called
};

// The patterns of one file as calling bars play them, each read once when
// first called. A pattern played in songs is the first
// PatternBank::MAX_PATTERN_EVENTS events of its stream: however many
// patterns a file has, the bank holds at most 100 times that many events.
class PatternBank {
 public:
  // The most events of a pattern that songs play: 64 KiB of its stream,
  // more than a real song file holds in all.
  static constexpr std::size_t MAX_PATTERN_EVENTS = 16384;

  explicit PatternBank(const SongImage& image) : image_(image) {}

  // Pattern p and its bars: each bar's events other than bar and tempo
  // events, by their place in the bar with file order kept at equal places,
  // so that a calling bar takes those before its end without looking at the
  // rest; and how many tempo events each bar holds.
  struct Pattern {
    Stream stream;     // cut to at most MAX_PATTERN_EVENTS events
    bool cut = false;  // its stream has more events than that
    int bars = 1;      // L: 1 + its last bar
    // Bar b's events are order[first[b] .. first[b + 1]), indices into stream.
    std::vector<std::uint32_t> first;
    std::vector<std::uint16_t> order;
    std::vector<std::uint32_t> tempo_events;  // by bar
  };
  const Pattern& pattern(int p);

 private:
  const SongImage& image_;
  std::unique_ptr<Pattern> patterns_[PATTERN_COUNT];
};

// Where an event of a pattern bar lies in the calling bar: its position, or
// 0 for a continuation.
constexpr Ticks place_in_bar(const SequenceEvent& event) {
  return event.is_note() && event.is_continuation() ? 0 : static_cast<Ticks>(event.position());
}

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

  friend bool operator==(const PlayCounts&, const PlayCounts&) = default;
};

// Most pattern events the tracks of one song play together: a real song
// plays a few tens of thousands, but a hostile file could call a bar of
// thousands of events from thousands of bars. When the limit is reached
// within a called bar, the events that lie earliest in that bar are played.
inline constexpr std::int64_t DEFAULT_PATTERN_EVENT_LIMIT = std::int64_t{1} << 20;

// How a track played: what it left out and how many pattern events it took
// of the limit.
struct PlaySummary {
  PlayCounts counts;
  std::int64_t pattern_events = 0;
};

// One stream played as a track in its own order: its events (bar events and
// joined continuations left out) in file order, and where bank is given, the
// events of each pattern bar it calls in place of the calling bar event, at
// most pattern_event_limit pattern events in all. Holds the stream's grid
// and its joined ties, not its events: play() reads them again each time.
class TrackPlayer {
 public:
  TrackPlayer(const Stream& stream, PatternBank* bank,
              std::int64_t pattern_event_limit = DEFAULT_PATTERN_EVENT_LIMIT);

  const Stream& stream() const { return stream_; }
  const BarGrid& grid() const { return grid_; }

  // The bytes the player holds: its grid and its joined ties.
  std::size_t memory() const {
    return grid_.bars().capacity() * sizeof(Bar) +
           joins_.joined.capacity() * sizeof(std::uint32_t) +
           joins_.heads.capacity() * sizeof(std::pair<std::uint32_t, Ticks>);
  }

  // Calls emit(const PlayedEvent&) for every event the track plays, in its
  // own order; the same events each time.
  template <typename Emit>
  PlaySummary play(Emit&& emit) const;

 private:
  template <typename Emit>
  void play_pattern_bar(const PatternCall& call, PlaySummary& summary, Emit& emit) const;

  Stream stream_;
  PatternBank* bank_;
  std::int64_t pattern_event_limit_;
  BarGrid grid_;
  TieJoins joins_;
};

template <typename Emit>
PlaySummary TrackPlayer::play(Emit&& emit) const {
  PlaySummary summary;
  GridWalk clock(grid_);
  PatternCallRun calls;
  auto joined = joins_.joined.begin();
  auto head = joins_.heads.begin();
  const std::size_t count = stream_.size();
  for (std::size_t i = 0; i < count; ++i) {
    const SequenceEvent event = stream_.event(i);
    const EventTime at = clock.step(event);
    const PlayedKind kind = played_kind(event);
    if (kind == PlayedKind::bar) {
      if (bank_ != nullptr) {
        if (const std::optional<PatternCall> call =
                calls.take(event, i, grid_.bar(at.bar), at.bar)) {
          play_pattern_bar(*call, summary, emit);
        }
      }
      continue;
    }
    if (kind != PlayedKind::note) {
      emit(PlayedEvent{event, kind, false, at.time, at.time});
      continue;
    }
    if (joined != joins_.joined.end() && *joined == i) {
      ++joined;
      continue;
    }
    Ticks end = 0;
    if (head != joins_.heads.end() && head->first == i) {
      end = head->second;
      ++head;
    } else {
      end = own_end(event, at.time, grid_.bar(at.bar));
    }
    emit(PlayedEvent{event, kind, false, at.time, end});
  }
  return summary;
}

template <typename Emit>
void TrackPlayer::play_pattern_bar(const PatternCall& call, PlaySummary& summary,
                                   Emit& emit) const {
  // The bar's events come by their place in the bar: those before the
  // calling bar's end come first, and the rest are counted, not visited.
  const PatternBank::Pattern& pattern = bank_->pattern(call.pattern);
  const auto b = static_cast<std::size_t>(call.run % pattern.bars);
  summary.counts.pattern_tempo_events += pattern.tempo_events[b];
  const auto begin = pattern.order.begin() + pattern.first[b];
  const auto end = pattern.order.begin() + pattern.first[b + 1];
  const auto past = std::partition_point(begin, end, [&](std::uint16_t index) {
    return place_in_bar(pattern.stream.event(index)) < call.length;
  });
  const std::int64_t inside = past - begin;
  summary.counts.pattern_events_past_bar += end - past;
  const std::int64_t left =
      std::max<std::int64_t>(pattern_event_limit_ - summary.pattern_events, 0);
  const std::int64_t taken = std::min(inside, left);
  summary.counts.pattern_events_over_limit += inside - taken;
  summary.pattern_events += taken;

  const Ticks bar_end = call.time + call.length;
  for (auto index = begin; index != begin + taken; ++index) {
    const SequenceEvent event = pattern.stream.event(*index);
    const PlayedKind kind = played_kind(event);
    const Ticks time = call.time + place_in_bar(event);
    Ticks note_end = time;
    if (kind == PlayedKind::note) {
      // Ties are not joined in a played pattern bar: a tied note is held to
      // the end of the calling bar, and every note stops there.
      note_end =
          event.is_tied() ? bar_end : std::min(time + static_cast<Ticks>(event.length()), bar_end);
      note_end = std::max(note_end, time);
    }
    emit(PlayedEvent{event, kind, true, time, note_end});
  }
}

}  // namespace sngdump
