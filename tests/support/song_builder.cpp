#include "song_builder.h"

#include <algorithm>
#include <fstream>

#include "songfile/blank_image.h"
#include "songfile/bytes.h"

namespace sngdump::support {

Bytes events(std::initializer_list<EventBytes> list) {
  Bytes out;
  for (const EventBytes& event : list) out.insert(out.end(), event.begin(), event.end());
  return out;
}

SongBuilder::SongBuilder() : bytes_(DATA_START) {
  init_song_file_header(std::span<std::uint8_t, HEADER_SIZE>(bytes_.data(), HEADER_SIZE));
  init_song_directory(
      std::span<std::uint8_t, DIRECTORY_SIZE>(bytes_.data() + HEADER_SIZE, DIRECTORY_SIZE));
}

SongBuilder& SongBuilder::entry(StreamSlot s, std::uint16_t value) {
  write_le16(bytes_, STREAM_TABLE_POSITION + static_cast<std::size_t>(s) * STREAM_ENTRY_SIZE,
             value);
  return *this;
}

SongBuilder& SongBuilder::entries(StreamSlot first, StreamSlot last, std::uint16_t value) {
  for (StreamSlot s = first; s <= last; ++s) entry(s, value);
  return *this;
}

SongBuilder& SongBuilder::name(int k, std::string_view text) {
  const std::size_t field =
      SONG_RECORDS_POSITION + static_cast<std::size_t>(k) * SONG_RECORD_SIZE + SONG_NAME_OFFSET;
  const std::size_t length = std::min(text.size(), SONG_NAME_SIZE);
  std::copy_n(text.begin(), length, bytes_.begin() + static_cast<std::ptrdiff_t>(field));
  if (length < SONG_NAME_SIZE) bytes_[field + length] = 0;
  return *this;
}

SongBuilder& SongBuilder::setup(int k, int j, const SetupFields& f) {
  const std::size_t at = SONG_RECORDS_POSITION + static_cast<std::size_t>(k) * SONG_RECORD_SIZE +
                         SONG_SETUPS_OFFSET + static_cast<std::size_t>(j) * SETUP_SIZE;
  const std::array<std::uint8_t, SETUP_SIZE> values = {
      f.program, f.volume,     f.transpose,    f.detune,          f.pan,        f.send_levels,
      f.top_key, f.bottom_key, f.top_velocity, f.bottom_velocity, f.ctrlfilter, f.channel};
  std::copy(values.begin(), values.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
  return *this;
}

SongBuilder& SongBuilder::byte(std::size_t position, std::uint8_t value) {
  if (position >= bytes_.size()) bytes_.resize(position + 1, 0);
  bytes_[position] = value;
  return *this;
}

SongBuilder& SongBuilder::append(std::span<const std::uint8_t> data) {
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  return *this;
}

SongBuilder& SongBuilder::pad_to(std::size_t size) {
  if (size > bytes_.size()) bytes_.resize(size, 0);
  return *this;
}

SongBuilder& SongBuilder::streams(const std::map<StreamSlot, Bytes>& by_slot,
                                  std::uint16_t first_entry) {
  const auto unit = static_cast<std::size_t>(STREAM_UNIT);
  std::size_t units = 0;
  for (StreamSlot s = 0; s < STREAM_SLOT_COUNT; ++s) {
    entry(s, static_cast<std::uint16_t>(first_entry + units));
    const auto found = by_slot.find(s);
    if (found == by_slot.end()) continue;
    const std::size_t start = DATA_START + units * unit;
    pad_to(start);
    append(found->second);
    const std::size_t taken = std::max<std::size_t>(1, (found->second.size() + unit - 1) / unit);
    units += taken;
    pad_to(DATA_START + units * unit);
  }
  entry(END_MARK_SLOT, static_cast<std::uint16_t>(first_entry + units));
  return *this;
}

SongBuilder& SongBuilder::cut(std::size_t length) {
  bytes_.resize(std::min(length, bytes_.size()));
  return *this;
}

std::unique_ptr<SongFile> SongBuilder::open() const {
  return SongFile::from_bytes(bytes_);
}

bool SongBuilder::write(const std::string& path) const {
  return write_file(path, bytes_);
}

bool write_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file.flush());
}

std::map<std::string, Bytes> example_files() {
  std::map<std::string, Bytes> files;
  files["blank.sng"] = SongBuilder().bytes();
  return files;
}

}  // namespace sngdump::support
