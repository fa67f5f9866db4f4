// What the programs that write song files (midi2sng, sngcp) say alike: why a
// base is not taken, that the file would be too large, that there are not
// enough songs, and the name of a song that a song written replaces.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "cli/program.h"
#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/song_writer.h>

namespace sngdump::cli {

// Says why the base name, of size bytes, is not taken.
void say_base_refused(Program& program, const std::string& name, const BaseCheck& check,
                      std::size_t size);

// Says that the file would need more bytes of streams than its table counts:
// "the song file would need N bytes of streams, more than the M it can
// hold", N and M as written (the stream bytes, 16 * (65535 - entry 0)).
void say_too_large(Program& program, const WrittenSongFile& written);

// Says that count songs do not fit: from first_song to song 9, or into the
// free songs of the base (a new file when there is none).
void say_not_enough_songs(Program& program, std::size_t count, std::optional<int> first_song,
                          std::size_t free, const std::optional<std::string>& base);

// A song's name as a message shows it: the name field up to a NUL, without
// the blanks that pad it, each byte outside printable ASCII as '?'.
std::string shown_name(std::span<const std::uint8_t, SONG_NAME_SIZE> field);

}  // namespace sngdump::cli
