#include <sngdump/import/bar_layout.h>

#include <algorithm>
#include <utility>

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

BarLayout::BarLayout(LongSongPolicy policy, TimeSignatureGrid grid)
    : policy_(policy), grid_(std::move(grid)) {
  piece_counts_.resize(SONGS_MAX + 1);
  start_bar(0, BarMeter{}, 0);
}

std::size_t BarLayout::unit_of(const GridBar& bar, std::uint64_t t) const {
  if (bar.counts.size() <= 1 || t < bar.start) return 0;
  return std::min<std::size_t>((t - bar.start) / bar.meter.unit(), bar.counts.size() - 1);
}

void BarLayout::count(ImportCount kind, std::uint64_t t) {
  cur_.counts[unit_of(cur_, t)][kind] += 1;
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

void BarLayout::start_bar(std::uint64_t start, BarMeter in_force, std::uint64_t first_stored) {
  cur_.start = start;
  cur_.shape = grid_.bar_at(start, in_force);
  const BarMeter meter = cur_.shape.meter;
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
    close(cur_, out);
    const std::uint64_t end = cur_.end();
    const std::uint64_t next_first = cur_.first_stored + cur_.stored.size();
    const BarMeter meter = cur_.shape.next;
    // A bar is emitted once the walk is past its end, when every note that
    // ends at its bar line is known to end there.
    if (t > end) {
      out.emit(cur_);
    } else {
      awaiting_ = cur_;
    }
    start_bar(end, meter, next_first);
    // Past the bars kept, bars with no event in them are only counted, up
    // to the next time signature in one step.
    const std::uint64_t ticks = cur_.meter.ticks();
    if (next_first >= policy_.kept_bars() && t >= end + 2 * ticks) {
      const std::uint64_t skipped =
          std::min((t - end) / ticks - 1, (grid_.next_after(end) - end) / ticks);
      if (skipped > 0) {
        start_bar(end + skipped * ticks, cur_.shape.in_force,
                  next_first + skipped * stored_bars_without_events(cur_.meter));
      }
    }
  }
}

void BarLayout::finish(ClosedBars& out) {
  if (awaiting_) {
    out.emit(*awaiting_);
    awaiting_.reset();
  }
  close(cur_, out);
  out.emit(cur_);
  count_time_signatures_at_cut();
}

void BarLayout::close(GridBar& bar, ClosedBars& out) {
  bar.stored.clear();
  if (marking_) out.mark_long_notes(bar.start, bar.end(), marks_);
  store_bar(bar.meter, marking_ ? &marks_ : nullptr, bar.stored);
  count_time_signatures(bar);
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

// A time signature moved to the bar's end is counted at its own time. Of a
// song cut after its last kept bar, those from the cut on are left out, and
// so is one moved to the bar start at the cut or past it; whether the song
// reaches past the cut is known when the walk is over.
void BarLayout::count_time_signatures(GridBar& bar) {
  const std::uint64_t moved = bar.shape.moved_from;
  const std::uint64_t kept = policy_.kept_bars();
  if (policy_.counts_past_last_bar() && bar.first_stored + bar.stored.size() >= kept) {
    if (bar.first_stored >= kept) return;
    const StoredBar& last = bar.stored[static_cast<std::size_t>(kept - 1 - bar.first_stored)];
    cut_ = bar.start + last.offset + last.ticks;
    moved_before_cut_ = moved < *cut_ ? moved : GridShape::NOT_MOVED;
    return;
  }
  if (moved != GridShape::NOT_MOVED) {
    bar.counts[unit_of(bar, moved)][ImportCount::time_signatures_moved] += 1;
  }
}

void BarLayout::count_time_signatures_at_cut() {
  if (!cut_) return;
  ImportCounts& counts = piece_counts_[policy_.piece_of(policy_.kept_bars() - 1)];
  const bool moved = moved_before_cut_ != GridShape::NOT_MOVED;
  if (song_end_ > *cut_) {
    counts[ImportCount::time_signatures_left_out] += grid_.count_from(*cut_) + (moved ? 1 : 0);
  } else if (moved) {
    counts[ImportCount::time_signatures_moved] += 1;
  }
}

std::uint64_t BarLayout::stored_bar_at(std::uint64_t t) const {
  const auto it = std::upper_bound(bar_starts_.begin(), bar_starts_.end(), t);
  return it == bar_starts_.begin() ? 0 : static_cast<std::uint64_t>(it - bar_starts_.begin() - 1);
}

}  // namespace sngdump
