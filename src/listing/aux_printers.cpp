#include <sngdump/listing/aux_printers.h>

#include <cinttypes>
#include <cstdio>
#include <string_view>

#include <sngdump/format/digits.h>
#include <sngdump/format/event_format.h>

namespace sngdump {

namespace {

// Characters of a file dump line and bytes of a memory dump written at once.
constexpr std::size_t BYTES_PER_LINE = 16;

// Room for the widest position prefix ("FFFFFFFF:"), sixteen groups of a
// blank and two digits, and the line break.
constexpr std::size_t FILE_LINE_SIZE = 9 + BYTES_PER_LINE * 3 + 1;

}  // namespace

void print_kbd_part(OutputSink& out, int index, const KbdPart& part) {
  // The part number is one more than the index; the octave one more than the
  // stored signed byte, so 0xFF shows 0 and 0x80 shows -127.
  out.print("KBD%lld   Program: %s  Octave: %d\n", static_cast<long long>(index) + 1,
            program_code_name(static_cast<std::int16_t>(part.program())), part.octave() + 1);
}

void hex_dump_memory(OutputSink& out, const std::uint8_t* data, std::uint16_t count) {
  char text[BYTES_PER_LINE * 3];
  std::size_t length = 0;
  for (std::size_t i = 0; i < count; ++i) {
    write_hex_byte(text + length, data[i]);
    text[length + 2] = ' ';
    length += 3;
    if (length == sizeof text) {
      out.write(std::string_view(text, length));
      length = 0;
    }
  }
  if (length > 0) out.write(std::string_view(text, length));
}

void hex_dump_file(OutputSink& out, SongFile& file, std::uint16_t count) {
  char text[FILE_LINE_SIZE];
  std::size_t length = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i % BYTES_PER_LINE == 0) {
      // The position of the line's first character, taken before it is read;
      // past the end of the file it stays where reading stopped.
      const auto position = static_cast<std::uint32_t>(file.tell());
      const int n = std::snprintf(text, sizeof text, "%04" PRIX32 ":", position);
      length = n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    // A byte past the end of the file prints as FF, the low 8 bits of the
    // end-of-file indication of C's getc.
    const std::uint8_t c = file.read_char().value_or(0xFF);
    text[length] = ' ';
    write_hex_byte(text + length + 1, c);
    length += 3;
    if (i % BYTES_PER_LINE == BYTES_PER_LINE - 1) {
      text[length++] = '\n';
      out.write(std::string_view(text, length));
      length = 0;
    }
  }
  // A last line of fewer than sixteen characters ends without a line break.
  if (length > 0) out.write(std::string_view(text, length));
}

}  // namespace sngdump
