#include <sngdump/import/note_pairing.h>

#include <algorithm>
#include <utility>

namespace sngdump {

Pairing* PairingTable::find(std::uint16_t key) {
  if (slots_.empty()) return nullptr;
  for (std::size_t i = home(key);; i = (i + 1) & mask()) {
    if (slots_[i].key == key) return &slots_[i];
    if (slots_[i].key == Pairing::NO_KEY) return nullptr;
  }
}

Pairing& PairingTable::get(std::uint16_t key) {
  if (Pairing* found = find(key)) return *found;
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
    if (from_home >= ((j - hole) & mask())) {
      slots_[hole] = slots_[j];
      slots_[j].key = Pairing::NO_KEY;
      hole = j;
    }
  }
}

void PairingTable::forget_notes() {
  for (Pairing& pairing : slots_) pairing.note = NO_NOTE;
}

void PairingTable::grow() {
  std::vector<Pairing> old = std::move(slots_);
  slots_.assign(std::max(FIRST_SIZE, 2 * old.size()), Pairing{});
  used_ = 0;
  for (const Pairing& pairing : old) {
    if (pairing.key != Pairing::NO_KEY) get(pairing.key) = pairing;
  }
}

NoteOnPaired NotePairing::note_on(std::uint32_t track, std::uint8_t channel, std::uint8_t key,
                                  std::uint64_t t) {
  std::unique_ptr<PairingTable>& table = tables_[track];
  if (!table) table = std::make_unique<PairingTable>();
  Pairing& pair = table->get(key_of(channel, key));
  if (pair.offs > 0 && pair.start == t) {
    pair.offs += 1;
    return {&pair, true};
  }
  pair.earlier_offs += pair.offs;
  pair.offs = 1;
  pair.start = t;
  pair.note = NO_NOTE;
  return {&pair, false};
}

std::uint32_t NotePairing::note_off(std::uint32_t track, std::uint8_t channel, std::uint8_t key) {
  Pairing* pair = find(track, key_of(channel, key));
  if (pair == nullptr) return NO_NOTE;
  std::uint32_t ended = NO_NOTE;
  if (pair->earlier_offs > 0) {
    pair->earlier_offs -= 1;
  } else if (pair->offs > 0) {
    pair->offs -= 1;
    if (pair->offs == 0) {
      ended = pair->note;
      pair->note = NO_NOTE;
    }
  }
  // A key with nothing sounding needs no pairing.
  if (pair->offs == 0 && pair->earlier_offs == 0) tables_[track]->erase(pair);
  return ended;
}

void NotePairing::forget_notes() {
  for (const auto& table : tables_) {
    if (table) table->forget_notes();
  }
}

}  // namespace sngdump
