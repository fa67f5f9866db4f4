// sngcp [OPTION]... SOURCE...: copies songs between song files as they are
// stored, with the patterns they call, into a new song file or a copy of a
// base file: the base and every source read, the songs numbered, the copy
// made, and the file written whole, with what each song brought said on
// standard error.
//
// Exit status: 0 when the song file was written; 1 when a source or the
// base cannot be read or is refused, there are not enough songs (or more
// names than songs), a pattern finds no free number, the file would be too
// large, the target is refused, or the write fails; 2 for a usage error.
// Nothing is written unless every source was read and everything fits.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/program.h"

namespace sngdump::cli {

// The options of one run.
struct SngcpRequest {
  std::vector<std::string> sources;  // SOURCE...
  std::string output;                // -o, empty when not given
  std::optional<std::string> base;   // -b
  std::optional<int> first_song;     // -s
  std::vector<std::string> names;    // -n, in order
  std::vector<int> cleared;          // --clear, every list
  bool prune = false;                // --prune
  bool force = false;                // -f
};

// A SOURCE: FILE:LIST, or FILE for its songs that are not empty.
struct SourceArgument {
  std::string file;                       // as given
  std::optional<std::vector<int>> songs;  // the LIST, in the order written
};

// Reads a song number as a LIST writes it: one digit.
std::optional<int> read_song_number(std::string_view text);

// Reads a LIST: songs 0..9 of one digit and ranges K-L (K <= L), joined by
// commas, no blanks; the songs in the order written, ranges rising.
std::optional<std::vector<int>> read_song_list(std::string_view text);

// getopt would take "-:LIST", the songs of standard input, for a cluster of
// options. So every argument that begins with "-:" reaches getopt behind a
// mark that no option begins with, as does every argument that begins with
// the mark itself, and comes back without it: as a SOURCE (read_source
// takes the mark off) or as the value of an option (unshielded).
std::vector<std::string> shielded_arguments(int argc, char** argv);

// An argument as it was before shielded_arguments.
const char* unshielded(const char* argument);

// Reads a SOURCE, shielded or not: when the text after its last colon is a
// LIST, the file is what goes before it; else the whole text is the file.
SourceArgument read_source(const std::string& text);

// The usage errors that the command line shows before any file is read: no
// -o, nothing to do (no SOURCE without both --base and --clear or --prune),
// a SOURCE that names no file, more names than the songs the sources name
// (a FILE counting as ten), standard input twice. Returns the status to end
// with.
std::optional<int> check_sngcp_request(Program& program, const SngcpRequest& request);

// Does what request asks for. Nothing is written unless every source was
// read and everything fits; every refusal is said. Returns the exit status.
int run_sngcp(Program& program, const SngcpRequest& request);

}  // namespace sngdump::cli
