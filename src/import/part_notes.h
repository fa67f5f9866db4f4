// The notes of one track slot while they go to its stream.
//
// A note is kept from its note-on until it is stored whole: its start, its
// end once its note-off comes (open until then), its key and velocity.
// Notes of one key that start at one time in the part from different tracks
// (a part made by channel) are one note, the first: it waits for the
// note-offs of all of them and takes the largest velocity. Of each key the
// note that sounds last is known, for the rule of overlaps: a note of a key
// that starts while an earlier one of the key sounds ends that one at its
// start, which cuts it short unless that one ends there anyway. A note whose
// MIDI start and end differ but round to one song tick waits (pending): it
// ends one tick later, unless a note of its key starts at that tick; one that
// starts at its start cuts it short.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include <sngdump/import/note_pairing.h>

namespace sngdump {

// One note as it goes to a stream. Notes are stored only within the bars a
// song file holds, so their times take 32 bits; a time beyond them (an end,
// or a note past the last bar of a song cut there, kept only while it
// sounds) is kept as the latest time there is.
struct Note {
  static constexpr std::uint32_t OPEN = std::numeric_limits<std::uint32_t>::max();
  static constexpr std::uint64_t OPEN_END = std::numeric_limits<std::uint64_t>::max();
  // Not in the list of its track's notes (TrackNotes).
  static constexpr std::uint32_t NOT_LISTED = std::numeric_limits<std::uint32_t>::max();

  std::uint64_t first_tick = 0;  // the MIDI tick of its note-on
  std::uint32_t start_ = 0;      // where its stretch starts: a piece's start once it sounds again
  std::uint32_t end_ = OPEN;
  std::uint32_t track = 0;
  std::uint32_t track_at = NOT_LISTED;  // its place in the list of its track's notes
  std::uint16_t pairing = 0;
  std::uint8_t key = 0;
  std::uint8_t velocity = 0;
  bool pending : 1 = false;    // ends at its start unless it gets one tick more
  bool resound : 1 = false;    // cut at a piece's end: starts again at the next piece's start
  bool resounded : 1 = false;  // it did
  bool linked : 1 = true;      // its pairing still knows it
  bool merged : 1 = false;     // notes of other tracks were merged into it
  bool cut : 1 = false;        // ended by a later note of its key
  // A note merged into it ended at a later MIDI tick than its start: it runs
  // to the latest MIDI end among them, and one of them ending earlier (a
  // doubled note a few MIDI ticks before it, in a later track) does not
  // make it longer than no length.
  bool ended_later : 1 = false;
  // The note-offs of tracks it still waits for: one for each track whose
  // note was merged into it, and its own.
  std::uint16_t holders = 1;

  std::uint64_t start() const { return start_; }
  bool open() const { return end_ == OPEN; }
  std::uint64_t end() const { return open() ? OPEN_END : end_; }
  void start_at(std::uint64_t t) { start_ = t < OPEN ? static_cast<std::uint32_t>(t) : OPEN - 1; }
  void end_at(std::uint64_t t) { end_ = t < OPEN ? static_cast<std::uint32_t>(t) : OPEN - 1; }
};
static_assert(sizeof(Note) == 32);

// The notes of a slot by index, in blocks: it grows a block at a time, never
// to twice what it holds, a note stays where it is while others come, and an
// index finds its note with a shift and a mask.
class NoteStore {
 public:
  std::uint32_t size() const { return size_; }
  Note& operator[](std::uint32_t index) {
    return (*blocks_[index >> BLOCK_BITS])[index & BLOCK_MASK];
  }
  const Note& operator[](std::uint32_t index) const {
    return (*blocks_[index >> BLOCK_BITS])[index & BLOCK_MASK];
  }
  // A new note at index size(), as Note{} makes it: a block is made so.
  void add() {
    if ((size_ & BLOCK_MASK) == 0) blocks_.push_back(std::make_unique<Block>());
    ++size_;
  }
  // Gives back all memory.
  void release() {
    std::vector<std::unique_ptr<Block>>().swap(blocks_);
    size_ = 0;
  }

