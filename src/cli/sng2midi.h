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

#include "cli/program.h"
#include "cli/song_exports.h"
#include <sngdump/export/midi_export.h>

namespace sngdump::cli {

// The options of one run: those of every program that writes songs and
// patterns (song_exports.h), and the channel of a pattern.
struct Sng2MidiRequest : ExportRequest {
  int channel = DEFAULT_PATTERN_CHANNEL;  // -c, 1..16
};

// The usage errors that the options show before any file is read, as
// check_export_request finds them. Returns the status to end with.
std::optional<int> check_sng2midi_request(Program& program, const Sng2MidiRequest& request);

// Reads every input and checks it, then with --list prints the table of what
// there is to export (run_exports); else exports what request asks for,
// each file written whole, and says on standard error what each export left
// out. Returns the exit status.
int run_sng2midi(Program& program, const Sng2MidiRequest& request);

}  // namespace sngdump::cli
