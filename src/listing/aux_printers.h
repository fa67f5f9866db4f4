// Printers that stand beside the listing: the line of one keyboard part and
// hexadecimal dumps of bytes in memory and of bytes read from a song file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <sngdump/io/output_sink.h>
#include <sngdump/songfile/bytes.h>
#include <sngdump/songfile/song_file.h>

namespace sngdump {

// Bytes of a keyboard part record that its line shows; the rest of the record
// is not read.
inline constexpr std::size_t KBD_PART_SIZE = 3;

// A read-only view over the first three bytes of a keyboard part record.
class KbdPart {
 public:
  // Byte positions of the fields.
  static constexpr std::size_t PROGRAM = 0;  // 16-bit little-endian program code
  static constexpr std::size_t OCTAVE = 2;   // signed octave setting
  static_assert(OCTAVE + 1 == KBD_PART_SIZE);

  // Views the record's first three bytes; they must outlive the view.
  constexpr explicit KbdPart(std::span<const std::uint8_t, KBD_PART_SIZE> bytes) : bytes_(bytes) {}

  // The part's program as a program code.
  std::uint16_t program() const { return read_le16(bytes_, PROGRAM); }

  // The octave setting as stored (0xFF is -1); the line shows it plus one.
  constexpr std::int8_t octave() const { return static_cast<std::int8_t>(bytes_[OCTAVE]); }

 private:
  std::span<const std::uint8_t, KBD_PART_SIZE> bytes_;
};

// Prints "KBDn   Program: XXX  Octave: o" and a line break for the part with the
// given index (0 prints as KBD1); the octave shows as stored plus one.
void print_kbd_part(OutputSink& out, int index, const KbdPart& part);

// Prints count bytes from data as "%02X " each: two upper-case digits and a
// blank per byte, with no line break anywhere.
void hex_dump_memory(OutputSink& out, const std::uint8_t* data, std::uint16_t count);

// Reads count characters from the file's current position and prints them
// sixteen to a line, each line headed by the position of its first character
// ("0E86:") and each character as a blank and two digits; a line break follows
// every sixteenth character. A character that cannot be read shows as FF, and
// a line that starts there shows the position where reading stopped.
void hex_dump_file(OutputSink& out, SongFile& file, std::uint16_t count);

}  // namespace sngdump
