/*
 * Builds the data that track playback reads: a stream's bar grid and tie joins, the pattern calls
 * of its bar events, and patterns indexed by bar. Making a TrackPlayer runs join_ties, which fills
 * both grid and joins. When a bank is given, play() passes bar events to PatternCallRun::take,
 * whose state carries over from one to the next, and then gets the called pattern from
 * PatternBank::pattern, which prepares it at the first call and keeps it.
 */
#include <sngdump/songtime/song_time.h>

#include <algorithm>

namespace sngdump {

BarGrid stream_grid(const Stream& stream) {
  StreamClock clock;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    const SequenceEvent event = stream.event(i);
    if (event.is_bar()) clock.step(event);
  }
  return clock.grid();
}

TieJoins join_ties(const Stream& stream, BarGrid& grid) {
  // (bar, key, time, file index) of every tied note and every continuation.
  struct Tie {
    int bar;
    int key;
    Ticks time;
    std::uint32_t index;
  };
  std::vector<Tie> tied;
  std::vector<Tie> continuations;
  StreamClock clock;
  for (std::uint32_t i = 0; i < stream.size(); ++i) {
    const SequenceEvent event = stream.event(i);
    const EventTime at = clock.step(event);
    if (!event.is_note()) continue;
    if (event.is_tied()) tied.push_back({at.bar, event.note_number(), at.time, i});
    if (event.is_continuation()) continuations.push_back({at.bar, event.note_number(), at.time, i});
  }
  // Handed over before the early returns, since the caller needs the grid even when nothing joins.
  grid = clock.grid();
  TieJoins joins;
  if (tied.empty() || continuations.empty()) return joins;
  const auto by_bar_and_key = [](const Tie& a, const Tie& b) {
    return a.bar != b.bar ? a.bar < b.bar : a.key < b.key;
  };
  // Stable, because the comparison ignores file order: the j-th entry of a bar and key must stay
  // the j-th in the file.
  std::stable_sort(tied.begin(), tied.end(), by_bar_and_key);
  std::stable_sort(continuations.begin(), continuations.end(), by_bar_and_key);

  // The j-th tied note of each bar and key and the j-th continuation of that
  // key in the next bar: (tied note, continuation).
  std::vector<std::pair<const Tie*, const Tie*>> links;
  std::size_t c = 0;
  for (std::size_t t = 0; t < tied.size();) {
    std::size_t t_end = t;
    while (t_end < tied.size() && !by_bar_and_key(tied[t], tied[t_end])) ++t_end;
    // Wanted keys rise with the tied groups, so c only moves forward. Two tied notes of key 60 in
    // bar 2 and one continuation in bar 3 give one link; the second tied note stays unjoined.
    const Tie wanted{tied[t].bar + 1, tied[t].key, 0, 0};
    while (c < continuations.size() && by_bar_and_key(continuations[c], wanted)) ++c;
    for (std::size_t pair = 0; t + pair < t_end && c + pair < continuations.size() &&
                               !by_bar_and_key(continuations[c + pair], wanted) &&
                               !by_bar_and_key(wanted, continuations[c + pair]);
         ++pair) {
      links.emplace_back(&tied[t + pair], &continuations[c + pair]);
      joins.joined.push_back(continuations[c + pair].index);
    }
    t = t_end;
  }
  if (links.empty()) return joins;
  // Links were found in bar and key order, but play() steps through joined and heads with one
  // cursor each in file order, so both must rise by index.
  std::sort(joins.joined.begin(), joins.joined.end());
  std::sort(links.begin(), links.end(),
            [](const auto& a, const auto& b) { return a.first->index < b.first->index; });
  // The continuation that the tied note of index i is joined to, if any.
  const auto link_of = [&](std::uint32_t i) -> const Tie* {
    const auto found = std::lower_bound(
        links.begin(), links.end(), i,
        [](const auto& link, std::uint32_t index) { return link.first->index < index; });
    return found != links.end() && found->first->index == i ? found->second : nullptr;
  };
  // Each chain's first note takes the end of its last one. Chains only go
  // forward in bars, so following the links always ends.
  for (const auto& [head, first] : links) {
    // A continuation can itself be tied, so a joined one is a middle link and not the start of a
    // chain.
    if (std::binary_search(joins.joined.begin(), joins.joined.end(), head->index)) continue;
    const Tie* last = first;
    while (const Tie* next = link_of(last->index)) last = next;
    // If bar 1 starts at 1000, a tied note at 900 joined to a continuation of length 50 ends at
    // 1050. The maximum covers a first note placed so far past its own bar that the chain would
    // end before it starts.
    const Ticks end = own_end(stream.event(last->index), last->time, grid.bar(last->bar));
    joins.heads.emplace_back(head->index, std::max(end, head->time));
  }
  return joins;
}

