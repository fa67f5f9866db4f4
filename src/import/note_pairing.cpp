#include <sngdump/import/note_pairing.h>

#include <algorithm>
#include <utility>

namespace sngdump {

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

void PairingTable::grow() {
  std::vector<Pairing> old = std::move(slots_);
  slots_.assign(std::max(FIRST_SIZE, 2 * old.size()), Pairing{});
  used_ = 0;
  for (const Pairing& pairing : old) {
    if (pairing.key != Pairing::NO_KEY) get(pairing.key) = pairing;
  }
}

void NotePairing::stop() {
  stopped_ = true;
  std::vector<std::unique_ptr<PairingTable>>().swap(tables_);
}

}  // namespace sngdump
