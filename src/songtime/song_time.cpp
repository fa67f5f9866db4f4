#include <sngdump/songtime/song_time.h>

#include <algorithm>
#include <array>

namespace sngdump {

namespace {

// Where a note ends by itself: at the end of its bar when tied, else after its
// length; never before it starts.
Ticks own_end(const SequenceEvent& note, Ticks start, const Bar& bar) {
  const Ticks end = note.is_tied() ? bar.end() : start + static_cast<Ticks>(note.length());
  return std::max(end, start);
}

// Joins the j-th tied note of key k in bar b with the j-th continuation of key
// k in bar b + 1, along whole chains: each note that starts a chain ends where
// the last note of the chain ends.
void join_ties(TimedStream& timed) {
  // (bar, key, file index) of every tied note and every continuation.
  struct Tie {
    int bar;
    int key;
    std::uint32_t index;
  };
  std::vector<Tie> tied;
  std::vector<Tie> continuations;
  for (std::uint32_t i = 0; i < timed.events.size(); ++i) {
    const TimedEvent& e = timed.events[i];
    if (e.kind != PlayedKind::note) continue;
    if (e.event.is_tied()) tied.push_back({e.bar, e.event.note_number(), i});
    if (e.event.is_continuation()) continuations.push_back({e.bar, e.event.note_number(), i});
  }
  if (tied.empty() || continuations.empty()) return;
  const auto by_bar_and_key = [](const Tie& a, const Tie& b) {
    return a.bar != b.bar ? a.bar < b.bar : a.key < b.key;
  };
  std::stable_sort(tied.begin(), tied.end(), by_bar_and_key);
  std::stable_sort(continuations.begin(), continuations.end(), by_bar_and_key);

  // next[i]: the continuation that note i is joined to.
  std::vector<std::uint32_t> next(timed.events.size(), UINT32_MAX);
  std::size_t c = 0;
  for (std::size_t t = 0; t < tied.size();) {
    // The run of tied notes of one bar and key, and the continuations of that
    // key in the next bar.
    std::size_t t_end = t;
    while (t_end < tied.size() && !by_bar_and_key(tied[t], tied[t_end])) ++t_end;
    const Tie wanted{tied[t].bar + 1, tied[t].key, 0};
    while (c < continuations.size() && by_bar_and_key(continuations[c], wanted)) ++c;
    std::size_t pair = 0;
    while (t + pair < t_end && c + pair < continuations.size() &&
           !by_bar_and_key(continuations[c + pair], wanted) &&
           !by_bar_and_key(wanted, continuations[c + pair])) {
      next[tied[t + pair].index] = continuations[c + pair].index;
      timed.events[continuations[c + pair].index].joined = true;
      ++pair;
    }
    t = t_end;
  }
  // Each chain's first note takes the end of its last one. Chains only go
  // forward in bars, so following next[] always ends.
  for (std::uint32_t i = 0; i < timed.events.size(); ++i) {
    TimedEvent& head = timed.events[i];
    if (head.kind != PlayedKind::note || head.joined || next[i] == UINT32_MAX) continue;
    std::uint32_t last = i;
    while (next[last] != UINT32_MAX) last = next[last];
    head.end = std::max(timed.events[last].end, head.time);
  }
}

// Note-on ends an earlier note of the same key that still sounds, in the
// track's time order.
void end_overlapping_notes(std::vector<PlayedEvent>& events) {
  std::array<std::size_t, 128> sounding;
  sounding.fill(SIZE_MAX);
  for (std::size_t i = 0; i < events.size(); ++i) {
    PlayedEvent& e = events[i];
    if (e.kind != PlayedKind::note) continue;
    const std::size_t key = e.event.note_number();
    if (sounding[key] != SIZE_MAX) {
      PlayedEvent& earlier = events[sounding[key]];
      if (earlier.end > e.time) earlier.end = e.time;
    }
    sounding[key] = i;
  }
}

PlayedEvent own_event(const TimedEvent& e) {
  return {e.event, e.kind, false, e.time, e.kind == PlayedKind::note ? e.end : e.time};
}

// Plays bar (call.run mod L) of a pattern into the calling bar. The bar's
// events come by their place in the bar: they all take their time from that
// place, so the stable sort by time that follows puts them where file order
// would, and the events past the calling bar's end are counted, not visited.
void play_pattern_bar(const PatternCall& call, const PatternBank::Pattern& pattern,
                      std::int64_t limit, std::int64_t& played, TrackPlay& play) {
  const PatternBank::PatternBar& bar =
      pattern.bars[static_cast<std::size_t>(call.run % pattern.timed.bars())];
  play.counts.pattern_tempo_events += bar.tempo_events;
  const auto past = std::partition_point(
      bar.events.begin(), bar.events.end(),
      [&](const PatternBank::Placed& placed) { return placed.offset < call.length; });
  const std::int64_t inside = past - bar.events.begin();
  play.counts.pattern_events_past_bar += bar.events.end() - past;
  const std::int64_t taken = std::min(inside, std::max<std::int64_t>(limit - played, 0));
  play.counts.pattern_events_over_limit += inside - taken;
  played += taken;

  const Ticks bar_end = call.time + call.length;
  for (auto placed = bar.events.begin(); placed != bar.events.begin() + taken; ++placed) {
    const TimedEvent& e = pattern.timed.events[placed->index];
    const Ticks time = call.time + placed->offset;
    Ticks end = time;
    if (e.kind == PlayedKind::note) {
      // Ties are not joined in a played pattern bar: a tied note is held to the
      // end of the calling bar, and every note stops there.
      end = e.event.is_tied() ? bar_end
                              : std::min(time + static_cast<Ticks>(e.event.length()), bar_end);
      end = std::max(end, time);
    }
    play.events.push_back({e.event, e.kind, true, time, end});
  }
}

}  // namespace

PlayedKind played_kind(const SequenceEvent& event) {
  if (event.is_note()) return PlayedKind::note;
  switch (event.recognised_kind().value_or(EventKind::KIND_END_TRACK)) {
    case EventKind::KIND_BEND:
      return PlayedKind::bend;
    case EventKind::KIND_AFTERTOUCH:
      return PlayedKind::aftertouch;
    case EventKind::KIND_PROGRAM:
      return PlayedKind::program;
    case EventKind::KIND_CONTROL:
      return event.is_tempo() ? PlayedKind::tempo : PlayedKind::control;
    case EventKind::KIND_BAR:
    case EventKind::KIND_END_TRACK:
      break;
  }
  return PlayedKind::bar;
}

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
  join_ties(timed);
  return timed;
}

