// Uses the installed sngdump library as any other program would: formatters,
// the blank header with its probe, and the dump printers into a string.
// Prints each result and exits with status 1 when one is not as expected.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <sngdump/format/event_format.h>
#include <sngdump/format/vocabulary_format.h>
#include <sngdump/io/output_sink.h>
#include <sngdump/listing/aux_printers.h>
#include <sngdump/songfile/blank_image.h>
#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/song_directory.h>
#include <sngdump/songfile/song_file.h>

namespace {

int failures = 0;

void check(const char* what, const std::string& got, const std::string& expected) {
  const bool same = got == expected;
  std::printf("%-20s \"%s\"%s\n", what, got.c_str(), same ? "" : "  MISMATCH");
  if (!same) {
    std::printf("%-20s \"%s\" expected\n", "", expected.c_str());
    ++failures;
  }
}

}  // namespace

int main() {
  check("note_name_octave", sngdump::note_name_octave(60, -1), "C4");
  check("chord_string", sngdump::chord_string(8, 0x02, 11, 9), "A m 9  /H");
  check("program_code_name", sngdump::program_code_name(0x0200), "Dr1");

  // A blank header in memory, probed as a song file.
  std::array<std::uint8_t, sngdump::HEADER_SIZE> header{};
  sngdump::init_song_file_header(header);
  auto file =
      sngdump::SongFile::from_bytes(std::vector<std::uint8_t>(header.begin(), header.end()));
  sngdump::SongFileHeader probed;
  const bool is_song_file =
      sngdump::probe_header(file.get(), probed) == sngdump::SongFileFault::none;
  check("probe_header", is_song_file ? "a song file" : "not one", "a song file");

  std::string text;
  {
    sngdump::OutputSink out(text);
    sngdump::hex_dump_memory(out, header.data(), 7);
  }
  check("hex_dump_memory", text, "4B 4F 52 47 39 00 01 ");

  text.clear();
  file->seek(12);
  {
    sngdump::OutputSink out(text);
    sngdump::hex_dump_file(out, *file, 6);
  }
  check("hex_dump_file", text, "000C: 00 00 00 00 FF FF");

  return failures == 0 ? 0 : 1;
}
