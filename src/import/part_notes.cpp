#include <sngdump/import/part_notes.h>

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

void PartNotes::release() {
  notes_.release();
  std::vector<std::uint32_t>().swap(free_);
  std::vector<std::uint32_t>().swap(active_);
  std::vector<std::uint32_t>().swap(pending_);
  sounding_.fill(NO_NOTE);
}

}  // namespace sngdump
