/*
 * Settles notes that rounded to no length, merges doubled ones and frees those that ended. A note
 * is known by its index in notes_, which pending_, active_ and sounding_ hold too. start() and
 * end() in the header fill these, and the passes here compact pending_ and active_ in place,
 * keeping their order.
 */
#include <sngdump/import/part_notes.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace sngdump {

bool PartNotes::resolve_pending(std::uint64_t now) {
  std::size_t kept = 0;
  for (const std::uint32_t index : pending_) {
    Note& note = notes_[index];
    // start() and merge() clear the flag but leave the index listed, so stale entries are dropped
    // here. A note reopened by merge() can be listed twice: the first entry settles it, the second
    // is skipped.
    if (!note.pending) continue;
    // Strictly less, as a note of the key may still start at that tick: one pending at 10 waits
    // while now is 11 and ends at 11 once now is 12.
    if (note.end() + 1 < now) {
      note.pending = false;
      note.end_at(note.end() + 1);
      if (sounding_[note.key] == index) sounding_[note.key] = NO_NOTE;
    } else {
      pending_[kept++] = index;
    }
  }
  pending_.resize(kept);
  return kept > 0;
}

void PartNotes::merge(std::uint32_t index, std::uint32_t track, std::uint8_t velocity) {
  Note& note = notes_[index];
  note.velocity = std::max(note.velocity, velocity);
  note.merged = true;
  // Lists only the tracks merged in; the note's own track is in note.track, and free() handles its
  // pairing.
  std::uint32_t& list = holders_of_[index];
  if (list == NO_HOLDER) {
    if (!free_lists_.empty()) {
      list = free_lists_.back();
      free_lists_.pop_back();
    } else {
      list = static_cast<std::uint32_t>(holders_.size());
      holders_.emplace_back();
    }
  }
  // A file numbers at most 65535 tracks, 0..65534.
  holders_[list].push_back(static_cast<std::uint16_t>(track));
  if (!note.open() && !note.cut) {
    // The first ended at its start already: it now runs to this one's end.
    note.ended_later = note.ended_later || note.pending;
    // holders stays 1: the earlier note-off is used up, so the 1 now stands for this track.
    note.end_ = Note::OPEN;
    note.pending = false;
    sounding_[note.key] = index;
    return;
  }
  // Stops at the maximum, as wrapping to 0 would lose the count.
  if (note.holders < std::numeric_limits<std::uint16_t>::max()) note.holders += 1;
}

void PartNotes::forget_holders(std::uint32_t index, NotePairing& pairing) {
  const std::uint32_t list = holders_of_[index];
  if (list == NO_HOLDER) return;
  const Note& note = notes_[index];
  for (const std::uint16_t track : holders_[list]) {
    holders_visited_ += 1;
    if (Pairing* pair = pairing.find(track, note.pairing); pair && pair->note == index) {
      pair->note = NO_NOTE;
    } else if (pairing.held(track, note.pairing) == index) {
      // Paired again, knowing no note: its note-off still comes first.
      pairing.pair_held(track, note.pairing, NO_NOTE, note.start());
    }
  }
  // Swapping gives back the memory, which clear() would keep.
  std::vector<std::uint16_t>().swap(holders_[list]);
  free_lists_.push_back(list);
  holders_of_[index] = NO_HOLDER;
}

void PartNotes::free_ended(std::uint64_t from, NotePairing& pairing) {
  // A note's start is kept as the latest time there is beyond it.
  const std::uint64_t first = std::min<std::uint64_t>(from, Note::OPEN - 1);
  std::size_t kept = 0;
  for (const std::uint32_t index : active_) {
    const Note& note = notes_[index];
    // A pending note has an end but its length is not settled, so it keeps its index.
    if (note.start() >= first && !note.open() && !note.pending) {
      free(index, pairing);
    } else {
      active_[kept++] = index;
    }
  }
  active_.resize(kept);
}

void PartNotes::free_ended_now(std::uint64_t from, NotePairing& pairing) {
  free_ended(from, pairing);
  // If 2 * KEYS notes or more survive, the next pass waits until their number doubles, so
  // long-sounding notes are not rescanned at each start.
  free_at_ = std::max(FREE_AT_FIRST, 2 * active_.size());
}

void TrackNotes::reset(std::size_t tracks, std::span<PartNotes* const> slots) {
  lists_.clear();
  lists_.resize(tracks);
  slots_.assign(slots.begin(), slots.end());
}

TrackNotes::List TrackNotes::take(std::uint32_t track) {
  List list = std::move(lists_[track]);
  // Makes a later remove() return early instead of reaching into the emptied list.
  for (const Ref& ref : list) (*slots_[ref.slot])[ref.index].track_at = Note::NOT_LISTED;
  return list;
}

// Leaves track_at as it was, so a note listed before must not be freed through remove()
// afterwards.
void TrackNotes::clear() {
  for (List& list : lists_) list.release();
}

void PartNotes::release() {
  notes_.release();
  std::vector<std::vector<std::uint16_t>>().swap(holders_);
  // Emptied along with notes_, since start() adds one entry to each and the same index serves
  // both.
  std::vector<std::uint32_t>().swap(holders_of_);
  std::vector<std::uint32_t>().swap(free_lists_);
  release_starts();
  std::vector<std::uint32_t>().swap(free_);
  std::vector<std::uint32_t>().swap(active_);
  std::vector<std::uint32_t>().swap(pending_);
  sounding_.fill(NO_NOTE);
  last_cut_.fill(NO_NOTE);
}

}  // namespace sngdump
