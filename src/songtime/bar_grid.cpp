/*
 * Builds each bar's start from the end of the bar before it; until the first bar event, a
 * placeholder bar 0 keeps bar 0 readable.
 */
#include <sngdump/songtime/bar_grid.h>

#include <optional>

namespace sngdump {

BarGrid::BarGrid() : bars_(1) {}

void BarGrid::open_up_to(int b, Meter last_meter) {
  // Bar 0 exists from the start; the first bar event gives it its meter.
  if (!opened_any_) bars_.clear();
  while (static_cast<int>(bars_.size()) <= b) {
    Bar next;
    next.start = bars_.empty() ? 0 : bars_.back().end();
    next.meter = static_cast<int>(bars_.size()) == b ? last_meter : in_force_;
    next.length = next.meter.bar_ticks();
    bars_.push_back(next);
  }
  opened_any_ = true;
}

int BarGrid::take_bar_event(const SequenceEvent& bar_event) {
  const int b = bar_event.bar_index();
  if (!opened_any_ || b > last()) {
    const std::optional<Meter> named = meter_of_code(bar_event.meter_code());
    const Meter meter = named ? *named : in_force_;
    // Must run before in_force_ changes, since skipped bars take the old meter: bar 2 opened first
    // in 3/4 leaves bars 0 and 1 in 4/4.
    open_up_to(b, meter);
    in_force_ = meter;
  }
  current_ = b;
  return b;
}

}  // namespace sngdump
