// What the programs that write songs and patterns of song files, each into a
// file of its own, share (sng2midi, sng2svg): the options that choose what
// is written and where it goes (-s and -p with numbers, lists and all, -o,
// -d, -f, --list), their usage checks, every target named and checked before
// anything is written, the files written in order, and the table of --list.
//
// Without -s or -p, every song that is not empty is written. A song or
// pattern asked for by number that is empty fails the run before anything is
// written. Files are named STEM-songK.EXT and STEM-patternP.EXT in the
// directory of -d (the current one without it), STEM being the input's base
// name without its extension; -o names the one file of a run instead.
#pragma once

#include <getopt.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/program.h"
#include <sngdump/io/output_sink.h>
#include <sngdump/songfile/song_image.h>
#include <sngdump/songtime/song_time.h>

namespace sngdump::cli {

// The options of a run that they share.
struct ExportRequest {
  std::vector<std::string> inputs;  // FILE...
  std::vector<int> songs;           // -s, in the order first given, repeats merged
  bool all_songs = false;           // -s all
  std::vector<int> patterns;        // -p, likewise
  bool all_patterns = false;        // -p all
  std::string output;               // -o, empty when not given
  std::string directory;            // -d, empty when not given
  bool force = false;               // -f
  bool list = false;                // -l
};

// The entries of those options in a program's option table.
inline constexpr option SONG_OPTION = {"song", required_argument, nullptr, 's'};
inline constexpr option PATTERN_OPTION = {"pattern", required_argument, nullptr, 'p'};
inline constexpr option OUTPUT_OPTION = {"output", required_argument, nullptr, 'o'};
inline constexpr option DIRECTORY_OPTION = {"directory", required_argument, nullptr, 'd'};
inline constexpr option FORCE_OPTION = {"force", no_argument, nullptr, 'f'};
inline constexpr option LIST_OPTION = {"list", no_argument, nullptr, 'l'};

// Their letters as getopt takes them.
inline constexpr const char* EXPORT_SHORT_OPTIONS = "s:p:o:d:fl";

// Takes one of those options (s, p, o, d, f, l) into request; any other
// option is left alone. Returns the status to end with after a usage error.
std::optional<int> take_export_option(Program& program, ExportRequest& request, int option,
                                      const char* value);

// The usage errors that the options show before any file is read: no file,
// standard input twice, -o with -d, with several files or with several
// songs and patterns, and, for the names the program makes, standard input
// (which has no name) or two files of the same stem. Returns the status to
// end with.
std::optional<int> check_export_request(Program& program, const ExportRequest& request);

// One song or pattern to write.
struct ExportItem {
  const SongImage& image;
  PatternBank& bank;
  const std::string& file;  // the input's name as given
  bool pattern = false;
  int number = 0;
};

// How a program writes its files.
struct ExportFormat {
  const char* extension;  // of the names it makes: ".mid"
  bool binary;            // never written to a terminal
  // Whether --list says which songs and patterns the end of the file cuts
  // short, on standard error as the counts of what a file left out.
  bool list_says_cut_short;
  // Writes one song or pattern to out; returns what to say of it on
  // standard error once it is written ("song 3: 2 values clamped"), or
  // nothing.
  std::function<std::string(const ExportItem& item, OutputSink& out)> write;
};

// Reads every input and checks it, then with --list prints the table of the
// used songs (number, name, used tracks, bars, first tempo, length in m:ss)
// and of the used patterns (number, bars), with several files each under a
// line "FILE:" and apart by an empty line; else writes what request asks
// for: every target is named and checked before anything is written, then
// each file is written whole. Returns the exit status.
int run_exports(Program& program, const ExportRequest& request, const ExportFormat& format);

}  // namespace sngdump::cli
