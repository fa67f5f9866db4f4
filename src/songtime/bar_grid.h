// The bars of one stream and the time of each of its events.
//
// Each stream keeps its own grid, built from its bar events in file order. At
// the start no bar is open, the current bar is bar 0 and 4/4 is in force. A
// bar event of index b opens bar b when no bar is open yet or b is above every
// bar opened so far: the bars skipped before it take the meter in force, and
// bar b takes the event's meter when its code names one, else the meter in
// force, which it then is. Any other bar event changes no meter. Either way
// the current bar becomes b. Bar b starts where bar b - 1 ends.
//
// An event belongs to the bar current when it is read; its time is the start
// of that bar plus its position, except that a note at position TIE starts at
// the start of its bar. Once a bar is current its start no longer changes, so
// times are final as soon as the event is read; only the length of bar 0 may
// still be set by the first bar event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <sngdump/songfile/meter.h>
#include <sngdump/songfile/sequence_event.h>

namespace sngdump {

struct Bar {
  Ticks start = 0;
  Ticks length = DEFAULT_METER.bar_ticks();
  Meter meter = DEFAULT_METER;

  Ticks end() const { return start + length; }
};

class BarGrid {
 public:
  // A grid with no bar opened: bar 0 in 4/4.
  BarGrid();

  // Takes the next bar event of the stream, in file order; returns the bar it
  // makes current.
  int take_bar_event(const SequenceEvent& bar_event);

  // The current bar.
  int current() const { return current_; }

  // True once a bar event has opened a bar.
  bool opened_any() const { return opened_any_; }

  // The highest bar opened (0 when none): the stream's last bar.
  int last() const { return static_cast<int>(bars_.size()) - 1; }

  // Bar b, 0 .. last().
  const Bar& bar(int b) const { return bars_[static_cast<std::size_t>(b)]; }

  // All bars, 0 .. last().
  const std::vector<Bar>& bars() const { return bars_; }

  // The end of the last bar.
  Ticks end() const { return bars_.back().end(); }

 private:
  void open_up_to(int b, Meter last_meter);

  std::vector<Bar> bars_;
  Meter in_force_ = DEFAULT_METER;
  int current_ = 0;
  bool opened_any_ = false;
};

// An event's bar and time.
struct EventTime {
  int bar = 0;
  Ticks time = 0;
};

// Walks one stream's events in file order, building its grid.
class StreamClock {
 public:
  // The bar and time of the next event; a bar event first takes its bar, and
  // its time is the start of the bar it makes current. Inline: every export
  // steps through every event.
  [[gnu::always_inline]] EventTime step(const SequenceEvent& event) {
    if (event.is_bar()) {
      const int b = grid_.take_bar_event(event);
      return {b, grid_.bar(b).start};
    }
    const int b = grid_.current();
    const Ticks start = grid_.bar(b).start;
    if (event.is_note() && event.is_continuation()) return {b, start};
    return {b, start + static_cast<Ticks>(event.position())};
  }

  const BarGrid& grid() const { return grid_; }

 private:
  BarGrid grid_;
};

// Walks one stream's events in file order again once its grid is finished:
// the bar and time of each event, as StreamClock gave them, without building
// the grid anew (every bar a bar event makes current is in the finished
// grid, and its start has not changed since).
class GridWalk {
 public:
  // grid is the finished grid of the stream walked.
  explicit GridWalk(const BarGrid& grid) : grid_(grid) {}

  [[gnu::always_inline]] EventTime step(const SequenceEvent& event) {
    if (event.is_bar()) {
      current_ = event.bar_index();
      return {current_, grid_.bar(current_).start};
    }
    const Ticks start = grid_.bar(current_).start;
    if (event.is_note() && event.is_continuation()) return {current_, start};
    return {current_, start + static_cast<Ticks>(event.position())};
  }

 private:
  const BarGrid& grid_;
  int current_ = 0;
};

}  // namespace sngdump
