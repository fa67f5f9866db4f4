// The notes of a track as they sound, in the order of their note-ons, each
// with the end it has once overlaps are ended.
//
// A track's notes go in time order, the track's own order kept at equal
// times. A note-on ends the note of its key that still sounds: an earlier
// note whose end lies after the later one's start ends there (a note that
// ends where the next begins is not cut), so that two note-ons of a key at
// one tick make the first a note of no length. These are the notes of a MIDI
// file of the track, read back by pairing each note-on with the next
// note-off of its key.
//
// A note's end is final once a later note-on of its key has come, or once
// the notes of every time before its end have: no later note-on can end it
// sooner. Notes wait in note-on order until the first of them is final, so
// a long note holds back those after it. At most one waiting note of each
// key is not final, so when more than a budget of notes wait, the track is
// played once more to find the next note-on of each of those keys, which
// makes every waiting note final; memory is bounded whatever the track.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <type_traits>

#include <sngdump/songfile/midi_conventions.h>
#include <sngdump/songtime/song_time.h>
#include <sngdump/songtime/time_order.h>

namespace sngdump {

// Notes that wait for their ends at most, by default: 1 MiB of them.
inline constexpr std::size_t ENDED_NOTES_WAITING = std::size_t{1} << 16;

// Calls note(const PlayedEvent&) for every note that player plays, in the
// order of their note-ons, its end as overlaps leave it. held is the room of
// the time order, which holds at most order_budget events; at most waiting
// notes wait for their ends.
template <typename Note>
void for_each_ended_note(const TrackPlayer& player, TimeOrderRoom<PlayedEvent>& held,
                         std::size_t order_budget, std::size_t waiting, Note&& note);

namespace ended_notes_detail {

struct Waiting {
  PlayedEvent note;
  bool final = false;
};

template <typename Note>
class Queue {
 public:
  Queue(const TrackPlayer& player, std::size_t waiting, Note& note)
      : player_(player), waiting_(waiting), note_(note) {
    open_.fill(NONE);
  }

  // Hands on the waiting notes that no note-on at t or later can end.
  void before(Ticks t) {
    while (!queue_.empty() && (queue_.front().final || queue_.front().note.end <= t)) {
      hand_on_first();
    }
  }

  // A note-on at t, after every note-on of earlier times.
  void take(const PlayedEvent& e, Ticks t) {
    const auto key = static_cast<std::size_t>(e.event.note_number());
    if (open_[key] != NONE && open_[key] >= first_) {
      Waiting& earlier = queue_[static_cast<std::size_t>(open_[key] - first_)];
      if (earlier.note.end > t) earlier.note.end = t;
      earlier.final = true;
    }
    open_[key] = first_ + queue_.size();
    queue_.push_back({e, e.end <= t});
  }

  // After the note-ons of time t: when too many wait, the next note-on of
  // each key that has a note not yet final ends it, or none does.
  void after(Ticks t) {
    if (queue_.size() <= waiting_) return;
    std::array<Ticks, KEYS> next;
    next.fill(std::numeric_limits<Ticks>::max());
    player_.play([&](const PlayedEvent& e) {
      if (e.kind != PlayedKind::note || e.time <= t) return;
      Ticks& at = next[e.event.note_number()];
      if (e.time < at) at = e.time;
    });
    for (Waiting& w : queue_) {
      if (w.final) continue;
      const Ticks at = next[w.note.event.note_number()];
      if (w.note.end > at) w.note.end = at;
      w.final = true;
    }
    while (!queue_.empty()) hand_on_first();
  }

  void finish() {
    while (!queue_.empty()) hand_on_first();
  }

 private:
  static constexpr std::uint64_t NONE = std::numeric_limits<std::uint64_t>::max();

  void hand_on_first() {
    note_(queue_.front().note);
    queue_.pop_front();
    ++first_;
  }

  const TrackPlayer& player_;
  std::size_t waiting_;
  Note& note_;
  std::deque<Waiting> queue_;
  std::uint64_t first_ = 0;               // the number of the first waiting note, from 0
  std::array<std::uint64_t, KEYS> open_;  // the number of the last note of each key, or NONE
};

}  // namespace ended_notes_detail

template <typename Note>
void for_each_ended_note(const TrackPlayer& player, TimeOrderRoom<PlayedEvent>& held,
                         std::size_t order_budget, std::size_t waiting, Note&& note) {
  ended_notes_detail::Queue<std::remove_reference_t<Note>> queue(player, waiting, note);
  in_time_order<PlayedEvent>(
      [&](auto&& emit) {
        player.play([&](const PlayedEvent& e) {
          if (e.kind == PlayedKind::note) emit(e);
        });
      },
      [&](Ticks t, const auto& at_t) {
        queue.before(t);
        at_t.for_each([&](const PlayedEvent& e) { queue.take(e, t); });
        queue.after(t);
      },
      held, order_budget);
  queue.finish();
}

}  // namespace sngdump
