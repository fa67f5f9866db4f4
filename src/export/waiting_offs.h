// The note-offs of a MIDI track that wait for their tick while the track's
// events are written in time order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <sngdump/songfile/midi_conventions.h>
#include <sngdump/songtime/bar_grid.h>

namespace sngdump {

// The note-offs of a track that wait for their tick, in the order they go
// out: by tick, then in the order their notes began. A note-on ends the note
// of its key that still sounds, so at most one waits for each key, and only
// a few at once as a rule: they are kept unordered, each as one number that
// orders them, with the place of the first; taking it away looks for the
// next first among those left.
class WaitingOffs {
 public:
  WaitingOffs() { place_.fill(-1); }

  bool empty() const { return size_ == 0; }

  // The earliest waiting note-off: its key and tick.
  int first_key() const { return keys_[first_]; }
  Ticks first_time() const { return time_of(ranks_[first_]); }

  // A note of key that began as the order-th note ends at time. No note-off
  // of key waits: the note-on of this note ended the one before. A track
  // plays far fewer than 2^32 notes (its stream's events and its limit of
  // pattern events), so order is kept to 32 bits.
  void add(int key, Ticks time, std::uint64_t order) {
    const std::uint64_t r = rank(time, static_cast<std::uint32_t>(order));
    place_[static_cast<std::size_t>(key)] = static_cast<int>(size_);
    ranks_[size_] = r;
    keys_[size_] = static_cast<std::uint8_t>(key);
    if (size_ == 0 || r < ranks_[first_]) first_ = size_;
    ++size_;
  }

  // The note of key, if it still sounds after time, ends at time.
  void end_by(int key, Ticks time) {
    const int i = place_[static_cast<std::size_t>(key)];
    if (i < 0 || time_of(ranks_[static_cast<std::size_t>(i)]) <= time) return;
    const auto at = static_cast<std::size_t>(i);
    ranks_[at] = rank(time, static_cast<std::uint32_t>(ranks_[at]));
    if (ranks_[at] < ranks_[first_]) first_ = at;
  }

  // Takes the earliest waiting note-off away.
  void take_first() {
    place_[keys_[first_]] = -1;
    --size_;
    if (first_ != size_) {
      ranks_[first_] = ranks_[size_];
      keys_[first_] = keys_[size_];
      place_[keys_[first_]] = static_cast<int>(first_);
    }
    // Without a branch on each comparison, which could go either way.
    std::uint64_t least = ranks_[0];
    std::size_t at = 0;
    for (std::size_t i = 1; i < size_; ++i) {
      const bool less = ranks_[i] < least;
      least = less ? ranks_[i] : least;
      at = less ? i : at;
    }
    first_ = at;
  }

 private:
  // A tick and an order as one number that orders them: the tick's sign bit
  // turned over above the order.
  static constexpr std::uint64_t SIGN = std::uint64_t{1} << 31;
  static std::uint64_t rank(Ticks time, std::uint32_t order) {
    return ((static_cast<std::uint64_t>(static_cast<std::uint32_t>(time)) ^ SIGN) << 32) | order;
  }
  static Ticks time_of(std::uint64_t rank) {
    return static_cast<Ticks>(static_cast<std::uint32_t>((rank >> 32) ^ SIGN));
  }

  std::array<std::uint64_t, KEYS> ranks_{};  // of the waiting note-offs, unordered
  std::array<std::uint8_t, KEYS> keys_{};    // and their keys
  std::array<int, KEYS> place_{};            // where each key's is, -1 when none waits
  std::size_t size_ = 0;
  std::size_t first_ = 0;  // where the earliest is
};

}  // namespace sngdump
