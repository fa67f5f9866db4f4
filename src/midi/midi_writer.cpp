/*
 * Puts chunk heads at a caller's pointer, which must have room for them, and enlarges the buffer
 * that holds a track until its length is known.
 */
#include <sngdump/midi/midi_writer.h>

#include <algorithm>
#include <bit>

namespace sngdump {

namespace {

std::uint8_t* put_tag(std::uint8_t* out, std::string_view tag) {
  for (std::size_t i = 0; i < CHUNK_TAG_SIZE; ++i) out[i] = static_cast<std::uint8_t>(tag[i]);
  return out + CHUNK_TAG_SIZE;
}

}  // namespace

std::uint8_t* put_header_chunk(std::uint8_t* out, std::uint16_t format, std::uint16_t tracks,
                               std::uint16_t division) {
  out = put_be32(put_tag(out, HEADER_CHUNK_TAG), HEADER_DATA_SIZE);
  return put_be16(put_be16(put_be16(out, format), tracks), division);
}

std::uint8_t* put_track_chunk_head(std::uint8_t* out, std::uint32_t length) {
  return put_be32(put_tag(out, TRACK_CHUNK_TAG), length);
}

void ChunkBuffer::grow(std::uint64_t needed) {
  // The old block and capacity stay for use after clear(); until then reserve() hands out spare_
  // and only the count advances.
  if (needed > limit_) {
    whole_ = false;
    return;
  }
  // With capacity 100 and limit 150, a need of 120 gives max(120, 200), cut to 150.
  const std::size_t capacity =
      std::min(std::max(static_cast<std::size_t>(needed), 2 * capacity_), limit_);
  std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(capacity);
  if (count_ > 0) std::memcpy(bytes.get(), bytes_.get(), static_cast<std::size_t>(count_));
  bytes_ = std::move(bytes);
  capacity_ = capacity;
}

std::uint8_t midi_writer_detail::denominator_power(std::uint8_t denominator) {
  // Trailing zero bits equal the exponent only for a power of two: 8 gives 3.
  return static_cast<std::uint8_t>(std::countr_zero(static_cast<unsigned>(denominator)));
}

}  // namespace sngdump
