// What sng2midi does once its options are read: the table of --list, and the
// export of the songs and patterns asked for, each into a file of its own.
#pragma once

#include <string>
#include <vector>

#include "cli/export_program.h"
#include <sngdump/export/midi_export.h>
#include <sngdump/io/output_sink.h>
#include <sngdump/songfile/song_image.h>

namespace sngdump {

inline constexpr const char* SNG2MIDI = "sng2midi";

// The options of one run.
struct MidiRequest {
  std::string input;                      // FILE
  std::vector<int> songs;                 // -s, in the order given
  std::vector<int> patterns;              // -p, in the order given
  int channel = DEFAULT_PATTERN_CHANNEL;  // -c, 1..16
  std::string output;                     // -o, empty when not given
  std::string directory = ".";            // -d
  bool force = false;                     // -f
  bool list = false;                      // -l
};

// Prints the table of the used songs (number, name, used tracks, bars, first
// tempo, length in m:ss) and of the used patterns (number, bars) to out; a
// song or pattern whose streams the end of the file cuts short is said on
// err, as the export says it.
void print_midi_table(const SongImage& image, const std::string& input, OutputSink& out,
                      OutputSink& err);

// Exports what request asks for from image: every target is checked before
// anything is written, then each file is written through a temporary file.
// Messages go to err; returns the exit status.
int export_midi(const SongImage& image, const FileIdentity& input, const MidiRequest& request,
                OutputSink& err);

}  // namespace sngdump
