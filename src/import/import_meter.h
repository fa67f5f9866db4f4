// The bars of an imported song: the meter a MIDI time signature gives, and
// how a bar is stored as bars of the song file's meters.
//
// The song file has the meters n/4 for n = 1..9 and n/8 and n/16 for n =
// 1..16. A time signature n/2^p is first written over a denominator of 4 to
// 16 (n/1 and n/2 as (4n/2^p)/4, n/32 and finer as (16n/2^p)/16 when that is
// whole). If that is a meter of the file it is that meter; else the first of
// n/4, n/8, n/16 with the same bar length L; else, when L is a whole number
// of sixteenths, it stays as it is, a bar without a meter of its own. A bar
// length of 0 or not a whole number of sixteenths is no bar at all.
//
// A bar that a time signature cuts short has the first of those meters with
// its length, else the n/16 of its length, which has no meter of its own.
//
// A position and a length within a stored bar have nine bits, and a note
// never stands at 510 nor lasts 510 ticks inside its bar (either reads as
// TIE). So a bar without a meter of its own, or one longer than 510 ticks in
// which an event would need a position of 512 or more, a note the position
// 510, or a note or a continuation that ends before the bar's end a length
// above 511, is stored as two bars, ceil(n/2)/d then floor(n/2)/d, each split
// again by the same rule when it needs it: 10/4 is 5/4 + 5/4, 12/8 with a
// note on its last eighth 6/8 + 6/8, 9/4 with a note of 860 ticks from its
// start 5/4 + 4/4 (a tied note, then its continuation of 380 ticks).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <sngdump/songfile/meter.h>
#include <sngdump/songfile/sequence_event.h>

namespace sngdump {

// A bar's meter n/d, d being 4, 8 or 16; n can exceed what the song file
// has (a bar without a meter of its own).
struct BarMeter {
  std::uint16_t numerator = 4;
  std::uint8_t denominator = 4;

  // Length of one bar in ticks.
  constexpr std::uint32_t ticks() const {
    return static_cast<std::uint32_t>(numerator) * TICKS_PER_WHOLE_NOTE / denominator;
  }
  // The length of one n: the unit every split falls on.
  constexpr std::uint32_t unit() const {
    return static_cast<std::uint32_t>(TICKS_PER_WHOLE_NOTE / denominator);
  }

  friend constexpr bool operator==(const BarMeter&, const BarMeter&) = default;
};

// The meter of a time signature of numerator n and denominator 2^power, or
// none when it makes no bar (its length 0 or not a whole number of sixteenths).
std::optional<BarMeter> bar_meter_of(std::uint8_t numerator, std::uint8_t power);

// The meter of a time signature meta event's data, or none when it makes no
// bar or has fewer than its two bytes of numerator and denominator.
std::optional<BarMeter> time_signature_meter(std::span<const std::uint8_t> data);

// The meter of a bar of the given length, a whole number of sixteenths: the
// first of n/4, n/8, n/16 the file has, else n/16.
BarMeter meter_of_length(std::uint32_t ticks);

// The meter code of a meter of the file (15 + n, 31 + n, 47 + n for n/4,
// n/8, n/16), or none for a bar without a meter of its own.
std::optional<std::uint8_t> meter_code_of(BarMeter meter);

// Positions within a bar at and above which an event may force a split.
inline constexpr std::uint32_t TIE_NOTE_POSITION = TIE_POSITION;
inline constexpr std::uint32_t FIRST_POSITION_PAST = POSITION_MAX + 1;
// The longest length a note that ends inside its bar can be stored with.
inline constexpr std::uint32_t LONGEST_STORED_LENGTH = POSITION_MAX;
// Bars longer than this may need splitting for the events in them.
inline constexpr std::uint32_t LONGEST_UNSPLIT_BAR = TIE_POSITION;

// What in one bar may force a split: the stored events at positions of 510
// and above (any event at a position, and notes at a position), and the notes
// and continuations longer than 511 ticks that end before the bar's end.
class SplitMarks {
 public:
  // Starts over for a bar of the given length.
  void reset(std::uint32_t bar_ticks);
  // An event to be stored at a position of the bar; note tells a note's start.
  void mark(std::uint32_t position, bool note);
  // A note that sounds in the bar from position from (0 for one that began
  // before the bar) to position to, before the bar's end, longer than 511.
  void mark_long_note(std::uint32_t from, std::uint32_t to);
  // True when a part of the bar from offset, length ticks long, holds an
  // event at a position of 512 or more, or a note at 510, of its own, or a
  // note or continuation that ends before its end and lasts more than 511
  // ticks within it.
  bool forces(std::uint32_t offset, std::uint32_t length) const;

 private:
  struct Span {
    std::uint32_t from;
    std::uint32_t to;
  };

  std::vector<std::uint64_t> any_;
  std::vector<std::uint64_t> notes_;
  std::vector<Span> long_notes_;
  std::uint32_t size_ = 0;
};

// One stored bar of a bar: where it starts within it, and its meter code.
struct StoredBar {
  std::uint32_t offset = 0;
  std::uint32_t ticks = 0;
  std::uint8_t meter_code = 0;
};

// Appends the stored bars of a bar of the given meter, split as its events
// need (marks may be null for a bar with no event at 510 or beyond).
void store_bar(BarMeter meter, const SplitMarks* marks, std::vector<StoredBar>& out);

// How many stored bars a bar of the given meter makes with no event in it.
std::uint32_t stored_bars_without_events(BarMeter meter);

}  // namespace sngdump
