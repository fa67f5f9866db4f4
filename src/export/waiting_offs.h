// The note-offs of a MIDI track that wait for their tick while the track's
// events are written in time order.
#pragma once

#include <array>
#include <cstdint>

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
  int first_key() const { return heap_[0].key; }
  Ticks first_time() const { return heap_[0].time; }

  // A note of key that began as the order-th note ends at time. No note-off
  // of key waits: the note-on of this note ended the one before.
  void add(int key, Ticks time, std::uint64_t order) {
    place_[static_cast<std::size_t>(key)] = size_;
    heap_[static_cast<std::size_t>(size_)] = {time, key, order};
    rise(size_++);
  }

  // The note of key, if it still sounds after time, ends at time.
  void end_by(int key, Ticks time) {
    const int i = place_[static_cast<std::size_t>(key)];
    if (i < 0 || heap_[static_cast<std::size_t>(i)].time <= time) return;
    heap_[static_cast<std::size_t>(i)].time = time;
    rise(i);
  }

  // Takes the earliest waiting note-off away.
  void take_first() {
    place_[static_cast<std::size_t>(heap_[0].key)] = -1;
    if (--size_ == 0) return;
    heap_[0] = heap_[static_cast<std::size_t>(size_)];
    sink(0);
  }

 private:
  // A waiting note-off; the heap compares them in place, without looking
  // its key up.
  struct Off {
    Ticks time;
    int key;
    std::uint64_t order;
  };

  static bool before(const Off& a, const Off& b) {
    return a.time != b.time ? a.time < b.time : a.order < b.order;
  }

  // Moves the note-off at i up to its place, moving those it passes down.
  void rise(int i) {
    const Off off = heap_[static_cast<std::size_t>(i)];
    while (i > 0) {
      const int parent = (i - 1) / 2;
      if (!before(off, heap_[static_cast<std::size_t>(parent)])) break;
      put(i, heap_[static_cast<std::size_t>(parent)]);
      i = parent;
    }
    put(i, off);
  }

  // Moves the note-off at i down to its place, moving those it passes up.
  void sink(int i) {
    const Off off = heap_[static_cast<std::size_t>(i)];
    while (true) {
      int child = 2 * i + 1;
      if (child >= size_) break;
      if (child + 1 < size_ && before(heap_[static_cast<std::size_t>(child + 1)],
                                      heap_[static_cast<std::size_t>(child)])) {
        ++child;
      }
      if (!before(heap_[static_cast<std::size_t>(child)], off)) break;
      put(i, heap_[static_cast<std::size_t>(child)]);
      i = child;
    }
    put(i, off);
  }

  void put(int i, const Off& off) {
    heap_[static_cast<std::size_t>(i)] = off;
    place_[static_cast<std::size_t>(off.key)] = i;
  }

  std::array<Off, KEYS> heap_{};   // the earliest first
  std::array<int, KEYS> place_{};  // where each key is in heap_, -1 when none waits
  int size_ = 0;
};

}  // namespace sngdump
