#include <sngdump/import/part_notes.h>

namespace sngdump {

std::uint32_t PartNotes::start(std::uint64_t t, std::uint64_t tick, std::uint32_t track,
                               std::uint16_t pairing, std::uint8_t key, std::uint8_t velocity) {
  if (const std::uint32_t sounding = sounding_[key]; sounding != NO_NOTE) {
    Note& earlier = notes_[sounding];
    if (earlier.pending) {
      earlier.pending = false;
    } else if (earlier.open()) {
      earlier.end_at(t);
    }
  }
  std::uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = notes_.size();
    notes_.add();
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
  active_.push_back(index);
  return index;
}

bool PartNotes::end(std::uint32_t index, std::uint64_t t, std::uint64_t tick) {
  Note& note = notes_[index];
  if (!note.open() || note.pending) return false;  // ended by a later note of its key
  note.end_at(t);
  if (t == note.start() && !note.resounded && tick != note.first_tick) {
    // Rounded to no length: one tick more, unless a note of its key starts then.
    note.pending = true;
    pending_.push_back(index);
    return true;
  }
  if (sounding_[note.key] == index) sounding_[note.key] = NO_NOTE;
  return false;
}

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

void PartNotes::free(std::uint32_t index, NotePairing& pairing) {
  Note& note = notes_[index];
  if (sounding_[note.key] == index) sounding_[note.key] = NO_NOTE;
  if (note.linked) {
    if (Pairing* pair = pairing.find(note.track, note.pairing); pair && pair->note == index) {
      pair->note = NO_NOTE;
    }
  }
  free_.push_back(index);
}

void PartNotes::release() {
  notes_.release();
  std::vector<std::uint32_t>().swap(free_);
  std::vector<std::uint32_t>().swap(active_);
  std::vector<std::uint32_t>().swap(pending_);
  sounding_.fill(NO_NOTE);
}

}  // namespace sngdump