std::optional<PatternCall> PatternCallRun::take(const SequenceEvent& bar_event, std::size_t i,
                                                const Bar& bar, int b) {
  if (!calls_pattern(bar_event)) {
    // A bar event that calls nothing breaks the run.
    previous_.reset();
    return std::nullopt;
  }
  PatternCall call{.event_index = i,
                   .bar = b,
                   .time = bar.start,
                   .length = bar.length,
                   .pattern = bar_event.pattern_number(),
                   .mark = bar_event.pattern_mark(),
                   .run = 0};
  // Pattern 5 called in bars 4, 5 and 6 gets runs 0, 1 and 2; a skipped or repeated bar starts
  // again at 0.
  if (previous_ && previous_->pattern == call.pattern && previous_->bar == call.bar - 1) {
    call.run = previous_->run + 1;
  }
  previous_ = call;
  return call;
}

const PatternBank::Pattern& PatternBank::pattern(int p) {
  std::unique_ptr<Pattern>& slot = patterns_[p];
  if (slot) return *slot;
  slot = std::make_unique<Pattern>();
  Pattern& pattern = *slot;
  const StreamSlot s = FIRST_PATTERN_SLOT + p;
  if (image_.slot_is_used(s)) pattern.stream = image_.stream(s);
  if (pattern.stream.size() > MAX_PATTERN_EVENTS) {
    // The events are counted in bytes here. The cut also keeps every index at 16383 or below,
    // which fits the 16-bit order entries.
    pattern.stream.events = pattern.stream.events.first(MAX_PATTERN_EVENTS * EVENT_SIZE);
    pattern.cut = true;
  }
  // The events a calling bar plays, by (bar, place) with file order kept.
  struct Placed {
    std::uint16_t bar;
    std::uint16_t place;
    std::uint16_t index;
  };
  std::vector<Placed> placed;
  placed.reserve(pattern.stream.size());
  StreamClock clock;
  std::vector<std::uint32_t> tempo_events;
  for (std::size_t i = 0; i < pattern.stream.size(); ++i) {
    const SequenceEvent event = pattern.stream.event(i);
    // Bar events must be stepped too, before they are dropped below, as they move the current bar.
    const EventTime at = clock.step(event);
    const PlayedKind kind = played_kind(event);
    // A pattern's own bar events call nothing, and it sets no song's tempo.
    if (kind == PlayedKind::bar) continue;
    if (kind == PlayedKind::tempo) {
      if (tempo_events.size() <= static_cast<std::size_t>(at.bar)) {
        tempo_events.resize(static_cast<std::size_t>(at.bar) + 1);
      }
      ++tempo_events[static_cast<std::size_t>(at.bar)];
      continue;
    }
    placed.push_back({static_cast<std::uint16_t>(at.bar),
                      static_cast<std::uint16_t>(place_in_bar(event)),
                      static_cast<std::uint16_t>(i)});
  }
  // At least 1, as a grid with no bar opened still has bar 0; play_pattern_bar takes the run
  // modulo this.
  pattern.bars = clock.grid().last() + 1;
  const auto bars = static_cast<std::size_t>(pattern.bars);
  tempo_events.resize(bars);
  pattern.tempo_events = std::move(tempo_events);
  const auto by_bar_and_place = [](const Placed& a, const Placed& b) {
    return a.bar != b.bar ? a.bar < b.bar : a.place < b.place;
  };
  // play_pattern_bar finds the calling bar's end by binary search, which needs places to rise
  // within each bar.
  if (!std::is_sorted(placed.begin(), placed.end(), by_bar_and_place)) {
    std::stable_sort(placed.begin(), placed.end(), by_bar_and_place);
  }
  pattern.first.assign(bars + 1, 0);
  pattern.order.reserve(placed.size());
  for (const Placed& e : placed) {
    ++pattern.first[e.bar + 1u];
    pattern.order.push_back(e.index);
  }
  // Turns counts into offsets: bars with 2, 0 and 3 events give first = 0, 2, 2, 5, so bar 1 is an
  // empty range.
  for (std::size_t b = 0; b < bars; ++b) pattern.first[b + 1] += pattern.first[b];
  return pattern;
}

// join_ties writes into grid_, so grid_ must stay declared before joins_: members are initialised
// in declaration order.
TrackPlayer::TrackPlayer(const Stream& stream, PatternBank* bank, std::int64_t pattern_event_limit)
    : stream_(stream),
      bank_(bank),
      pattern_event_limit_(pattern_event_limit),
      joins_(join_ties(stream, grid_)) {}

}  // namespace sngdump
