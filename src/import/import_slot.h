// A track slot of the song being made, as the stages of the import share it:
// the part it holds (its setup, its bank selects, its notes), what waits to
// be stored, and the streams it makes, one per piece of a split song.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <sngdump/import/part_notes.h>
#include <sngdump/import/part_setup.h>
#include <sngdump/import/stream_writer.h>
#include <sngdump/songfile/sequence_event.h>

namespace sngdump {

// An event to be stored, waiting for its bar to be finished: a note (its
// index) or any other event.
struct Item {
  std::uint32_t time = 0;
  std::uint32_t note = NO_NOTE;
  SequenceEvent event;
  std::uint8_t flags = 0;
};
inline constexpr std::uint8_t ITEM_CLAMPED = 1;
inline constexpr std::uint8_t ITEM_BANK_READ_AS_0 = 2;
inline constexpr std::uint8_t ITEM_ROUNDED = 4;

// A track slot: a part (0..15) or the tempo track (16).
struct Slot {
  bool used = false;
  std::uint8_t slot = 0;
  std::uint64_t end = 0;  // the latest end of its part's tracks

  PartSetup setup;
  BankSelects bank_selects;
  PartNotes notes;

  // The items of the bar waiting to be emitted and of the bar the walk is
  // in, from head on: each emit moves the rest, those of one bar, to the
  // front, so every item moves once at most.
  std::vector<Item> items;
  std::size_t head = 0;

  InForce emitted;  // what the stored events set so far
  std::vector<PieceStream> pieces;

  std::uint8_t channel() const { return setup.channel(); }
  std::uint32_t bit() const { return std::uint32_t{1} << slot; }
};

}  // namespace sngdump
