// Songs copied between song files byte for byte, with the patterns they call.
//
// A song k of a source written as song j takes the source's record k (its
// name field given anew when asked) and its 17 slots 17k + t as slots
// 17j + t, each slot's whole extent: a slot not in use stays so, a slot in
// use whose extent is empty (a table entry going down, a position before the
// data start) becomes one paragraph of zeros, and the bytes of an extent past
// the end of the source are zeros, the stream counted as cut short. A song
// that is empty (entry 17k equals entry 17k + 17) brings its record alone.
//
// Its patterns are the numbers 0..99 that the bar events of its slots 0..15
// call, as the exports read them; a call of 100..255 calls nothing. A pattern
// is its 2-byte entry and its slot 170 + p, taken as a song's slots are. It
// goes to number p when pattern p of the file written is the same (entry and
// stream bytes alike; two slots not in use are alike) or is free; else to the
// lowest number whose pattern is the same; else to the lowest free one. A
// number is free when its slot is not in use, no pattern went there in this
// copy, and no song of the file written calls it: the songs of the base that
// stay and the songs copied so far, the calls of the song being copied that
// have their numbers included. A pattern put at a free number is copied; the
// calls of p in the song's slots 0..15 become calls of its number (byte 2 of
// the bar event, nothing else).
//
// Before any song is copied, the songs cleared become blank (the blank
// record, no slot in use) and, when asked, every pattern in use that no song
// of the base that stays calls becomes empty (not in use, the blank entry).
// A song of the base stays when it is neither cleared nor written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/song_directory.h>
#include <sngdump/songfile/song_image.h>
#include <sngdump/songfile/song_writer.h>

namespace sngdump {

// One song to copy: song (0..9) of source, and its new name field, if any.
struct SongToCopy {
  const SongImage* source = nullptr;
  int song = 0;
  std::optional<std::array<std::uint8_t, SONG_NAME_SIZE>> name;
};

// What a copy does besides the songs, and where they go.
struct CopyOptions {
  std::array<bool, SONG_COUNT> cleared{};  // the songs of the base to clear
  bool prune = false;                      // empty the patterns that no song that stays calls
  // The song the first copy goes to, the next one after it, and so on; else
  // the songs empty in the base once cleared, lowest first.
  std::optional<int> first_song;
};

// Why no file was made.
enum class CopyFault {
  none,
  base_refused,         // see base
  not_enough_songs,     // see free_songs
  no_free_pattern,      // see song and pattern
  too_many_paragraphs,  // see written
};

// What became of one song copied.
struct CopiedSong {
  int number = 0;  // the song it was written as
  // The record of the song of the base it replaced, when that was not empty
  // once the songs were cleared.
  std::optional<SongRecord> replaced;
  int patterns_copied = 0;            // put at a free number, in use in the source
  int patterns_shared = 0;            // found the same in the file, in use
  std::int64_t calls_renumbered = 0;  // calls whose pattern number changed
  int streams_cut_short = 0;          // its slots and patterns copied past the source's end
};

// A copy made, or why there is none.
struct SongCopy {
  CopyFault fault = CopyFault::none;
  BaseCheck base;              // base_refused: the verdict on the base
  std::size_t free_songs = 0;  // not_enough_songs: the songs empty in the base once cleared
  std::size_t song = 0;        // no_free_pattern: the song (index into the songs asked for)
  int pattern = 0;             // no_free_pattern: its pattern that found no number
  // too_many_paragraphs: the sizes (its bytes are empty); else the file.
  WrittenSongFile written;
  int patterns_pruned = 0;
  std::vector<CopiedSong> songs;  // in the order asked for
};

// The numbers the songs go to: from first_song on, else the songs empty in
// base once cleared, lowest first; none when there are not enough. base is
// a file check_base takes.
std::optional<std::vector<int>> copy_song_numbers(std::span<const std::uint8_t> base,
                                                  const CopyOptions& options, std::size_t count);

// The songs empty in base once cleared, lowest first.
std::vector<int> free_songs(std::span<const std::uint8_t> base, const CopyOptions& options);

// Copies songs, in order, into a copy of base (a whole song file, the blank
// one of blank_song_file() for a new file) as options say.
SongCopy copy_songs(std::span<const std::uint8_t> base, const CopyOptions& options,
                    std::span<const SongToCopy> songs);

}  // namespace sngdump
