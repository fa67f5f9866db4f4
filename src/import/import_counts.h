// What the import counts per song: what it left out or changed on the way,
// each kind a number, in the order a message names them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sngdump {

enum class ImportCount : std::uint8_t {
  tracks_missing,            // tracks the header names that the file does not hold
  parts_joined_by_channel,   // parts merged when more than 16 were made by channel
  events_after_last_bar,     // events past bar 512 of a song cut there
  notes_split,               // notes cut at a piece's end, sounding again in the next
  notes_shortened,           // notes stored a tick shorter, or at most 511 ticks
  notes_cut_short,           // notes ended by a later note of the same key
  doubled_notes_merged,      // notes of one key at one time made one note
  tempos_rounded,            // tempos kept as whole beats a minute
  tempos_clamped,            // tempos outside 30..285
  tempos_left_out,           // tempo events of fewer than 3 bytes or of 0 us
  time_signatures_moved,     // time signatures inside a bar, taking effect at the next
  time_signatures_left_out,  // time signatures that make no bar
  controllers_left_out,      // controllers 107 and 120..127
  bank_selects_read_as_0,    // program changes after a bank select above 2
  programs_without_name,     // program numbers with no name
  sysex_left_out,            // sysex events
  text_left_out,             // text events: texts, lyrics, markers, cue points
  meta_left_out,             // other meta events
  other_left_out,            // polyphonic pressure
};
inline constexpr std::size_t IMPORT_COUNT_KINDS = 19;
static_assert(static_cast<std::size_t>(ImportCount::other_left_out) + 1 == IMPORT_COUNT_KINDS);

struct ImportCounts {
  std::array<std::uint64_t, IMPORT_COUNT_KINDS> values{};

  std::uint64_t& operator[](ImportCount kind) { return values[static_cast<std::size_t>(kind)]; }
  std::uint64_t operator[](ImportCount kind) const {
    return values[static_cast<std::size_t>(kind)];
  }
  ImportCounts& operator+=(const ImportCounts& other) {
    for (std::size_t k = 0; k < IMPORT_COUNT_KINDS; ++k) values[k] += other.values[k];
    return *this;
  }
  // True when every count is 0.
  bool none() const {
    for (const std::uint64_t n : values) {
      if (n != 0) return false;
    }
    return true;
  }

  friend bool operator==(const ImportCounts&, const ImportCounts&) = default;
};

}  // namespace sngdump
