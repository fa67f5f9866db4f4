// The words of the messages that more than one program, or more than one
// place of a program, says: why a file is not a song file, what an export of
// songs and patterns left out, and the usage errors of the programs that
// take files. Every number in them comes from the constant it shows.
#pragma once

#include <string>
#include <string_view>

#include "cli/program.h"
#include <sngdump/export/midi_export.h>
#include <sngdump/songfile/song_directory.h>

namespace sngdump::cli {

// What a file whose directory does not arrive whole is said to be.
inline constexpr std::string_view DIRECTORY_CUT_SHORT = "the directory is cut short";

// Says that file is not a song file: "PROGRAM: FILE is not a KORG song file"
// ("FILE is not a KORG song file" in the file-first form).
void say_not_a_song_file(Program& program, std::string_view file);

// Says why the front part of file is not a song file's, as
// say_not_a_song_file does or as "PROGRAM: FILE: the directory is cut
// short"; nothing for none.
void say_song_file_fault(Program& program, std::string_view file, SongFileFault fault);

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

// What an export left out or changed, as its line says it after "song K: "
// or "pattern N: ": the counts that are not 0, joined by ", ", streams cut
// short by the end of the file first ("1 stream cut short by the end of the
// file, 2 controllers above 119 left out"); empty when all are 0.
std::string midi_counts_text(const MidiCounts& counts);

}  // namespace sngdump::cli
