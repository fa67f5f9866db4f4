// The bars that the time signatures of a MIDI file make, before any bar is
// split for the events in it.
//
// Bar 0 starts at 0; each bar starts where the one before it ends and takes
// the meter in force at its start (4/4 before the first time signature; of
// several at one time the last in file order wins). A time signature inside
// a bar (after its start, before its end) cuts the bar short when the part of
// the bar before it is a whole number of sixteenths (24 ticks) and no other
// time signature lies after it in the bar or at its end: the bar ends there,
// with the meter of that length (import/import_meter.h), and the next bar
// starts there with the new meter. So a pickup bar before a meter change, or
// a bar that a sequencer cut short, keeps every later bar line where the file
// has it. Any other time signature inside a bar takes effect from the next
// bar start, unless a time signature lies there: that one wins (some writers
// send a meter change twice, once a little early), and of several inside one
// bar only the last can take effect. One that takes effect at the next bar
// start has been moved there, which the import counts.
//
// The grid depends on the time signatures alone, so they are gathered before
// the walk over the file's events: the walk then knows each bar's end when
// the bar begins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include <sngdump/import/import_meter.h>
#include <sngdump/midi/midi_reader.h>

namespace sngdump {

// A time signature that makes a bar: its song time and its meter.
struct MeterChange {
  std::uint64_t time = 0;
  BarMeter meter;
};

// The time signatures of a file that make a bar, at song time (96 ticks a
// beat), in time order, file order at equal times. Those that make no bar
// are not among them.
std::vector<MeterChange> meter_changes_of(const MidiFile& file);

// One bar of the grid as the time signatures shape it.
struct GridShape {
  static constexpr std::uint64_t NOT_MOVED = std::numeric_limits<std::uint64_t>::max();

  // The meter in force at its start.
  BarMeter in_force;
  // The meter it has: in_force, or the meter of its length when a time
  // signature inside it cuts it short.
  BarMeter meter;
  // The meter in force at its end, unless a time signature lies there.
  BarMeter next;
  // The time of the time signature inside it that takes effect at its end,
  // or NOT_MOVED.
  std::uint64_t moved_from = NOT_MOVED;
};

class TimeSignatureGrid {
 public:
  TimeSignatureGrid() = default;
  // The changes in time order, file order at equal times.
  explicit TimeSignatureGrid(std::vector<MeterChange> changes);

  // The bar that starts at start, in_force the meter in force there before
  // any time signature at start. Bars are asked for in time order, each
  // where the one before it ends.
  GridShape bar_at(std::uint64_t start, BarMeter in_force);

  // The time of the first time signature after t, or the largest time.
  std::uint64_t next_after(std::uint64_t t) const;
  // The number of time signatures at t or later.
  std::uint64_t count_from(std::uint64_t t) const;

 private:
  std::vector<MeterChange> changes_;
  std::size_t next_ = 0;  // the first change not before the last bar asked for
};

}  // namespace sngdump
