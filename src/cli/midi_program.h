// What sng2midi does once its options are read: the table of --list, and the
// export of the songs and patterns asked for, each into a file of its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/inputs.h"
#include "cli/program.h"
#include <sngdump/export/midi_export.h>
#include <sngdump/io/output_sink.h>
#include <sngdump/songfile/song_image.h>

namespace sngdump::cli {

// The options of one run.
struct MidiRequest {
  std::vector<std::string> inputs;        // FILE...
  std::vector<int> songs;                 // -s, in the order first given, repeats merged
  bool all_songs = false;                 // -s all
  std::vector<int> patterns;              // -p, likewise
  bool all_patterns = false;              // -p all
  int channel = DEFAULT_PATTERN_CHANNEL;  // -c, 1..16
  std::string output;                     // -o, empty when not given
  std::string directory;                  // -d, empty when not given
  bool force = false;                     // -f
  bool list = false;                      // -l
};

// The usage errors that the options show before any file is read: no file,
// standard input twice, -o with -d, with several files or with several
// exports, and, for the names the program makes, standard input (which has
// no name) or two files of the same stem. Returns the status to end with.
std::optional<int> check_midi_request(Program& program, const MidiRequest& request);

// Prints the table of the used songs (number, name, used tracks, bars, first
// tempo, length in m:ss) and of the used patterns (number, bars); with
// several files, each under a line "FILE:" and apart by an empty line.
// Returns the exit status.
int list_midi(Program& program, SongInputs& inputs);

// Exports what request asks for from every input: every target is named and
// checked before anything is written, then each file is written whole and
// what its export left out is counted on standard error. Returns the exit
// status.
int export_midi(Program& program, SongInputs& inputs, const MidiRequest& request);

}  // namespace sngdump::cli
