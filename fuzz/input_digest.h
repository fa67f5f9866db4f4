// A digest of a fuzz input's bytes, from which a target chooses what it does
// with an input besides its checks, so that every choice meets every kind of
// input over a run.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sngdump::fuzz {

// 32-bit FNV-1a of the bytes.
inline std::uint32_t input_digest(const std::uint8_t* data, std::size_t size) {
  std::uint32_t digest = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) digest = (digest ^ data[i]) * 16777619u;
  return digest;
}

}  // namespace sngdump::fuzz
