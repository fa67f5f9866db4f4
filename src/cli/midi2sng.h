// midi2sng [OPTION]... -o FILE MIDIFILE...: writes Standard MIDI Files as the
// songs of a song file, a new one or a copy of a base file: the MIDI files
// read and made into songs, the songs numbered and put into a blank song file
// or a copy of the base, and the file written whole, with what each song left
// out counted on standard error.
//
// Exit status: 0 when the song file was written; 1 when a MIDI file or the
// base cannot be read or is refused, a song does not fit (more than 512 bars
// without --cut or --split, more than 65535 paragraphs, not enough songs),
// the target is refused, or the write fails; 2 for a usage error. Nothing is
// written unless every input was read and fits.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/program.h"

namespace sngdump::cli {

// The options of one run.
struct Midi2SngRequest {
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
std::optional<int> check_midi2sng_request(Program& program, const Midi2SngRequest& request);

// Does what request asks for. Nothing is written unless every input was read
// and fits; every refusal is said. Returns the exit status.
int run_midi2sng(Program& program, const Midi2SngRequest& request);

}  // namespace sngdump::cli
