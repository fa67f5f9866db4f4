// sng2midi [OPTION]... FILE...: writes songs and patterns of song files as
// Standard MIDI Files, each into a file of its own, or prints a table of what
// there is to export (--list).
//
// Exit status: 0 when everything asked for was written; 1 when a file cannot
// be read, is not a song file, has its directory cut short, a song or pattern
// asked for is empty, a target is refused, or a write fails; 2 for a usage
// error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/program.h"
#include <sngdump/export/midi_export.h>

namespace sngdump::cli {

// The options of one run.
struct Sng2MidiRequest {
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
std::optional<int> check_sng2midi_request(Program& program, const Sng2MidiRequest& request);

// Reads every input and checks it, then with --list prints the table of the
// used songs (number, name, used tracks, bars, first tempo, length in m:ss)
// and of the used patterns (number, bars), with several files each under a
// line "FILE:" and apart by an empty line; else exports what request asks
// for: every target is named and checked before anything is written, then
// each file is written whole and what its export left out is counted on
// standard error. Returns the exit status.
int run_sng2midi(Program& program, const Sng2MidiRequest& request);

}  // namespace sngdump::cli
