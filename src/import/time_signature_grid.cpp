#include <sngdump/import/time_signature_grid.h>

#include <algorithm>

#include <sngdump/midi/merged_walk.h>
#include <sngdump/midi/smf.h>
#include <sngdump/songfile/meter.h>

namespace sngdump {

namespace {

// A time signature cuts a bar short only a whole number of sixteenths into it.
constexpr std::uint64_t CUT_UNIT = TICKS_PER_WHOLE_NOTE / 16;

bool by_time(const MeterChange& a, const MeterChange& b) {
  return a.time < b.time;
}

}  // namespace

std::vector<MeterChange> meter_changes_of(const MidiFile& file) {
  std::vector<MeterChange> changes;
  for (std::size_t i = 0; i < file.tracks().size(); ++i) {
    // The reader counted them: a track is read up to its last one.
    std::uint64_t left = file.tracks()[i].time_signatures;
    if (left == 0) continue;
    MidiTrackCursor cursor = file.cursor(i);
    MidiEvent event;
    while (left > 0 && cursor.next(event)) {
      if (!event.is_meta(META_TIME_SIGNATURE)) continue;
      --left;
      if (const std::optional<BarMeter> meter = time_signature_meter(event.data)) {
        changes.push_back({rescaled_ticks(event.tick, file.division(), TICKS_PER_BEAT), *meter});
      }
    }
  }
  // Track by track, each in time order: a stable sort by time gives file
  // order at equal times. Most files keep them in one track, already sorted.
  if (!std::is_sorted(changes.begin(), changes.end(), by_time)) {
    std::stable_sort(changes.begin(), changes.end(), by_time);
  }
  return changes;
}

TimeSignatureGrid::TimeSignatureGrid(std::vector<MeterChange> changes)
    : changes_(std::move(changes)) {}

GridShape TimeSignatureGrid::bar_at(std::uint64_t start, BarMeter in_force) {
  const std::size_t n = changes_.size();
  // Those inside the bar before that did not take effect are passed over.
  while (next_ < n && changes_[next_].time < start) ++next_;
  while (next_ < n && changes_[next_].time == start) in_force = changes_[next_++].meter;
  GridShape shape;
  shape.in_force = in_force;
  shape.meter = in_force;
  shape.next = in_force;
  const std::uint64_t end = start + in_force.ticks();
  std::size_t last = next_;
  while (last < n && changes_[last].time <= end) ++last;
  // None inside, or one at the bar's end, which wins over those inside.
  if (last == next_ || changes_[last - 1].time == end) return shape;
  const MeterChange& change = changes_[last - 1];
  const std::uint64_t before = change.time - start;
  if (before % CUT_UNIT == 0) {
    // The next bar starts at the change, which is at its start.
    shape.meter = meter_of_length(static_cast<std::uint32_t>(before));
  } else {
    shape.next = change.meter;
    shape.moved_from = change.time;
  }
  return shape;
}

std::uint64_t TimeSignatureGrid::next_after(std::uint64_t t) const {
  const auto it = std::upper_bound(changes_.begin(), changes_.end(), MeterChange{t, {}}, by_time);
  return it == changes_.end() ? std::numeric_limits<std::uint64_t>::max() : it->time;
}

std::uint64_t TimeSignatureGrid::count_from(std::uint64_t t) const {
  const auto it = std::lower_bound(changes_.begin(), changes_.end(), MeterChange{t, {}}, by_time);
  return static_cast<std::uint64_t>(changes_.end() - it);
}

}  // namespace sngdump
