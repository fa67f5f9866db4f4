// The command line of sng2svg: its help, its options and what each does to
// the request; the run is in sng2svg.cpp.
#include <optional>

#include "cli/options.h"
#include "cli/program.h"
#include "cli/sng2svg.h"
#include "cli/song_exports.h"

namespace {

using sngdump::cli::Program;
using sngdump::cli::Sng2SvgRequest;

// This text is kept in step with OPTIONS and EXPORT_SHORT_OPTIONS by hand: an option added there
// stays undocumented until it is described here too.
constexpr sngdump::cli::HelpText HELP = {
    .options =
        "Usage: sng2svg [OPTION]... FILE...\n"
        "Draw the songs and patterns of the song files FILE as SVG pictures: the used\n"
        "tracks as lanes of a piano roll with the notes that sng2midi plays, the bars,\n"
        "meters, tempos and pattern calls.\n"
        "With neither -s nor -p, every song that is not empty is drawn.\n"
        "With FILE -, standard input is read (-o names where its picture goes).\n"
        "\n"
        "  -s, --song=K         draw song K (0..9); a list such as 0,2,5, or all;\n"
        "                       may be given more than once\n"
        "  -p, --pattern=N      draw pattern N (0..99) on its own; a list, or all\n"
        "                       for every used pattern; may be given more than once\n"
        "  -o, --output=PATH    where the one song or pattern asked for goes;\n"
        "                       - is standard output\n"
        "  -d, --directory=DIR  where the files go (default: the current directory)\n"
        "  -f, --force          replace files that already exist, or write into an\n"
        "                       existing device or pipe given with -o\n"
        "  -l, --list           print a table of the songs and the used patterns,\n"
        "                       and write nothing\n",
    .notes =
        "Files are named STEM-songK.svg and STEM-patternN.svg, STEM being FILE's base\n"
        "name without its extension. A browser shows them (file:///PATH/STEM-song0.svg).\n"
        "\n"
        "Exit status: 0 when everything asked for was written, 1 on trouble reading\n"
        "or writing, 2 for a usage error.\n",
};

// Every entry is one of the shared constants, so names and letters cannot drift from those of
// sng2midi. An option of this program alone would need an entry here, its letter in the short
// option string and a branch in take_option.
constexpr option OPTIONS[] = {
    sngdump::cli::SONG_OPTION,      sngdump::cli::PATTERN_OPTION, sngdump::cli::OUTPUT_OPTION,
    sngdump::cli::DIRECTORY_OPTION, sngdump::cli::FORCE_OPTION,   sngdump::cli::LIST_OPTION,
};

// There is no option of its own to pick out, so each one goes straight on. The function is still
// needed, since run_command is given a handler for Sng2SvgRequest, while take_export_option works
// on the part that all export requests share.
std::optional<int> take_option(Program& program, Sng2SvgRequest& request, int option,
                               const char* value) {
  return sngdump::cli::take_export_option(program, request, option, value);
}

}  // namespace

int main(int argc, char** argv) {
  // The exit status of the process is what run_command returns. EXPORT_SHORT_OPTIONS serves as it
  // stands because OPTIONS adds nothing to the shared set.
  return sngdump::cli::run_command<Sng2SvgRequest>(
      {"sng2svg", HELP, sngdump::cli::EXPORT_SHORT_OPTIONS, OPTIONS, take_option,
       &Sng2SvgRequest::inputs, sngdump::cli::check_sng2svg_request, sngdump::cli::run_sng2svg},
      argc, argv);
}
