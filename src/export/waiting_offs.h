// The note-offs of a MIDI track that wait for their tick while the track's
// events are written in time order.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include <sngdump/songfile/midi_conventions.h>
#include <sngdump/songtime/bar_grid.h>

namespace sngdump {

// The note-offs of a track that wait for their tick, in the order they go
// out: by tick, then in the order their notes began. A note-on ends the note
// of its key that still sounds, so at most one waits for each key.
class WaitingOffs {
 public:
  WaitingOffs() { place_.fill(-1); }

  bool empty() const { return size_ == 0; }

  // The earliest waiting note-off: its key and tick.
  int first_key() const { return heap_[0]; }
  Ticks first_time() const { return time_[static_cast<std::size_t>(heap_[0])]; }

  // A note of key that began as the order-th note ends at time. No note-off
  // of key waits: the note-on of this note ended the one before.
  void add(int key, Ticks time, std::uint64_t order) {
    const auto k = static_cast<std::size_t>(key);
    time_[k] = time;
    order_[k] = order;
    place_[k] = size_;
    heap_[static_cast<std::size_t>(size_)] = key;
    rise(size_++);
  }

  // The note of key, if it still sounds after time, ends at time.
  void end_by(int key, Ticks time) {
    const auto k = static_cast<std::size_t>(key);
    if (place_[k] < 0 || time_[k] <= time) return;
    time_[k] = time;
    rise(place_[k]);
  }

  // Takes the earliest waiting note-off away.
  void take_first() {
    const int key = heap_[0];
    place_[static_cast<std::size_t>(key)] = -1;
    if (--size_ == 0) return;
    heap_[0] = heap_[static_cast<std::size_t>(size_)];
    place_[static_cast<std::size_t>(heap_[0])] = 0;
    sink(0);
  }

 private:
  bool before(int a, int b) const {
    const auto ka = static_cast<std::size_t>(a);
    const auto kb = static_cast<std::size_t>(b);
    return time_[ka] != time_[kb] ? time_[ka] < time_[kb] : order_[ka] < order_[kb];
  }
  void swap_places(int i, int j) {
    std::swap(heap_[static_cast<std::size_t>(i)], heap_[static_cast<std::size_t>(j)]);
    place_[static_cast<std::size_t>(heap_[static_cast<std::size_t>(i)])] = i;
    place_[static_cast<std::size_t>(heap_[static_cast<std::size_t>(j)])] = j;
  }
  void rise(int i) {
    while (i > 0 && before(heap_[static_cast<std::size_t>(i)],
                           heap_[static_cast<std::size_t>((i - 1) / 2)])) {
      swap_places(i, (i - 1) / 2);
      i = (i - 1) / 2;
    }
  }
  void sink(int i) {
    while (true) {
      int least = i;
      for (const int child : {2 * i + 1, 2 * i + 2}) {
        if (child < size_ && before(heap_[static_cast<std::size_t>(child)],
                                    heap_[static_cast<std::size_t>(least)])) {
          least = child;
        }
      }
      if (least == i) return;
      swap_places(i, least);
      i = least;
    }
  }

  std::array<int, KEYS> heap_{};    // keys, the earliest first
  std::array<int, KEYS> place_{};   // where each key is in heap_, -1 when none waits
  std::array<Ticks, KEYS> time_{};  // by key
  std::array<std::uint64_t, KEYS> order_{};
  int size_ = 0;
};

}  // namespace sngdump
