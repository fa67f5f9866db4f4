// The events of all tracks of a MIDI file in time order, at a resolution of
// the caller's choosing.
//
// An event's time at a resolution of r ticks a quarter note is its time in
// the file's ticks t, scaled and rounded to the nearest tick, halves up:
// (2 r t + division) div (2 division). The walk takes the events of the
// tracks merged by that time; at one time by track, then in their order in
// the track ("file order"). So events a few file ticks apart that round to
// one time come in track order, not in the order of their file ticks.
//
// The walk reads the tracks with cursors over the file's bytes: a binary heap
// of the tracks by the time of their next event, whose top is the track being
// read. A track is read on while its next event still comes first, so a file
// of one busy track costs one comparison or two an event.
#pragma once

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include <sngdump/midi/midi_reader.h>

namespace sngdump {

// The time of ticks of a file of the given division at resolution ticks a
// quarter note, rounded to the nearest, halves up.
constexpr std::uint64_t rescaled_ticks(std::uint64_t ticks, std::uint16_t division,
                                       std::uint64_t resolution) {
  const std::uint64_t d = division;
  return ticks / d * resolution + (2 * resolution * (ticks % d) + d) / (2 * d);
}

namespace merged_walk_detail {

// The times of the ticks within a beat: rounding[r] for r ticks past a beat.
struct Beat {
  std::uint64_t division = 0;
  std::uint64_t resolution = 0;
  std::vector<std::uint16_t> rounding;

  Beat(std::uint16_t file_division, std::uint64_t to_resolution)
      : division(file_division), resolution(to_resolution), rounding(file_division) {
    for (std::uint16_t r = 0; r < file_division; ++r) {
      rounding[r] = static_cast<std::uint16_t>(rescaled_ticks(r, file_division, to_resolution));
    }
  }
};

// One track's events with their times, summing the delta times as they come.
// A file may have 65,535 tracks of a few bytes, all read at once: a reader
// keeps its cursor, the tick in beats and ticks past the beat, and the
// event it read in a few bytes, not a MidiEvent.
class TrackReader {
 public:
  explicit TrackReader(MidiTrackCursor cursor) : cursor_(cursor) {}

  // Reads the next event; false after the last.
  bool next(const Beat& beat) {
    const std::uint64_t before = cursor_.tick();
    MidiEvent event;
    if (!cursor_.next(event)) return false;
    std::uint64_t remainder = remainder_ + (event.tick - before);
    if (remainder >= beat.division) {
      quotient_ += remainder / beat.division;
      remainder %= beat.division;
    }
    // Below the division, which is below 0x8000.
    remainder_ = static_cast<std::uint16_t>(remainder);
    status_ = event.status;
    data1_ = event.data1;
    data_ = event.data.data();
    size_or_data2_ =
        event.is_channel() ? event.data2 : static_cast<std::uint32_t>(event.data.size());
    return true;
  }

  // The event read last.
  MidiEvent event() const {
    MidiEvent event;
    event.tick = cursor_.tick();
    event.status = status_;
    event.data1 = data1_;
    if (event.is_channel()) {
      event.data2 = static_cast<std::uint8_t>(size_or_data2_);
    } else {
      event.data = {data_, size_or_data2_};
    }
    return event;
  }
  // Its time at the beat's resolution.
  std::uint64_t time(const Beat& beat) const {
    return quotient_ * beat.resolution + beat.rounding[remainder_];
  }

