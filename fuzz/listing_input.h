// The song file that an input of the listing fuzz target stands for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "songfile/layout.h"

namespace sngdump::fuzz {

// A spread file: header byte 15, which the listing does not read, set to
// SPREAD_FLAG. Inputs are kept short so that a run stays fast, but then every
// stream lies in the first of the lister's 64 KiB blocks of lines, which for
// the streams' positions start at 2 + 65536 k. So a spread file keeps the first
// third of the input's stream data at the data start and moves each of the
// other two to 380 bytes before the next block boundary, with zeros between,
// and moves the entries of the slots from 90 and from 180 on with them:
// streams run across block boundaries, and listers keep up to three blocks.
inline constexpr std::size_t SPREAD_FLAG_BYTE = 15;
inline constexpr std::uint8_t SPREAD_FLAG = 0x5F;
inline constexpr std::array<std::size_t, 3> SPREAD_UNITS = {0, 4096 - 256, 8192 - 256};
inline constexpr std::array<int, 3> SPREAD_FIRST_SLOTS = {0, 90, 180};

inline std::vector<std::uint8_t> song_file_of(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  if (size < DATA_START || data[SPREAD_FLAG_BYTE] != SPREAD_FLAG) return bytes;
  const std::size_t third = (size - DATA_START) / 3;
  bytes.resize(DATA_START + third);
  for (std::size_t part = 1; part < 3; ++part) {
    bytes.resize(DATA_START + SPREAD_UNITS[part] * 16, 0);
    const std::size_t from = DATA_START + part * third;
    bytes.insert(bytes.end(), data + from, data + (part == 2 ? size : from + third));
    const std::size_t shift = SPREAD_UNITS[part] - SPREAD_UNITS[part - 1];
    for (int s = SPREAD_FIRST_SLOTS[part]; s < STREAM_ENTRY_COUNT; ++s) {
      const std::size_t at =
          STREAM_TABLE_POSITION + static_cast<std::size_t>(s) * STREAM_ENTRY_SIZE;
      const auto entry = static_cast<std::size_t>(bytes[at] | bytes[at + 1] << 8);
      const auto moved = static_cast<std::uint16_t>((entry + shift) & 0xFFFF);
      bytes[at] = static_cast<std::uint8_t>(moved & 0xFF);
      bytes[at + 1] = static_cast<std::uint8_t>(moved >> 8);
    }
  }
  return bytes;
}

}  // namespace sngdump::fuzz
