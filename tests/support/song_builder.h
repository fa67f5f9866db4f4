// Builds song files in memory for the tests, the example generator, the
// benchmarks and the fuzz corpus: it starts from the blank image, sets table
// entries, names and setups, appends stream bytes and can cut the file at any
// length.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "songfile/layout.h"
#include "songfile/song_directory.h"
#include "songfile/song_file.h"

namespace sngdump::support {

using Bytes = std::vector<std::uint8_t>;

// One sequence event as its four bytes in file order.
using EventBytes = std::array<std::uint8_t, EVENT_SIZE>;

// The bytes of the given events, back to back.
Bytes events(std::initializer_list<EventBytes> list);

// The twelve bytes of a track setup, field by field.
struct SetupFields {
  std::uint8_t program = 1;
  std::uint8_t volume = 127;
  std::uint8_t transpose = 0;
  std::uint8_t detune = 0;
  std::uint8_t pan = 15;
  std::uint8_t send_levels = 0x22;
  std::uint8_t top_key = 127;
  std::uint8_t bottom_key = 0;
  std::uint8_t top_velocity = 127;
  std::uint8_t bottom_velocity = 1;
  std::uint8_t ctrlfilter = 0x8F;
  std::uint8_t channel = 1;
};

class SongBuilder {
 public:
  // The blank header and the blank directory: 3718 bytes, every stream empty.
  SongBuilder();

  // Sets entry s (0..270) of the stream offset table.
  SongBuilder& entry(StreamSlot s, std::uint16_t value);

  // Sets entries first..last (inclusive) to one value.
  SongBuilder& entries(StreamSlot first, StreamSlot last, std::uint16_t value);

  // Stores up to ten bytes of text as the name of song k; a shorter name is
  // followed by a NUL and leaves the rest of the field as it was.
  SongBuilder& name(int k, std::string_view text);

  // Stores the setup of track slot j (0..15) of song k.
  SongBuilder& setup(int k, int j, const SetupFields& fields);

  // Sets one byte of the file, growing it with zeros where needed.
  SongBuilder& byte(std::size_t position, std::uint8_t value);

  // Appends bytes at the end of the file.
  SongBuilder& append(std::span<const std::uint8_t> data);

  // Appends zeros up to the given size.
  SongBuilder& pad_to(std::size_t size);

  // Appends the given streams after the data start in slot order, each padded
  // with zeros to whole 16-byte units (an empty one takes one unit of zeros),
  // and sets every table entry so that the streams lie where they were put and
  // every other slot is empty. Entry 0 becomes first_entry.
  SongBuilder& streams(const std::map<StreamSlot, Bytes>& by_slot,
                       std::uint16_t first_entry = 0x0100);

  // Cuts the file to the given length.
  SongBuilder& cut(std::size_t length);

  // The file built so far.
  const Bytes& bytes() const { return bytes_; }

  // The file built so far, opened as a song file in memory.
  std::unique_ptr<SongFile> open() const;

  // Writes the file; returns false when it cannot be written.
  bool write(const std::string& path) const;

 private:
  Bytes bytes_;
};

// Writes bytes to a file; returns false when it cannot be written.
bool write_file(const std::string& path, std::span<const std::uint8_t> bytes);

// The demo song file: three named songs in 4/4, 3/4 and 6/8 with varied track
// setups, streams that use every event kind, and two patterns.
Bytes demo_song_file();

// The bundled example files, by file name.
std::map<std::string, Bytes> example_files();

}  // namespace sngdump::support