std::vector<PatternCall> pattern_calls(const TimedStream& track) {
  std::vector<PatternCall> calls;
  // The bar event before the current one, when it called a pattern.
  const PatternCall* previous = nullptr;
  for (std::size_t i = 0; i < track.events.size(); ++i) {
    const TimedEvent& e = track.events[i];
    if (e.kind != PlayedKind::bar) continue;
    if (!calls_pattern(e.event)) {
      previous = nullptr;
      continue;
    }
    PatternCall call;
    call.event_index = i;
    call.bar = e.bar;
    call.time = e.time;
    call.length = track.grid.bar(e.bar).length;
    call.pattern = e.event.pattern_number();
    call.mark = e.event.pattern_mark();
    if (previous != nullptr && previous->pattern == call.pattern && previous->bar == call.bar - 1) {
      call.run = previous->run + 1;
    }
    calls.push_back(call);
    previous = &calls.back();
  }
  return calls;
}

const PatternBank::Pattern& PatternBank::pattern(int p) {
  std::unique_ptr<Pattern>& slot = patterns_[p];
  if (!slot) {
    slot = std::make_unique<Pattern>();
    const StreamSlot s = FIRST_PATTERN_SLOT + p;
    if (image_.slot_is_used(s)) slot->timed = time_stream(image_.stream(s));
    slot->bars.resize(static_cast<std::size_t>(slot->timed.bars()));
    for (std::uint32_t i = 0; i < slot->timed.events.size(); ++i) {
      const TimedEvent& e = slot->timed.events[i];
      PatternBar& bar = slot->bars[static_cast<std::size_t>(e.bar)];
      // A pattern's own bar events call nothing, and it sets no song's tempo.
      if (e.kind == PlayedKind::bar) continue;
      if (e.kind == PlayedKind::tempo) {
        ++bar.tempo_events;
        continue;
      }
      const bool continuation = e.kind == PlayedKind::note && e.event.is_continuation();
      bar.events.push_back({continuation ? 0 : static_cast<Ticks>(e.event.position()), i});
    }
    for (PatternBar& bar : slot->bars) {
      std::stable_sort(bar.events.begin(), bar.events.end(),
                       [](const Placed& a, const Placed& b) { return a.offset < b.offset; });
    }
  }
  return *slot;
}

TrackPlay play_track(const TimedStream& track, PatternBank* bank,
                     std::int64_t pattern_event_limit) {
  TrackPlay play;
  const std::vector<PatternCall> calls =
      bank != nullptr ? pattern_calls(track) : std::vector<PatternCall>{};
  play.events.reserve(track.events.size());
  std::size_t next_call = 0;
  std::int64_t played = 0;
  for (std::size_t i = 0; i < track.events.size(); ++i) {
    const TimedEvent& e = track.events[i];
    if (e.kind == PlayedKind::bar) {
      if (next_call < calls.size() && calls[next_call].event_index == i) {
        const PatternCall& call = calls[next_call++];
        play_pattern_bar(call, bank->pattern(call.pattern), pattern_event_limit, played, play);
      }
      continue;
    }
    if (e.joined) continue;
    play.events.push_back(own_event(e));
  }
  play.pattern_events = played;
  std::stable_sort(play.events.begin(), play.events.end(),
                   [](const PlayedEvent& a, const PlayedEvent& b) { return a.time < b.time; });
  end_overlapping_notes(play.events);
  return play;
}

}  // namespace sngdump
