#include <sngdump/listing/song_listing.h>

#include <cstdint>
#include <cstdio>
#include <string_view>

#include <sngdump/listing/event_listing.h>
#include <sngdump/listing/setup_listing.h>
#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/song_directory.h>

namespace sngdump {

namespace {

// Entries of the table shown on one pattern line.
constexpr int PATTERN_ENTRIES_PER_LINE = 10;

// Room for the longest table line: "sng 9: " and seventeen " XXXX", or a
// stream heading with its full-width numbers.
constexpr std::size_t LINE_SIZE = 128;

// Prints the song track entries of the table, one line per song.
void print_song_table_lines(OutputSink& out, const StreamOffsetTable& table) {
  for (int i = 0; i < SONG_COUNT; ++i) {
    char line[LINE_SIZE];
    int length = std::snprintf(line, sizeof line, "sng %d: ", i);
    for (int j = 0; j < TRACK_SLOTS_PER_SONG; ++j) {
      length += std::snprintf(line + length, sizeof line - static_cast<std::size_t>(length),
                              " %04X", unsigned{table.entry(song_track_slot(i, j))});
    }
    out.write(std::string_view(line, static_cast<std::size_t>(length)));
    out.put('\n');
  }
}

// Prints the pattern entries of the table, ten to a line, and the end mark.
void print_pattern_table_lines(OutputSink& out, const StreamOffsetTable& table) {
  char line[LINE_SIZE];
  int length = 0;
  for (int i = 0; i < PATTERN_COUNT; ++i) {
    length += std::snprintf(line + length, sizeof line - static_cast<std::size_t>(length), " %04X",
                            unsigned{table.entry(FIRST_PATTERN_SLOT + i)});
    if (i % PATTERN_ENTRIES_PER_LINE == PATTERN_ENTRIES_PER_LINE - 1) {
      line[length++] = '\n';
      out.write(std::string_view(line, static_cast<std::size_t>(length)));
      length = 0;
    }
  }
  out.print("%04X\n", unsigned{table.entry(END_MARK_SLOT)});
}

// Returns the stored bytes of a song's name, up to a NUL, at most all ten.
std::string_view song_name(const SongRecord& record) {
  const auto name = record.name();
  return std::string_view(reinterpret_cast<const char*>(name.data()), name.size());
}

// Returns a - b in 32-bit two's complement arithmetic.
std::int32_t subtract_32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// Prints each song's summary line, and the setups of its used tracks.
void print_song_summaries(OutputSink& out, SongFile& file, const SongDirectory& directory) {
  const StreamOffsetTable& table = directory.table;
  for (int i = 0; i < SONG_COUNT; ++i) {
    const SongRecord& record = directory.songs[static_cast<std::size_t>(i)];
    // The position shown is the data start minus 16 on every line: nothing in
    // the summaries moves the file.
    const std::int32_t shown = subtract_32(file.tell(), static_cast<std::int32_t>(HEADER_SIZE));
    out.print("song %d '", i);
    out.write(song_name(record));
    out.print("' at %ld ", long{shown});
    if (song_is_empty(table, i)) {
      out.write("(empty)\n");
      continue;
    }
    out.put('\n');
    for (int j = 0; j < SETUPS_PER_SONG; ++j) {
      if (!stream_is_empty(table, song_track_slot(i, j))) {
        list_track_setup(out, j, record.setup(j));
      }
    }
  }
}

// Prints the heading of slot s at the file's current position.
void print_stream_heading(OutputSink& out, const SongFile& file, StreamSlot s) {
  const std::int32_t position = file.tell();
  if (s < FIRST_PATTERN_SLOT) {
    // A song track heading shows the low 16 bits of the position.
    out.print("Song %d track %d at %04X\n", slot_song(s), slot_track(s) + 1,
              unsigned{static_cast<std::uint16_t>(position)});
  } else {
    // A pattern heading shows the whole 32-bit position.
    out.print("Pattern %d at %04lX\n", s - FIRST_PATTERN_SLOT,
              static_cast<unsigned long>(static_cast<std::uint32_t>(position)));
  }
}

// Seeks to every non-empty stream in slot order and lists it under its heading.
void list_streams(OutputSink& out, SongFile& file, const StreamOffsetTable& table) {
  const std::int32_t data_start = file.tell();
  EventLister lister(file, out);
  for (StreamSlot s = 0; s < STREAM_SLOT_COUNT && !out.failed() && !file.read_failed(); ++s) {
    if (stream_is_empty(table, s)) continue;
    // A seek that fails leaves the file where it was; the heading shows that.
    file.seek(stream_position(table, s, data_start));
    print_stream_heading(out, file, s);
    lister.list_event_stream();
  }
}

}  // namespace

SongFileFault list_song_file(SongFile& file, const char* file_name, OutputSink& out) {
  SongFileHeader header;
  if (const SongFileFault probed = probe_header(&file, header); probed != SongFileFault::none) {
    return probed;
  }
  // The directory is read before the heading is printed, so that a read that
  // fails in it prints nothing; a directory cut short has the heading alone.
  SongDirectory directory;
  const SongFileFault read = read_song_directory(file, directory);
  if (read == SongFileFault::cannot_read) return read;
  out.print("\nKORG SNG file %s\n\n", file_name);
  if (read != SongFileFault::none) return read;
  print_song_table_lines(out, directory.table);
  print_pattern_table_lines(out, directory.table);
  print_song_summaries(out, file, directory);
  list_streams(out, file, directory.table);
  return file.error() != 0 ? SongFileFault::cannot_read : SongFileFault::none;
}

}  // namespace sngdump