 private:
  static constexpr int BLOCK_BITS = 6;  // 64 notes, 2 KiB
  static constexpr std::uint32_t BLOCK_MASK = (1u << BLOCK_BITS) - 1;
  using Block = std::array<Note, std::size_t{1} << BLOCK_BITS>;
  std::vector<std::unique_ptr<Block>> blocks_;
  std::uint32_t size_ = 0;
};

class PartNotes;

// The notes each track started that a slot still keeps, so that the end of
// a track visits its own notes alone, however many other tracks sound. A
// note is listed when it starts and leaves the list when it is freed; each
// note knows its place in the list, and the last of the list takes the place
// of one that leaves.
class TrackNotes {
 public:
  // A note of a slot, as its track knows it.
  struct Ref {
    std::uint32_t index = 0;
    std::uint8_t slot = 0;
  };

  // The list of one track: its one note in place (most tracks of a file of
  // thousands of tiny tracks list one note at a time), more on the heap.
  class List {
   public:
    List() = default;
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    List(List&& other) noexcept
        : size_(other.size_), capacity_(other.capacity_), store_(other.store_) {
      other.forget();
    }
    List& operator=(List&& other) noexcept {
      if (this != &other) {
        release();
        size_ = other.size_;
        capacity_ = other.capacity_;
        store_ = other.store_;
        other.forget();
      }
      return *this;
    }
    ~List() { release(); }

    std::uint32_t size() const { return size_; }
    Ref* begin() { return capacity_ == 1 ? &store_.one : store_.many; }
    Ref* end() { return begin() + size_; }
    Ref& operator[](std::uint32_t i) { return begin()[i]; }
    Ref& back() { return begin()[size_ - 1]; }
    void push_back(Ref ref);
    void pop_back() { --size_; }
    // Holds nothing, on the heap neither.
    void release() {
      if (capacity_ > 1) delete[] store_.many;
      forget();
    }

   private:
    void forget() {
      size_ = 0;
      capacity_ = 1;
      store_.one = Ref{};
    }
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 1;
    union Store {
      Ref one;    // while capacity_ is 1
      Ref* many;  // of capacity_ refs, once more
      Store() : one() {}
    } store_;
  };

  // Lists for tracks tracks; notes of slot s are found in *slots[s].
  void reset(std::size_t tracks, std::span<PartNotes* const> slots);
  // Lists a note, index of slot, of its track.
  void add(std::uint8_t slot, std::uint32_t index, Note& note);
  // A note leaves the list of its track.
  void remove(Note& note);
  // The notes of a track still listed; the list is the caller's, and the
  // notes in it are no longer listed.
  List take(std::uint32_t track);
  // No note is listed any more (the notes are no longer kept).
  void clear();

 private:
  std::vector<List> lists_;
  std::vector<PartNotes*> slots_;
};

// The notes of one slot.
class PartNotes {
 public:
  PartNotes() {
    sounding_.fill(NO_NOTE);
    last_cut_.fill(NO_NOTE);
    release_starts();
  }

  Note& operator[](std::uint32_t index) { return notes_[index]; }
  const Note& operator[](std::uint32_t index) const { return notes_[index]; }

  // The notes of this slot are listed in tracks, as those of slot.
  void list_in(TrackNotes& tracks, std::uint8_t slot) {
    tracks_ = &tracks;
    slot_ = slot;
  }

  // A note-on of key at time t from track, stored or not: true when a note
  // of the key started at t from another track of the part (a doubled note),
  // and then first is that note (NO_NOTE when it is not kept).
  bool doubled(std::uint8_t key, std::uint64_t t, std::uint32_t track, std::uint32_t& first);
  // A doubled note of a track merged into note index (its pairing is of
  // the same pairing key).
  void merge(std::uint32_t index, std::uint32_t track, std::uint8_t velocity);

  // A note started.
  struct Started {
    std::uint32_t index = NO_NOTE;
    // The earlier note of its key that sounded and is cut short here.
    std::uint32_t cut = NO_NOTE;
  };
  // Starts a note at time t (MIDI tick tick) of a track's pairing; an earlier
  // note of its key that sounds ends at t, cut short (one of no length
  // waiting for its tick gets none, and is cut short when it starts at t).
  Started start(std::uint64_t t, std::uint64_t tick, std::uint32_t track, std::uint16_t pairing,
                std::uint8_t key, std::uint8_t velocity);

