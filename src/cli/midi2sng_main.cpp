// The command line of midi2sng: its help, its options and what each does to
// the request; the run is in midi2sng.cpp.
#include <optional>
#include <string>
#include <vector>

#include "cli/messages.h"
#include "cli/midi2sng.h"
#include "cli/options.h"
#include "cli/program.h"
#include <sngdump/songfile/layout.h>

namespace {

using sngdump::cli::Midi2SngRequest;
using sngdump::cli::Program;

// Songs count from 0, so the last is one below the count. The range check of -s and its error
// message both use this, which keeps them in step.
constexpr int LAST_SONG = sngdump::SONG_COUNT - 1;

// The numbers in this text (0..9, 512 bars, 10 characters) are typed in, so they have to be
// changed by hand along with the constants they describe.
constexpr sngdump::cli::HelpText HELP = {
    .options =
        "Usage: midi2sng [OPTION]... -o FILE MIDIFILE...\n"
        "Write each Standard MIDI File MIDIFILE as a song of the song file FILE: a\n"
        "new one, or a copy of the base whose other songs and patterns are kept as\n"
        "they are. With MIDIFILE -, standard input is read.\n"
        "\n"
        "  -o, --output=FILE   the song file to write (required); - is standard\n"
        "                        output (never a terminal)\n"
        "  -b, --base=FILE     start from this song file instead of a blank one\n"
        "  -s, --song=K        the first song to write (0..9); the next MIDI file goes\n"
        "                        to K + 1, and so on; without it, the empty songs of\n"
        "                        the base, lowest first\n"
        "  -n, --name=NAME     the name of a song (up to 10 characters), one per MIDI\n"
        "                        file in order\n"
        "      --cut           keep the first 512 bars of a longer song\n"
        "      --split         make a longer song several songs of 512 bars\n"
        "  -f, --force         replace FILE when it exists (also when it is the base)\n",
    .notes =
        "FILE is written whole beside its name and renamed into place, or not at all.\n"
        "What a song leaves out is counted on standard error.\n"
        "\n"
        "Exit status: 0 when FILE was written, 1 when an input cannot be read or is\n"
        "refused, a song does not fit, or FILE cannot be written, 2 for a usage\n"
        "error.\n",
};

// The values of the long-only options.
constexpr int OPTION_CUT = sngdump::cli::FIRST_LONG_ONLY;
// Each long-only option needs a value of its own, different from the other and from the short
// letters, since take_option tells all options apart in one switch.
constexpr int OPTION_SPLIT = OPTION_CUT + 1;

// With a null flag, getopt_long returns the last field of the row. Giving that the short letter
// brings --output and -o to the same case.
constexpr option OPTIONS[] = {
    {"output", required_argument, nullptr, 'o'}, {"base", required_argument, nullptr, 'b'},
    {"song", required_argument, nullptr, 's'},   {"name", required_argument, nullptr, 'n'},
    {"cut", no_argument, nullptr, OPTION_CUT},   {"split", no_argument, nullptr, OPTION_SPLIT},
    {"force", no_argument, nullptr, 'f'},
};

// Returns nothing to go on with the next option, or the status to end with. An option given twice
// keeps its last value, except -n, which adds a name each time.
std::optional<int> take_option(Program& program, Midi2SngRequest& request, int option,
                               const char* value) {
  switch (option) {
    case 'o':
      // An empty path is refused here because check_midi2sng_request takes an empty output to mean
      // that -o was not given.
      if (*value == '\0') return program.usage_error(sngdump::cli::needs_a_path("output"));
      request.output = value;
      break;
    case 'b':
      if (*value == '\0') return program.usage_error(sngdump::cli::needs_a_path("base"));
      request.base = value;
      break;
    case 's':
      request.first_song = sngdump::cli::read_number(value, 0, LAST_SONG);
      // An empty result stands for text that is not a number in range. Testing the optional and
      // not its value lets song 0 through.
      if (!request.first_song) {
        return program.usage_error(
            sngdump::cli::not_a_number_of("song", 0, LAST_SONG, false, value));
      }
      break;
    case 'n':
      // The order is kept because make_songs pairs names with MIDI files by position. An empty
      // name is taken as well and uses up its place.
      request.names.emplace_back(value);
      break;
    case OPTION_CUT:
      request.cut = true;
      break;
    case OPTION_SPLIT:
      request.split = true;
      break;
    case 'f':
      request.force = true;
      break;
  }
  return std::nullopt;
}

}  // namespace

// The letters in the option string, with a colon after those that take a value, must agree with
// OPTIONS and with the cases of take_option. The value returned becomes the exit status.
int main(int argc, char** argv) {
  return sngdump::cli::run_command<Midi2SngRequest>(
      {"midi2sng", HELP, "o:b:s:n:f", OPTIONS, take_option, &Midi2SngRequest::midi_files,
       sngdump::cli::check_midi2sng_request, sngdump::cli::run_midi2sng},
      argc, argv);
}