 private:
  MidiTrackCursor cursor_;
  const std::uint8_t* data_ = nullptr;
  std::uint64_t quotient_ = 0;
  // A channel message's data2; the size of a sysex or meta event's data (a
  // length of at most 28 bits).
  std::uint32_t size_or_data2_ = 0;
  std::uint16_t remainder_ = 0;
  std::uint8_t status_ = 0;
  std::uint8_t data1_ = 0;
};

// Read at once for every track of a file: kept small.
static_assert(sizeof(void*) != 8 || sizeof(TrackReader) <= 56);

// Time and track in one number, for files whose times all fit in 48 bits.
struct PackedKey {
  static constexpr int TRACK_BITS = 16;
  static constexpr std::uint64_t TIME_LIMIT = std::uint64_t{1} << (64 - TRACK_BITS);
  std::uint64_t value;
  PackedKey(std::uint64_t time, std::uint32_t track) : value(time << TRACK_BITS | track) {}
  std::uint32_t track() const { return static_cast<std::uint32_t>(value & 0xFFFFu); }
  bool operator<(const PackedKey& other) const { return value < other.value; }
};

// Time and track compared in turn, for any file.
struct PairKey {
  std::uint64_t time;
  std::uint32_t track_index;
  PairKey(std::uint64_t t, std::uint32_t track) : time(t), track_index(track) {}
  std::uint32_t track() const { return track_index; }
  bool operator<(const PairKey& other) const {
    return time != other.time ? time < other.time : track_index < other.track_index;
  }
};

// The tracks by the time of their next event, then by track.
template <class Key>
class TrackQueue {
 public:
  bool empty() const { return heap_.empty(); }
  const Key& top() const { return heap_.front(); }

  void push(Key key) {
    heap_.push_back(key);
    std::size_t i = heap_.size() - 1;
    while (i > 0 && heap_[i] < heap_[(i - 1) / 2]) {
      std::swap(heap_[i], heap_[(i - 1) / 2]);
      i = (i - 1) / 2;
    }
  }

  void pop() {
    heap_.front() = heap_.back();
    heap_.pop_back();
    if (!heap_.empty()) sift_down();
  }

  // True when key, the top's next event, comes after another track's.
  bool after_the_others(const Key& key) const {
    const std::size_t n = heap_.size();
    return (n > 1 && heap_[1] < key) || (n > 2 && heap_[2] < key);
  }

  void replace_top(Key key) {
    heap_.front() = key;
    sift_down();
  }

 private:
  void sift_down() {
    const std::size_t n = heap_.size();
    std::size_t i = 0;
    const Key moving = heap_[0];
    for (;;) {
      std::size_t child = 2 * i + 1;
      if (child >= n) break;
      if (child + 1 < n && heap_[child + 1] < heap_[child]) ++child;
      if (!(heap_[child] < moving)) break;
      heap_[i] = heap_[child];
      i = child;
    }
    heap_[i] = moving;
  }

  std::vector<Key> heap_;
};

template <class Key, class Visitor>
void walk(const MidiFile& file, const Beat& beat, Visitor& visitor) {
  const std::size_t tracks = file.tracks().size();
  std::vector<TrackReader> readers;
  readers.reserve(tracks);
  TrackQueue<Key> queue;
  for (std::uint32_t t = 0; t < tracks; ++t) {
    readers.emplace_back(file.cursor(t));
    if (readers[t].next(beat)) {
      queue.push(Key(readers[t].time(beat), t));
    } else {
      visitor.track_end(t);
    }
  }
  while (!queue.empty()) {
    const std::uint32_t t = queue.top().track();
    TrackReader& reader = readers[t];
    for (;;) {
      visitor.event(t, reader.event(), reader.time(beat));
      if (!reader.next(beat)) {
        visitor.track_end(t);
        queue.pop();
        break;
      }
      const Key next(reader.time(beat), t);
      if (queue.after_the_others(next)) {
        queue.replace_top(next);
        break;
      }
    }
  }
}

}  // namespace merged_walk_detail

// Gives visitor every event of the file in time order at resolution ticks a
// quarter note: visitor.event(track, event, time) for each, track counted
// from 0, and visitor.track_end(track) once a track has no more events (at
// once for a track of none).
template <class Visitor>
void walk_in_time_order(const MidiFile& file, std::uint64_t resolution, Visitor& visitor) {
  using namespace merged_walk_detail;
  const Beat beat(file.division(), resolution);
  bool packed = true;
  for (const MidiTrackInfo& track : file.tracks()) {
    if (rescaled_ticks(track.end_tick, file.division(), resolution) >= PackedKey::TIME_LIMIT) {
      packed = false;
    }
  }
  if (packed) {
    walk<PackedKey>(file, beat, visitor);
  } else {
    walk<PairKey>(file, beat, visitor);
  }
}

}  // namespace sngdump
