// sng2svg [OPTION]... FILE...: draws songs and patterns of song files as SVG
// pictures, each into a file of its own, or prints the table of what there
// is to draw (--list), as sng2midi prints it.
//
// It takes the options of sng2midi that choose what is drawn and where it
// goes, with the same defaults, statuses and refusals, and writes
// STEM-songK.svg and STEM-patternP.svg. A picture is text, so -o - writes to
// a terminal too. It says nothing of what the notes leave out: the picture
// draws what the MIDI file plays.
//
// Exit status: 0 when everything asked for was written; 1 when a file cannot
// be read, is not a song file, has its directory cut short, a song or pattern
// asked for is empty, a target is refused, or a write fails; 2 for a usage
// error.
#pragma once

#include <optional>

#include "cli/program.h"
#include "cli/song_exports.h"

namespace sngdump::cli {

// The options of one run: those of every program that writes songs and
// patterns (song_exports.h).
struct Sng2SvgRequest : ExportRequest {};

// The usage errors that the options show before any file is read, as
// check_export_request finds them. Returns the status to end with.
std::optional<int> check_sng2svg_request(Program& program, const Sng2SvgRequest& request);

// Reads every input and checks it, then with --list prints the table of what
// there is to draw (run_exports); else draws what request asks for, each
// file written whole. Returns the exit status.
int run_sng2svg(Program& program, const Sng2SvgRequest& request);

}  // namespace sngdump::cli