  // A note ended.
  struct Ended {
    bool pending = false;      // it now waits for its one more tick
    bool ends_at_cut = false;  // cut short by a later note at the time it ends anyway
  };
  // Ends a note at time t, MIDI tick tick, for one of the tracks it waits for.
  Ended end(std::uint32_t index, std::uint64_t t, std::uint64_t tick);
  // The last note-off at t of a track's note of key that a later note of the
  // track cut short at t: true when the note ends there after all (notes of
  // other tracks merged into it may still sound).
  bool end_cut(std::uint8_t key, std::uint64_t t, std::uint64_t tick) {
    const std::uint32_t index = last_cut_[key];
    return index == NO_NOTE || end(index, t, tick).ends_at_cut;
  }
  // Gives the notes waiting for a tick that is now past their tick; returns
  // true when some still wait.
  bool resolve_pending(std::uint64_t now);
  // A note stored whole: its index is free again, and no pairing knows it.
  void free(std::uint32_t index, NotePairing& pairing);

  // The notes not yet stored whole, by their start.
  std::vector<std::uint32_t>& active() { return active_; }

  // Frees the notes that ended, of those that start at from or later. Past
  // the last bar of a song cut there notes are kept only while they sound:
  // from is where they are no longer stored.
  void free_ended(std::uint64_t from, NotePairing& pairing);
  // A note started past the last bar of a song cut there, from on: the
  // notes that ended there go once there are many of them, so that notes of
  // no length at one time keep no memory.
  void started_unstored(std::uint64_t from, NotePairing& pairing) {
    if (active_.size() >= free_at_) free_ended_now(from, pairing);
  }

  // Gives back all memory: no note is kept any more.
  void release();

  // The holders of merged notes visited as the notes were freed.
  std::uint64_t holders_visited() const { return holders_visited_; }

 private:
  // The last note-on of each key that started a note: its time, its track
  // and the note it made (NO_NOTE when not kept).
  struct LastStart {
    std::uint64_t time = Note::OPEN_END;
    std::uint32_t track = 0;
    std::uint32_t note = NO_NOTE;
  };
  static constexpr std::uint32_t NO_HOLDER = std::numeric_limits<std::uint32_t>::max();
  void release_starts() { last_starts_.fill(LastStart{}); }
  // The pairings of other tracks that hold a merged note forget it. Seldom
  // called: kept out of free, which stays small where it is used.
  [[gnu::noinline]] void forget_holders(std::uint32_t index, NotePairing& pairing);
  // Seldom called: kept out of started_unstored.
  [[gnu::noinline]] void free_ended_now(std::uint64_t from, NotePairing& pairing);

  NoteStore notes_;
  TrackNotes* tracks_ = nullptr;
  std::uint8_t slot_ = 0;
  std::vector<std::uint32_t> free_;
  std::array<std::uint32_t, KEYS> sounding_{};
  std::array<LastStart, KEYS> last_starts_{};
  // Of each key the note cut short last, while it is kept.
  std::array<std::uint32_t, KEYS> last_cut_{};
  std::vector<std::uint32_t> active_;
  std::vector<std::uint32_t> pending_;
  // The tracks whose notes were merged into a note, one list a merged note
  // (its number in holders_of_), so that a note freed visits its own alone:
  // their pairings of the note's own pairing key (one channel: merging is
  // within a part made by channel), held apart or not. Lists no longer used
  // are numbered in free_lists_.
  std::vector<std::vector<std::uint16_t>> holders_;
  std::vector<std::uint32_t> holders_of_;
  std::vector<std::uint32_t> free_lists_;
  std::uint64_t holders_visited_ = 0;
  // The notes kept at which those past the last bar that ended are freed.
  std::size_t free_at_ = FREE_AT_FIRST;
  static constexpr std::size_t FREE_AT_FIRST = 2 * KEYS;
};

inline bool PartNotes::doubled(std::uint8_t key, std::uint64_t t, std::uint32_t track,
                               std::uint32_t& first) {
  LastStart& last = last_starts_[key];
  if (last.time == t && last.track != track) {
    first = last.note;
    return true;
  }
  last = {t, track, NO_NOTE};
  return false;
}

inline PartNotes::Started PartNotes::start(std::uint64_t t, std::uint64_t tick, std::uint32_t track,
                                           std::uint16_t pairing, std::uint8_t key,
                                           std::uint8_t velocity) {
  Started started;
  if (const std::uint32_t sounding = sounding_[key]; sounding != NO_NOTE) {
    Note& earlier = notes_[sounding];
    if (earlier.pending) {
      // It gets no tick more: a note of its key starts at its start or one
      // tick later. At its start, the tick it would get is cut short by this
      // note, and so is it.
      earlier.pending = false;
      if (t == earlier.end()) {
        earlier.cut = true;
        started.cut = sounding;
        last_cut_[key] = sounding;
      }
    } else if (earlier.open()) {
      earlier.end_at(t);
      earlier.cut = true;
      started.cut = sounding;
      last_cut_[key] = sounding;
    }
  }
  std::uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = notes_.size();
    notes_.add();
    holders_of_.push_back(NO_HOLDER);
  }
  Note& note = notes_[index];
  note = Note{};
  note.start_at(t);
  note.first_tick = tick;
  note.track = track;
  note.pairing = pairing;
  note.key = key;
  note.velocity = velocity;
  sounding_[key] = index;
  last_starts_[key].note = index;
  active_.push_back(index);
  if (tracks_ != nullptr) tracks_->add(slot_, index, note);
  started.index = index;
  return started;
}

