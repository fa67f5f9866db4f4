// Little-endian access to the bytes of a song file image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace sngdump {

// Returns the unsigned 16-bit little-endian number stored at bytes[offset].
constexpr std::uint16_t read_le16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// Stores value as an unsigned 16-bit little-endian number at bytes[offset].
constexpr void write_le16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value & 0xFFu);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace sngdump
