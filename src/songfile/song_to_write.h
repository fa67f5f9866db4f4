// One song as a song file writer takes it: the song's record, with its name
// and the setups of its used tracks in place, and the events of each of its
// seventeen track slots.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <sngdump/songfile/layout.h>

namespace sngdump {

struct SongToWrite {
  // The whole 296-byte record.
  std::array<std::uint8_t, SONG_RECORD_SIZE> record{};

  // The events of track slots 0..16, 4 bytes each, the end-of-track event
  // included; a slot without events is not used.
  std::array<std::vector<std::uint8_t>, TRACK_SLOTS_PER_SONG> streams;
};

}  // namespace sngdump
