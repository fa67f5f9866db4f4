// Pairing the note-ons and note-offs of a MIDI file, within each track and
// channel, first in first out.
//
// A note-on of key k starts a note, except that a note-on at the same time as
// the start of a note of key k that still sounds starts none: a twin, that
// note waits for one more note-off. A note-off of key k ends the earliest note
// of key k that still sounds; a note-off with none sounding is left alone.
// Per key only the note that started last is looked at: the note-offs that
// earlier notes still wait for are counted, and go to them first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <sngdump/songfile/midi_conventions.h>

namespace sngdump {

// No note of a slot.
inline constexpr std::uint32_t NO_NOTE = std::numeric_limits<std::uint32_t>::max();

// The pairing of one key on one channel of one track: the note sounding
// last, the note-offs it still waits for, and the note-offs that earlier
// notes of the key still wait for.
struct Pairing {
  static constexpr std::uint16_t NO_KEY = 0xFFFF;
  std::uint64_t start = 0;       // the time of the last note-on that started a note
  std::uint32_t note = NO_NOTE;  // the note it sounds as, while one is kept
  std::uint32_t offs = 0;
  std::uint32_t earlier_offs = 0;
  std::uint16_t key = NO_KEY;  // channel * 128 + key
  // The note before the one sounding last was cut short at its start and
  // counted so: its last note-off at that very time takes the count back.
  bool before_cut = false;
};

// The pairings of one track, by key: only the keys that sound, in a table
// of open addressing, so that a chord of any size costs the same per note.
//
// A pairing that waits for one note-off, to end the note it knows, and for
// nothing else (most keys that sound; a note of another track that its note
// was merged into too, a doubled note of a part made by channel), is held
// apart in fewer bytes: the note alone, by key, in a sorted list while there
// are few, in a table of every key of the 16 channels once there are many. A
// chord in thousands of tracks so costs some bytes a note, not a pairing. A
// key is held or paired, never both.
class PairingTable {
 public:
  Pairing* find(std::uint16_t key);
  // The pairing of a key, made when it has none.
  Pairing& get(std::uint16_t key);
  // Removes a pairing; those after it move back to where a search finds them.
  void erase(Pairing* pairing);
  // Gives f each pairing that knows a note, the held ones too.
  template <class F>
  void for_each_note(F f) const {
    for (const Pairing& pairing : slots_) {
      if (pairing.key != Pairing::NO_KEY && pairing.note != NO_NOTE) f(pairing);
    }
    for_each_held([&](std::uint16_t key, std::uint32_t note) {
      Pairing held;
      held.key = key;
      held.note = note;
      held.offs = 1;
      f(held);
    });
  }

  // The note a key holds, NO_NOTE when it holds none.
  std::uint32_t held(std::uint16_t key) const;
  // A key not paired holds note.
  void hold(std::uint16_t key, std::uint32_t note);
  // A key holds no note any more.
  void unhold(std::uint16_t key);
  template <class F>
  void for_each_held(F f) const {
    for (const Held& held : few_) f(held.key, held.note);
    for (std::size_t key = 0; key < many_.size(); ++key) {
      if (many_[key] != NO_NOTE) f(static_cast<std::uint16_t>(key), many_[key]);
    }
  }

 private:
  struct Held {
    std::uint16_t key = 0;
    std::uint32_t note = NO_NOTE;
  };
  // The held keys at which the sorted list becomes a table of every key.
  static constexpr std::size_t FEW_HELD = 256;

  static constexpr std::size_t FIRST_SIZE = 8;
  std::size_t mask() const { return slots_.size() - 1; }
  // Keys of a chord lie side by side: scattered, they make no long runs.
  std::size_t home(std::uint16_t key) const {
    return (static_cast<std::uint32_t>(key) * 2654435769u >> 16) & mask();
  }
  void grow();