inline PartNotes::Ended PartNotes::end(std::uint32_t index, std::uint64_t t, std::uint64_t tick) {
  Note& note = notes_[index];
  if (note.holders > 1) {
    // A merged note ends with the last of the notes merged into it.
    note.holders -= 1;
    if (tick > note.first_tick) note.ended_later = true;
    return {};
  }
  if (!note.open() || note.pending) {
    // Ended already by a later note of its key.
    return {false, note.cut && t == note.end()};
  }
  note.end_at(t);
  if (t == note.start() && !note.resounded && (tick > note.first_tick || note.ended_later)) {
    // Rounded to no length: one tick more, unless a note of its key starts then.
    note.pending = true;
    pending_.push_back(index);
    return {true, false};
  }
  if (sounding_[note.key] == index) sounding_[note.key] = NO_NOTE;
  return {};
}

inline void PartNotes::free(std::uint32_t index, NotePairing& pairing) {
  Note& note = notes_[index];
  if (sounding_[note.key] == index) sounding_[note.key] = NO_NOTE;
  if (last_starts_[note.key].note == index) last_starts_[note.key].note = NO_NOTE;
  if (last_cut_[note.key] == index) last_cut_[note.key] = NO_NOTE;
  if (note.linked) {
    if (Pairing* pair = pairing.find(note.track, note.pairing); pair && pair->note == index) {
      pair->note = NO_NOTE;
    } else if (pairing.held(note.track, note.pairing) == index) {
      // Paired again, knowing no note: its note-off still comes first.
      pairing.pair_held(note.track, note.pairing, NO_NOTE, note.start());
    }
  }
  if (note.merged) forget_holders(index, pairing);
  if (tracks_ != nullptr) tracks_->remove(note);
  free_.push_back(index);
}

inline void TrackNotes::List::push_back(Ref ref) {
  if (size_ == capacity_) {
    const std::uint32_t capacity = 2 * capacity_;
    Ref* many = new Ref[capacity];
    std::copy(begin(), end(), many);
    const std::uint32_t size = size_;
    release();
    store_.many = many;
    size_ = size;
    capacity_ = capacity;
  }
  begin()[size_++] = ref;
}

inline void TrackNotes::add(std::uint8_t slot, std::uint32_t index, Note& note) {
  List& list = lists_[note.track];
  note.track_at = list.size();
  list.push_back({index, slot});
}

inline void TrackNotes::remove(Note& note) {
  if (note.track_at == Note::NOT_LISTED) return;
  List& list = lists_[note.track];
  const Ref last = list.back();
  (*slots_[last.slot])[last.index].track_at = note.track_at;
  list[note.track_at] = last;
  list.pop_back();
  note.track_at = Note::NOT_LISTED;
}

}  // namespace sngdump
