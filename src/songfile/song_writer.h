// Writing a song file: songs, pattern entries and streams made elsewhere put
// into a blank file or into a copy of a base file, as the bytes of the whole
// file.
//
// The file written starts from the blank image (header, ten blank records, a
// hundred blank pattern entries, every table entry 0x123C, no streams) or from
// a base. A base is taken only when its directory reads whole, its table
// entries never go down from entry 0 to entry 270, and its streams end within
// it (3718 + 16 * (entry 270 - entry 0) bytes at most its size): then every
// slot's stream lies at 3718 + 16 * (entry s - entry 0), back to back, and
// can be moved whole. Its header, the records, pattern entries and streams
// that are not given anew and the bytes after its last stream are kept byte
// for byte.
//
// A stream given anew is a run of bytes followed by zeros up to the next
// 16-byte paragraph; a run of no bytes leaves its slot not in use. The
// streams are laid in slot order 0..269 from the data start, a kept slot's
// whole extent as it was, then the base's bytes after its last stream. The
// table is rebuilt from entry 0 as it was: entry s + 1 is entry s plus the
// paragraphs of slot s. Every limit is checked before the file is made: no
// entry may pass 65535.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <sngdump/io/output_sink.h>
#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/song_file.h>
#include <sngdump/songfile/song_to_write.h>

namespace sngdump {

// Why a base file is not taken.
enum class BaseFault {
  none,
  not_a_song_file,      // shorter than a header, or no magic
  directory_cut_short,  // the file ends before the data start
  table_goes_down,      // an entry below the one before it
  streams_past_end,     // the streams would end past the end of the file
  cannot_read,          // a read of the file failed
};

// The verdict on a base file, with where it went wrong.
struct BaseCheck {
  BaseFault fault = BaseFault::none;
  int entry = 0;                 // table_goes_down: the first entry below the one before it
  std::int64_t streams_end = 0;  // streams_past_end: where the streams would end
  int error = 0;                 // cannot_read: the errno value
};

// A base read from its file by its table, or why it is not taken.
struct SongBaseRead {
  BaseCheck check;
  // Taken: the bytes from the start of the file up to the end of its last
  // stream (3718 + 16 * (entry 270 - entry 0), so 1 MiB and 3718 bytes at
  // most), which is all of the base that a file written from it needs but
  // the bytes after its last stream: those stay in the file, and
  // copy_base_tail writes them out as the file is written.
  std::vector<std::uint8_t> bytes;
  // Refused as cut short: the size of the file, where its bytes ended.
  std::int64_t size = 0;
};

// Reads a base from file by its table, with the verdict check_base gives on
// the whole file: its header first, so that a file whose first bytes cannot
// begin a song file is refused there and never read on (a pipe, /dev/zero),
// then its directory, then its streams up to the end of the last one, and
// not a byte after it.
SongBaseRead read_song_base(SongFile& file);

// The outcome of writing out a base's bytes after its last stream.
struct BaseTailCopy {
  BaseFault fault = BaseFault::none;  // cannot_read, with error
  int error = 0;
  std::int64_t bytes = 0;  // written to the sink
};

// Writes the bytes of base from position from to the end of the file to out,
// a piece at a time, so that a base of any size costs no more memory than a
// piece: the bytes after the last stream, which a file written from the base
// keeps after its new last stream.
BaseTailCopy copy_base_tail(SongFile& base, std::int64_t from, OutputSink& out);

// The front part of a blank song file: the blank header and directory, no
// streams. A base like any other.
std::vector<std::uint8_t> blank_song_file();

// Checks that base may be the start of a written file.
BaseCheck check_base(std::span<const std::uint8_t> base);

// The byte of the base that a fault names: the table entry that goes down;
// where the missing bytes would be (the size of the file) for a directory cut
// short or streams past the end; 0 otherwise.
std::int64_t base_fault_position(const BaseCheck& check, std::size_t base_size);

// The songs (0..9) that are empty in a base that check_base takes, lowest
// first.
std::vector<int> empty_songs(std::span<const std::uint8_t> base);

// The numbers that count songs go to: first, first + 1, ... when first is
// given (songs in use included), else the empty ones among available
// (lowest first). Nothing when there are not enough songs.
std::optional<std::vector<int>> song_numbers(std::optional<int> first,
                                             const std::vector<int>& available, std::size_t count);

// The bytes of a stream as it is written: bytes taken from elsewhere, then
// zeros.
struct StreamRun {
  std::span<const std::uint8_t> bytes;
  std::size_t zeros = 0;

  std::size_t size() const { return bytes.size() + zeros; }
};

// What a written file holds in place of the base's; every part not given is
// the base's, byte for byte.
struct SongFileParts {
  std::array<std::optional<std::span<const std::uint8_t, SONG_RECORD_SIZE>>, SONG_COUNT> records{};
  std::array<std::optional<std::array<std::uint8_t, PATTERN_ENTRY_SIZE>>, PATTERN_COUNT>
      pattern_entries{};
  std::array<std::optional<StreamRun>, STREAM_SLOT_COUNT> streams{};
};

// One song and the number (0..9) it is written as.
struct NumberedSong {
  int number = 0;
  const SongToWrite* song = nullptr;
};

// Why no file was made.
enum class SongWriteFault {
  none,
  base_refused,         // see base
  too_many_paragraphs,  // an entry would pass 65535
  bad_song_number,      // a number outside 0..9, or one song number twice
};

// The file written, or why there is none.
struct WrittenSongFile {
  SongWriteFault fault = SongWriteFault::none;
  BaseCheck base;  // base_refused: the verdict on the base
  // Once the base is taken, the bytes of streams the file holds, or would
  // hold (16 * (entry 270 - entry 0) as it would be), and entry 0, from which
  // the table counts: the file holds at most 16 * (65535 - entry 0).
  std::int64_t stream_bytes = 0;
  std::uint16_t first_entry = 0;
  std::vector<std::uint8_t> bytes;  // the whole file, when fault is none
};

// A copy of base with the parts given in place.
WrittenSongFile write_song_file(std::span<const std::uint8_t> base, const SongFileParts& parts);

// The blank image with the songs in place.
WrittenSongFile write_song_file(std::span<const NumberedSong> songs);

// A copy of base with the songs in place: each song's record and its 17
// slots, a slot without events not in use.
WrittenSongFile write_song_file(std::span<const std::uint8_t> base,
                                std::span<const NumberedSong> songs);

}  // namespace sngdump