  std::vector<Pairing> slots_;
  std::size_t used_ = 0;
  std::vector<Held> few_;            // by key, while few
  std::vector<std::uint32_t> many_;  // by key (NO_NOTE for none), once many
};

// What a note-on does.
struct NoteOnPaired {
  Pairing* pairing = nullptr;
  // True for a twin: it starts no note, its pairing's note waits for one
  // more note-off.
  bool twin = false;
};

// What a note-off does.
struct NoteOffPaired {
  // The note it ends, or NO_NOTE when it ends none that is kept.
  std::uint32_t note = NO_NOTE;
  // True when it was the last note-off of a note cut short at this time by
  // the next note of its key: it was not cut short after all.
  bool ends_at_cut = false;
};

// The pairings of every track, dropped at its end. A track whose one key
// holds a note apart and is paired with nothing else (a track of one note,
// or of one note at a time: thousands of tiny tracks) keeps that key and
// note beside its place in the list of tables; its table is made when it
// needs more.
class NotePairing {
 public:
  explicit NotePairing(std::size_t tracks) : tracks_(tracks) {}

  // A note-on of key on channel of track at time t. A note it starts is to be
  // given to pairing->note by the caller, who then settles the pairing (a key
  // held apart is to be paired again before: pair_held).
  NoteOnPaired note_on(std::uint32_t track, std::uint8_t channel, std::uint8_t key,
                       std::uint64_t t);
  // A note-off at time t.
  NoteOffPaired note_off(std::uint32_t track, std::uint8_t channel, std::uint8_t key,
                         std::uint64_t t);
  // The pairing a note of a track was started by, if it is still there.
  Pairing* find(std::uint32_t track, std::uint16_t key) {
    return !stopped_ && tracks_[track].table ? tracks_[track].table->find(key) : nullptr;
  }
  // The note another track's note was merged into that a key of a track
  // holds (see PairingTable), NO_NOTE when none.
  std::uint32_t held(std::uint32_t track, std::uint16_t key) const {
    if (stopped_) return NO_NOTE;
    const TrackPairings& own = tracks_[track];
    if (own.table) return own.table->held(key);
    return own.one_key == key ? own.one_note : NO_NOTE;
  }
  // The pairing a note-on gave, once its note is known (started, merged or
  // none kept) and nothing else: one new to its key goes to the table, or is
  // held apart when it knows a note; one of the table is held apart when its
  // one note-off due is all it waits for. The pairing is not to be used after.
  void settle(std::uint32_t track, Pairing& pairing) {
    if (stopped_) return;
    const std::uint16_t key = pairing.key;
    const std::uint32_t note = pairing.note;
    if (&pairing == &fresh_) {
      if (note != NO_NOTE && !pairing.before_cut) {
        hold(track, key, note);
      } else {
        table_of(track).get(key) = pairing;
      }
      return;
    }
    if (note == NO_NOTE || pairing.offs != 1 || pairing.earlier_offs != 0 || pairing.before_cut) {
      return;
    }
    PairingTable& table = *tracks_[track].table;
    table.erase(&pairing);
    table.hold(key, note);
  }
  // A held key of a track paired again, as it was: one note-off due, to
  // note, since start.
  void pair_held(std::uint32_t track, std::uint16_t key, std::uint32_t note, std::uint64_t start) {
    unhold(track, key);
    Pairing& pair = table_of(track).get(key);
    pair.start = start;
    pair.note = note;
    pair.offs = 1;
    pair.earlier_offs = 0;
    pair.before_cut = false;
  }
  // Gives f each pairing of a track that knows a note.
  template <class F>
  void for_each_note(std::uint32_t track, F f) {
    if (stopped_) return;
    const TrackPairings& own = tracks_[track];
    if (own.table) {
      own.table->for_each_note(f);
    } else if (own.one_key != Pairing::NO_KEY) {
      Pairing held;
      held.key = own.one_key;
      held.note = own.one_note;
      held.offs = 1;
      f(held);
    }
  }
  // A track's end: its pairings go.
  void end_track(std::uint32_t track) {
    if (!stopped_) tracks_[track] = TrackPairings{};
  }
  // Every pairing goes, and none is made any more: the song holds more
  // events than a song file can, it is refused, and what pairing tells (the
  // ends of notes, twins, what they cut short) is no longer needed. A
  // note-on then pairs with nothing kept and is never a twin.
  void stop();

  static std::uint16_t key_of(std::uint8_t channel, std::uint8_t key) {
    return static_cast<std::uint16_t>(channel * KEYS + key);
  }
  static std::uint8_t channel_of(std::uint16_t pairing_key) {
    return static_cast<std::uint8_t>(pairing_key / KEYS);
  }

