#include <sngdump/import/part_notes.h>

#include <algorithm>
#include <limits>

namespace sngdump {

bool PartNotes::resolve_pending(std::uint64_t now) {
  std::size_t kept = 0;
  for (const std::uint32_t index : pending_) {
    Note& note = notes_[index];
    if (!note.pending) continue;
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

void PartNotes::merge(std::uint32_t index, std::uint32_t track, std::uint16_t pairing,
                      std::uint8_t velocity) {
  Note& note = notes_[index];
  note.velocity = std::max(note.velocity, velocity);
  note.merged = true;
  holders_.push_back({index, track, pairing});
  if (!note.open() && !note.cut) {
    // The first ended at its start already: it now runs to this one's end.
    note.ended_later = note.ended_later || note.pending;
    note.end_ = Note::OPEN;
    note.pending = false;
    sounding_[note.key] = index;
    return;
  }
  if (note.holders < std::numeric_limits<std::uint8_t>::max()) note.holders += 1;
}

void PartNotes::forget_holders(std::uint32_t index, NotePairing& pairing) {
  std::size_t kept = 0;
  for (const Holder& holder : holders_) {
    if (holder.note != index) {
      holders_[kept++] = holder;
    } else if (Pairing* pair = pairing.find(holder.track, holder.pairing);
               pair && pair->note == index) {
      pair->note = NO_NOTE;
    }
  }
  holders_.resize(kept);
}

void PartNotes::free_ended(std::uint64_t from, NotePairing& pairing) {
  // A note's start is kept as the latest time there is beyond it.
  const std::uint64_t first = std::min<std::uint64_t>(from, Note::OPEN - 1);
  std::size_t kept = 0;
  for (const std::uint32_t index : active_) {
    const Note& note = notes_[index];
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
  free_at_ = std::max(FREE_AT_FIRST, 2 * active_.size());
}

void PartNotes::release() {
  notes_.release();
  std::vector<Holder>().swap(holders_);
  release_starts();
  std::vector<std::uint32_t>().swap(free_);
  std::vector<std::uint32_t>().swap(active_);
  std::vector<std::uint32_t>().swap(pending_);
  sounding_.fill(NO_NOTE);
  last_cut_.fill(NO_NOTE);
}

}  // namespace sngdump
