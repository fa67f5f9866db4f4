#include <sngdump/import/bar_layout.h>

#include <algorithm>

#include <sngdump/songfile/layout.h>

namespace sngdump {

namespace {

constexpr std::uint64_t SONGS_MAX = SONG_COUNT;

}  // namespace

LongSongPolicy::LongSongPolicy(LongSong mode)
    : mode_(mode),
      kept_bars_(mode == LongSong::split ? SONG_BARS_MAX * SONGS_MAX : SONG_BARS_MAX) {}

std::uint64_t LongSongPolicy::songs(std::uint64_t bars) const {
  return splits() ? (bars + SONG_BARS_MAX - 1) / SONG_BARS_MAX : 1;
}

std::uint64_t LongSongPolicy::bars_stored(std::uint64_t bars) const {
  return counts_past_last_bar() ? std::min<std::uint64_t>(bars, SONG_BARS_MAX) : bars;
}

std::size_t LongSongPolicy::piece_of(std::uint64_t stored) const {
  if (!splits()) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(stored / SONG_BARS_MAX, SONGS_MAX));
}

BarLayout::BarLayout(LongSongPolicy policy) : policy_(policy) {
  piece_counts_.resize(SONGS_MAX + 1);
  start_bar(0, BarMeter{}, 0);
}

void BarLayout::count(ImportCount kind, std::uint64_t t) {
  std::size_t unit = 0;
  if (cur_.counts.size() > 1 && t >= cur_.start) {
    unit = std::min<std::size_t>((t - cur_.start) / cur_.meter.unit(), cur_.counts.size() - 1);
  }
  cur_.counts[unit][kind] += 1;
}

void BarLayout::uncount(ImportCount kind, std::uint64_t t) {
  std::size_t unit = 0;
  if (cur_.counts.size() > 1 && t >= cur_.start) {
    unit = std::min<std::size_t>((t - cur_.start) / cur_.meter.unit(), cur_.counts.size() - 1);
  }
  if (cur_.counts[unit][kind] > 0) cur_.counts[unit][kind] -= 1;
}

// B is the stored bar that holds E - 1, plus 1. A time at or after the
// current bar's start is found when that bar is closed; one before it lies
// in the bar closed last.
void BarLayout::song_end_at_least(std::uint64_t end) {
  if (end <= song_end_) return;
  song_end_ = end;
  const std::uint64_t last = end - 1;
  if (last >= cur_.start) return;
  std::uint64_t index = last_closed_first_;
  for (std::size_t i = 0; i < last_closed_.size(); ++i) {
    if (last >= last_closed_start_ + last_closed_[i].offset) index = last_closed_first_ + i;
  }
  bars_ = index + 1;
}

void BarLayout::time_signature(std::uint64_t t, BarMeter meter) {
  song_end_at_least(t + 1);
  if (t == cur_.start) {
    // At the bar's start: it takes effect now; only events at its start have
    // come in yet, and their counts stay.
    const ImportCounts at_start = cur_.counts.front();
    start_bar(cur_.start, meter, cur_.first_stored);
    cur_.counts.front() = at_start;
    next_meter_.reset();
  } else {
    next_meter_ = meter;
  }
}

void BarLayout::start_bar(std::uint64_t start, BarMeter meter, std::uint64_t first_stored) {
  cur_.start = start;
  cur_.meter = meter;
  cur_.first_stored = first_stored;
  cur_.stored.clear();
  // A bar that can be split keeps its counts per unit, for the piece each
  // of its stored bars goes to.
  const bool can_split = meter.ticks() > LONGEST_UNSPLIT_BAR || !meter_code_of(meter);
  const std::size_t units = policy_.splits() && can_split ? meter.numerator : 1;
  cur_.counts.assign(units, ImportCounts{});
  marking_ = meter.ticks() > LONGEST_UNSPLIT_BAR;
  if (marking_) marks_.reset(meter.ticks());
}

void BarLayout::advance(std::uint64_t t, ClosedBars& out) {
  if (awaiting_) {
    out.emit(*awaiting_);
    awaiting_.reset();
  }
  while (t >= cur_.end()) {
    close(cur_);
    const std::uint64_t end = cur_.end();
    const std::uint64_t next_first = cur_.first_stored + cur_.stored.size();
    const BarMeter meter = next_meter_ ? *next_meter_ : cur_.meter;
    next_meter_.reset();
    // A bar is emitted once the walk is past its end, when every note that
    // ends at its bar line is known to end there.
    if (t > end) {
      out.emit(cur_);
    } else {
      awaiting_ = cur_;
    }
    std::uint64_t start = end;
    std::uint64_t first = next_first;
    // Past the bars kept, bars with no event in them are only counted.
    if (first >= policy_.kept_bars() && t >= start + 2 * std::uint64_t{meter.ticks()}) {
      const std::uint64_t skipped = (t - start) / meter.ticks() - 1;
      start += skipped * meter.ticks();
      first += skipped * stored_bars_without_events(meter);
    }
    start_bar(start, meter, first);
  }
}

void BarLayout::finish(ClosedBars& out) {
  if (awaiting_) {
    out.emit(*awaiting_);
    awaiting_.reset();
  }
  close(cur_);
  out.emit(cur_);
}

void BarLayout::close(GridBar& bar) {
  bar.stored.clear();
  store_bar(bar.meter, marking_ ? &marks_ : nullptr, bar.stored);
  // Counts go to the piece of the stored bar of their time.
  const std::uint32_t unit = bar.meter.unit();
  std::size_t leaf = 0;
  for (std::size_t u = 0; u < bar.counts.size(); ++u) {
    while (leaf + 1 < bar.stored.size() && bar.stored[leaf + 1].offset <= u * unit) ++leaf;
    piece_counts_[policy_.piece_of(bar.first_stored + leaf)] += bar.counts[u];
  }
  if (song_end_ > bar.start && song_end_ - 1 < bar.end()) {
    const std::uint64_t last = song_end_ - 1 - bar.start;
    std::size_t i = 0;
    while (i + 1 < bar.stored.size() && bar.stored[i + 1].offset <= last) ++i;
    bars_ = bar.first_stored + i + 1;
  }
  last_closed_start_ = bar.start;
  last_closed_first_ = bar.first_stored;
  last_closed_ = bar.stored;
  // The starts and codes of the stored bars kept, for the streams.
  for (std::size_t i = 0; i < bar.stored.size(); ++i) {
    if (bar.first_stored + i >= policy_.kept_bars()) break;
    bar_starts_.push_back(bar.start + bar.stored[i].offset);
    bar_codes_.push_back(bar.stored[i].meter_code);
  }
}

std::uint64_t BarLayout::stored_bar_at(std::uint64_t t) const {
  const auto it = std::upper_bound(bar_starts_.begin(), bar_starts_.end(), t);
  return it == bar_starts_.begin() ? 0 : static_cast<std::uint64_t>(it - bar_starts_.begin() - 1);
}

}  // namespace sngdump
