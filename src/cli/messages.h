// The words of the messages that more than one program, or more than one
// place of a program, says: why a file is not a song file, what an export of
// songs and patterns left out, the usage errors of the programs that take
// files, and what the programs that write song files (midi2sng, sngcp) say
// alike. Every number in them comes from the constant it shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/program.h"
#include <sngdump/export/midi_export.h>
#include <sngdump/songfile/song_directory.h>
#include <sngdump/songfile/song_writer.h>

namespace sngdump::cli {

// What a file whose directory does not arrive whole is said to be.
inline constexpr std::string_view DIRECTORY_CUT_SHORT = "the directory is cut short";

// Says that file is not a song file: "PROGRAM: FILE is not a KORG song file"
// ("FILE is not a KORG song file" in the file-first form).
void say_not_a_song_file(Program& program, std::string_view file);

// Says why the front part of file is not a song file's, as
// say_not_a_song_file does or as "PROGRAM: FILE: the directory is cut
// short", or why it could not be read ("PROGRAM: FILE: Input/output error",
// the text of the errno value error); nothing for none.
void say_song_file_fault(Program& program, std::string_view file, SongFileFault fault, int error);

// The usage error of a program that was given no song file.
inline constexpr std::string_view NO_SONG_FILE = "no song file given";

// The usage error of standard input named more than once among the inputs.
inline constexpr std::string_view STANDARD_INPUT_TWICE = "- (standard input) given more than once";

// The usage error of an option whose path is empty: "--output needs a path".
std::string needs_a_path(std::string_view long_option);

// The usage error of a number given out of its range or not in digits: "a
// song is a number 0..9, not 10", with " or all" after the range where all
// is taken.
std::string not_a_number_of(std::string_view what, int first, int last, bool or_all,
                            std::string_view given);

// "N things", or "1 thing" for one.
std::string counted(std::int64_t n, std::string_view one, std::string_view many);

// A stream that a file ends inside, in a count.
inline constexpr std::string_view STREAM_CUT_SHORT = "stream cut short by the end of the file";
inline constexpr std::string_view STREAMS_CUT_SHORT = "streams cut short by the end of the file";

// The usage error of a program that writes a song file and was not told
// where.
inline constexpr std::string_view NO_SONG_FILE_TO_WRITE = "no song file to write: give -o FILE";

// Says why the base name, of size bytes, is not taken.
void say_base_refused(Program& program, const std::string& name, const BaseCheck& check,
                      std::size_t size);

// Says that the file would need more bytes of streams than its table counts:
// "the song file would need N bytes of streams, more than the M it can
// hold", N the stream bytes written would have, M 16 * (65535 - entry 0).
void say_too_large(Program& program, const WrittenSongFile& written);

// Says that count songs do not fit: from first_song to song 9, or into the
// free songs of the base (a new file when there is none).
void say_not_enough_songs(Program& program, std::size_t count, std::optional<int> first_song,
                          std::size_t free, const std::optional<std::string>& base);

// What a song written says, in order, joined by ", ": that it replaces the
// song of the base named replaced (its name up to a NUL, without its padding
// blanks, each byte outside printable ASCII as '?'; no song when null), that
// its name was cut to 10 characters, and more, what the program counted.
// Empty when there is nothing to say.
std::string song_written_text(const std::span<const std::uint8_t>* replaced, bool name_cut,
                              std::string_view more);

// What an export left out or changed, as its line says it after "song K: "
// or "pattern N: ": the counts that are not 0, joined by ", ", streams cut
// short by the end of the file first ("1 stream cut short by the end of the
// file, 2 controllers above 119 left out"); empty when all are 0.
std::string midi_counts_text(const MidiCounts& counts);

}  // namespace sngdump::cli
