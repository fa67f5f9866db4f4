/*
 * Finds, adds and removes the sounding keys of a track by linear probing, and looks up held keys
 * by binary search or direct index. A pairing's address lasts only until get grows the table or
 * erase shifts entries. Held keys move from list to full table once and stay there.
 */
#include <sngdump/import/note_pairing.h>

#include <algorithm>
#include <utility>

#include <sngdump/midi/smf.h>

namespace sngdump {

Pairing& PairingTable::get(std::uint16_t key) {
  if (Pairing* found = find(key)) return *found;
  // At most half the slots fill, so a probe meets an empty one and stops: with 8 slots the fifth
  // key makes 16.
  if ((used_ + 1) * 2 > slots_.size()) grow();
  std::size_t i = home(key);
  while (slots_[i].key != Pairing::NO_KEY) i = (i + 1) & mask();
  slots_[i] = Pairing{};
  slots_[i].key = key;
  ++used_;
  return slots_[i];
}

void PairingTable::erase(Pairing* pairing) {
  auto hole = static_cast<std::size_t>(pairing - slots_.data());
  slots_[hole].key = Pairing::NO_KEY;
  --used_;
  for (std::size_t j = (hole + 1) & mask(); slots_[j].key != Pairing::NO_KEY;
       j = (j + 1) & mask()) {
    const std::size_t from_home = (j - home(slots_[j].key)) & mask();
    // An entry moves back only if the hole does not lie before its home: with 8 slots, hole 6,
    // home 7 and j 0, 1 < 2 leaves it.
    if (from_home >= ((j - hole) & mask())) {
      slots_[hole] = slots_[j];
      slots_[j].key = Pairing::NO_KEY;
      hole = j;
    }
  }
}

std::uint32_t PairingTable::held(std::uint16_t key) const {
  if (!many_.empty()) return many_[key];
  const auto at = std::lower_bound(few_.begin(), few_.end(), key,
                                   [](const Held& held, std::uint16_t k) { return held.key < k; });
  return at != few_.end() && at->key == key ? at->note : NO_NOTE;
}

void PairingTable::hold(std::uint16_t key, std::uint32_t note) {
  if (!many_.empty()) {
    many_[key] = note;
    return;
  }
  // The 257th held key brings the switch.
  if (few_.size() == FEW_HELD) {
    many_.assign(static_cast<std::size_t>(MIDI_CHANNELS * KEYS), NO_NOTE);
    for (const Held& held : few_) many_[held.key] = held.note;
    std::vector<Held>().swap(few_);
    many_[key] = note;
    return;
  }
  const auto at = std::lower_bound(few_.begin(), few_.end(), key,
                                   [](const Held& held, std::uint16_t k) { return held.key < k; });
  few_.insert(at, {key, note});
}

void PairingTable::unhold(std::uint16_t key) {
  if (!many_.empty()) {
    many_[key] = NO_NOTE;
    return;
  }
  const auto at = std::lower_bound(few_.begin(), few_.end(), key,
                                   [](const Held& held, std::uint16_t k) { return held.key < k; });
  if (at != few_.end() && at->key == key) few_.erase(at);
}

void PairingTable::grow() {
  std::vector<Pairing> old = std::move(slots_);
  // Sizes run 8, 16, 32, since mask() needs a power of two.
  slots_.assign(std::max(FIRST_SIZE, 2 * old.size()), Pairing{});
  used_ = 0;
  for (const Pairing& pairing : old) {
    if (pairing.key != Pairing::NO_KEY) get(pairing.key) = pairing;
  }
}

void NotePairing::stop() {
  // Lookups and note-ons test this flag before they index tracks_, which is empty from here on.
  stopped_ = true;
  std::vector<TrackPairings>().swap(tracks_);
}

}  // namespace sngdump