 private:
  // A track's table, or, while it has none, the one key that holds a note
  // apart (NO_KEY for none) and that note.
  struct TrackPairings {
    std::unique_ptr<PairingTable> table;
    std::uint32_t one_note = NO_NOTE;
    std::uint16_t one_key = Pairing::NO_KEY;
  };

  // The table of a track, made when it has none, with the key it held.
  PairingTable& table_of(std::uint32_t track) {
    TrackPairings& own = tracks_[track];
    if (!own.table) {
      own.table = std::make_unique<PairingTable>();
      if (own.one_key != Pairing::NO_KEY) own.table->hold(own.one_key, own.one_note);
      own.one_key = Pairing::NO_KEY;
      own.one_note = NO_NOTE;
    }
    return *own.table;
  }
  // A key of a track not paired holds note.
  void hold(std::uint32_t track, std::uint16_t key, std::uint32_t note) {
    TrackPairings& own = tracks_[track];
    if (!own.table && own.one_key == Pairing::NO_KEY) {
      own.one_key = key;
      own.one_note = note;
    } else {
      table_of(track).hold(key, note);
    }
  }
  // A key of a track holds no note any more.
  void unhold(std::uint32_t track, std::uint16_t key) {
    TrackPairings& own = tracks_[track];
    if (own.table) {
      own.table->unhold(key);
    } else if (own.one_key == key) {
      own.one_key = Pairing::NO_KEY;
      own.one_note = NO_NOTE;
    }
  }

  std::vector<TrackPairings> tracks_;
  bool stopped_ = false;
  Pairing scratch_;  // what a note-on pairs with once stopped
  Pairing fresh_;    // the pairing of a note-on new to its key, until settled
};

inline Pairing* PairingTable::find(std::uint16_t key) {
  if (slots_.empty()) return nullptr;
  for (std::size_t i = home(key);; i = (i + 1) & mask()) {
    if (slots_[i].key == key) return &slots_[i];
    if (slots_[i].key == Pairing::NO_KEY) return nullptr;
  }
}

inline NoteOnPaired NotePairing::note_on(std::uint32_t track, std::uint8_t channel,
                                         std::uint8_t key, std::uint64_t t) {
  if (stopped_) {
    scratch_ = Pairing{};
    return {&scratch_, false};
  }
  Pairing* found = find(track, key_of(channel, key));
  if (found == nullptr) {
    // Nothing sounds on the key: settle puts it in its place.
    fresh_ = Pairing{};
    fresh_.key = key_of(channel, key);
    fresh_.offs = 1;
    fresh_.start = t;
    return {&fresh_, false};
  }
  Pairing& pair = *found;
  if (pair.offs > 0 && pair.start == t) {
    pair.offs += 1;
    return {&pair, true};
  }
  pair.earlier_offs += pair.offs;
  pair.offs = 1;
  pair.start = t;
  pair.note = NO_NOTE;
  pair.before_cut = false;
  return {&pair, false};
}

inline NoteOffPaired NotePairing::note_off(std::uint32_t track, std::uint8_t channel,
                                           std::uint8_t key, std::uint64_t t) {
  Pairing* pair = find(track, key_of(channel, key));
  if (pair == nullptr) {
    // A held key: its note-off ends the note it holds.
    const std::uint32_t note = held(track, key_of(channel, key));
    if (note == NO_NOTE) return {};
    unhold(track, key_of(channel, key));
    return {note, false};
  }
  NoteOffPaired ended;
  if (pair->earlier_offs > 0) {
    // The note-offs of earlier notes go to them first in first out: the last
    // of them ends the note right before the one sounding last.
    pair->earlier_offs -= 1;
    if (pair->earlier_offs == 0 && pair->before_cut && t == pair->start) ended.ends_at_cut = true;
    if (pair->earlier_offs == 0) pair->before_cut = false;
  } else if (pair->offs > 0) {
    pair->offs -= 1;
    if (pair->offs == 0) {
      ended.note = pair->note;
      pair->note = NO_NOTE;
    }
  }
  // A key with nothing sounding needs no pairing.
  if (pair->offs == 0 && pair->earlier_offs == 0) tracks_[track].table->erase(pair);
  return ended;
}

}  // namespace sngdump
