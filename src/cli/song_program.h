// What midi2sng does once its options are read: the MIDI files read and
// made into songs, the songs numbered and put into a blank song file or a
// copy of the base, and the file written whole, with what each song left out
// counted on standard error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/program.h"

namespace sngdump::cli {

// The options of one run.
struct SongRequest {
  std::vector<std::string> midi_files;  // MIDIFILE...
  std::string output;                   // -o, empty when not given
  std::optional<std::string> base;      // -b
  std::optional<int> first_song;        // -s
  std::vector<std::string> names;       // -n, in order
  bool cut = false;                     // --cut
  bool split = false;                   // --split
  bool force = false;                   // -f
};

// The usage errors that the options show before any file is read: no -o, no
// MIDI file, more names than MIDI files, --cut with --split, standard input
// twice. Returns the status to end with.
std::optional<int> check_song_request(Program& program, const SongRequest& request);

// Does what request asks for. Nothing is written unless every input was read
// and fits; every refusal is said. Returns the exit status.
int write_songs(Program& program, const SongRequest& request);

}  // namespace sngdump::cli
