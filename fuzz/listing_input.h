// The song file that an input of the listing fuzz target stands for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "input_digest.h"
#include <sngdump/songfile/layout.h>

namespace sngdump::fuzz {

// A spread file. Inputs are kept short so that a run stays fast, but then every
// stream lies in the first of the listing's 64 KiB blocks of lines, which for
// the streams' positions start at the data start plus 65536 k. So a spread
// file keeps the first half of the input's stream data (cut to a whole number
// of 16-byte units) at the data start and moves the rest to 64 bytes before
// the block boundary, with zeros between, and moves the entries of the slots
// from 135 on by as many units: those streams keep their events, run across
// the block boundary, and the listing keeps two blocks.
//
// A spread file costs a block of 16384 events to format, some twenty times an
// ordinary input, so few inputs are spread: those with header byte 15 (which
// the listing does not read) set to SPREAD_FLAG and a digest whose low three
// bits are SPREAD_DIGEST_BITS. The inputs made from a spread one are mostly
// ordinary ones.
inline constexpr std::size_t SPREAD_FLAG_BYTE = 15;
inline constexpr std::uint8_t SPREAD_FLAG = 0x5F;
inline constexpr std::uint32_t SPREAD_DIGEST_MASK = 7;
inline constexpr std::uint32_t SPREAD_DIGEST_BITS = 0;
// Where the moved part starts, in 16-byte units from the data start: 64
// bytes before the block boundary, so that a stream of 17 events reaches it.
inline constexpr std::size_t SPREAD_TARGET_UNITS = 65536 / 16 - 4;
inline constexpr int SPREAD_FIRST_SLOT = 135;

// True when the input stands for a spread file.
inline bool is_spread_input(const std::uint8_t* data, std::size_t size) {
  return size >= DATA_START && data[SPREAD_FLAG_BYTE] == SPREAD_FLAG &&
         (input_digest(data, size) & SPREAD_DIGEST_MASK) == SPREAD_DIGEST_BITS;
}

// The 16-byte units of the stream data that a spread file of an input of
// size bytes keeps at the data start; the rest moves by
// SPREAD_TARGET_UNITS - spread_kept_units(size) units.
inline constexpr std::size_t spread_kept_units(std::size_t size) {
  return size < DATA_START ? 0 : (size - DATA_START) / 2 / 16;
}

inline std::vector<std::uint8_t> song_file_of(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  if (!is_spread_input(data, size)) return bytes;
  const std::size_t kept = spread_kept_units(size);
  const std::size_t shift = SPREAD_TARGET_UNITS - kept;
  bytes.resize(DATA_START + kept * 16);
  bytes.resize(DATA_START + SPREAD_TARGET_UNITS * 16, 0);
  bytes.insert(bytes.end(), data + DATA_START + kept * 16, data + size);
  for (int s = SPREAD_FIRST_SLOT; s < STREAM_ENTRY_COUNT; ++s) {
    const std::size_t at = STREAM_TABLE_POSITION + static_cast<std::size_t>(s) * STREAM_ENTRY_SIZE;
    const auto entry = static_cast<std::size_t>(bytes[at] | bytes[at + 1] << 8);
    const auto moved = static_cast<std::uint16_t>((entry + shift) & 0xFFFF);
    bytes[at] = static_cast<std::uint8_t>(moved & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>(moved >> 8);
  }
  return bytes;
}

// Makes bytes an input that stands for a spread file: sets the flag and
// chooses header byte 14 (which the listing does not read either) for the
// digest. False for an input too short to spread.
inline bool make_spread_input(std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < DATA_START) return false;
  bytes[SPREAD_FLAG_BYTE] = SPREAD_FLAG;
  for (int value = 0; value < 256; ++value) {
    bytes[SPREAD_FLAG_BYTE - 1] = static_cast<std::uint8_t>(value);
    if (is_spread_input(bytes.data(), bytes.size())) return true;
  }
  return false;
}

}  // namespace sngdump::fuzz
