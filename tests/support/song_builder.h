// Builds song files in memory for the tests, the example generator, the
// benchmarks and the fuzz corpus: it starts from the blank image, sets table
// entries, names and setups, appends stream bytes and can cut the file at any
// length.
#pragma once

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/sequence_event.h>
#include <sngdump/songfile/song_directory.h>
#include <sngdump/songfile/song_file.h>
#include <sngdump/songfile/song_image.h>
#include <sngdump/songfile/track_setup.h>

namespace sngdump::support {

using Bytes = std::vector<std::uint8_t>;

// One sequence event as its four bytes in file order.
using EventBytes = std::array<std::uint8_t, EVENT_SIZE>;

// The bytes of the given events, back to back.
Bytes events(std::initializer_list<EventBytes> list);

// Event builders, with times in ticks (96 to the beat).
namespace build {

inline constexpr int BEAT = 96;
inline constexpr int EIGHTH = BEAT / 2;
inline constexpr int SIXTEENTH = BEAT / 4;

// Meter codes.
inline constexpr int METER_3_4 = 18;
inline constexpr int METER_4_4 = 19;
inline constexpr int METER_6_8 = 37;
inline constexpr int METER_7_16 = 54;
inline constexpr int METER_NONE = 0;  // names no meter

// Pattern marks of a bar: no pattern text, the text, the text with "(H)".
inline constexpr int NO_PATTERN = 0;
inline constexpr int PATTERN = 1;
inline constexpr int PATTERN_ALSO = 2;
inline constexpr int PATTERN_H = 3;

// Tied lengths: held into the next bar. (A position of 510, TIE_POSITION
// beside the bar grid, continues a tied note.)
inline constexpr int TIE_SHORT = 254;
inline constexpr int TIE_LONG = 510;

// A non-note event of the given kind at a position (the bar index in a bar
// event), with two operand bytes.
EventBytes other(EventKind kind, int position, int byte2, int byte3);

// A note at a position with a note number, velocity (even) and length.
EventBytes note(int position, int note_number, int velocity, int length);

// Bend amount -8192..8191, 0 at the centre.
EventBytes bend(int position, int amount);

// Aftertouch: the whole of word 1.
EventBytes aftertouch(int position, int amount);

// Program change to a program code.
EventBytes program(int position, int code);

// Plain controller (or the tempo controller, 107).
EventBytes control(int position, int controller, int value);

// Tempo in beats per minute, 30..285.
EventBytes tempo(int beats_per_minute, int position = 0);

// Bar number counted from 1, meter code, pattern mark and pattern number.
EventBytes bar(int number, int meter, int pattern_mark = NO_PATTERN, int pattern = 0);

// End of track with its value.
EventBytes end_track(int value = 0);

// The events followed by an end-of-track event and a zero event, so that the
// listing stops there and does not run into the next stream.
Bytes stream(std::initializer_list<EventBytes> list);

// Time of beat b (from 1) plus ticks within a bar.
constexpr int at(int beat, int ticks = 0) {
  return (beat - 1) * BEAT + ticks;
}

}  // namespace build

// The twelve bytes of a track setup, field by field; the defaults are those
// of the first setup of a blank record.
using SetupFields = TrackSetupFields;

class SongBuilder {
 public:
  // The blank header and the blank directory: 3718 bytes, every stream empty.
  SongBuilder();

  // Sets the entry of slot 0..270 of the stream offset table.
  SongBuilder& entry(StreamSlot slot, std::uint16_t value);

  // Sets entries first..last (inclusive) to one value.
  SongBuilder& entries(StreamSlot first, StreamSlot last, std::uint16_t value);

  // Stores up to ten bytes of text as the name of song 0..9; a shorter name
  // is followed by a NUL and leaves the rest of the field as it was.
  SongBuilder& name(int song, std::string_view text);

  // Stores the setup of track slot 0..15 of song 0..9.
  SongBuilder& setup(int song, int slot, const SetupFields& fields);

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

// The image of a song file's bytes, as the exports read it; nothing when its
// front part does not read (tests take .value(), so that such a file fails).
std::optional<SongImage> read_image(std::span<const std::uint8_t> bytes);

// The bytes opened as a song file read by position, as a regular file is,
// on a disk that cannot read from byte fail_at on: a read from there on
// fails with error, one that starts before it gets the bytes up to it.
std::unique_ptr<SongFile> open_failing_at(const Bytes& bytes, std::int64_t fail_at,
                                          int error = EIO);

// Writes bytes to a file; returns false when it cannot be written.
bool write_file(const std::string& path, std::span<const std::uint8_t> bytes);

// The demo song file: three named songs in 4/4, 3/4 and 6/8 with varied track
// setups, streams that use every event kind, and two patterns.
Bytes demo_song_file();

// A second song file to take songs from: one song, "Shuffle", whose drum
// track calls a pattern 0 of its own.
Bytes jam_song_file();

// The bundled example files, by file name.
std::map<std::string, Bytes> example_files();

}  // namespace sngdump::support
