// The command line of sng2midi: its help, its options and what each does to
// the request; the run is in sng2midi.cpp.
#include <optional>
#include <string>

#include "cli/messages.h"
#include "cli/options.h"
#include "cli/program.h"
#include "cli/sng2midi.h"
#include <sngdump/midi/smf.h>

namespace {

using sngdump::cli::Program;
using sngdump::cli::Sng2MidiRequest;

// Channels as people count them, 1..16.
constexpr int LAST_CHANNEL = sngdump::MIDI_CHANNELS;

// Nothing ties this text to the code, so a changed option has to be changed here by hand as well
// as in OPTIONS and in the short option string in main; the default channel told here stands for
// DEFAULT_PATTERN_CHANNEL.
constexpr sngdump::cli::HelpText HELP = {
    .options =
        "Usage: sng2midi [OPTION]... FILE...\n"
        "Write the songs and patterns of the song files FILE as Standard MIDI Files.\n"
        "With neither -s nor -p, every song that is not empty is written.\n"
        "With FILE -, standard input is read (-o names where its file goes).\n"
        "\n"
        "  -s, --song=K         export song K (0..9); a list such as 0,2,5, or all;\n"
        "                       may be given more than once\n"
        "  -p, --pattern=N      export pattern N (0..99) on its own; a list, or all\n"
        "                       for every used pattern; may be given more than once\n"
        "  -c, --channel=C      channel of an exported pattern, 1..16 (default 10)\n"
        "  -o, --output=PATH    where the one song or pattern asked for goes;\n"
        "                       - is standard output (never a terminal)\n"
        "  -d, --directory=DIR  where the files go (default: the current directory)\n"
        "  -f, --force          replace files that already exist, or write into an\n"
        "                       existing device or pipe given with -o\n"
        "  -l, --list           print a table of the songs and the used patterns,\n"
        "                       and write nothing\n",
    .notes =
        "Files are named STEM-songK.mid and STEM-patternN.mid, STEM being FILE's base\n"
        "name without its extension.\n"
        "\n"
        "Exit status: 0 when everything asked for was written, 1 on trouble reading\n"
        "or writing, 2 for a usage error.\n",
};

// The last field is the value that the option parser gives back, so --channel and -c both reach
// take_option as 'c'.
constexpr option OPTIONS[] = {
    sngdump::cli::SONG_OPTION,
    sngdump::cli::PATTERN_OPTION,
    {"channel", required_argument, nullptr, 'c'},
    sngdump::cli::OUTPUT_OPTION,
    sngdump::cli::DIRECTORY_OPTION,
    sngdump::cli::FORCE_OPTION,
    sngdump::cli::LIST_OPTION,
};

// Takes one option into request: the channel, or one that every program
// writing songs and patterns takes.
std::optional<int> take_option(Program& program, Sng2MidiRequest& request, int option,
                               const char* value) {
  if (option == 'c') {
    // The result is empty when the text is not a number from 1 to 16. The request then keeps the
    // channel it had, and the usage error's status is handed back to end the run.
    const std::optional<int> channel = sngdump::cli::read_number(value, 1, LAST_CHANNEL);
    if (!channel) {
      return program.usage_error(
          sngdump::cli::not_a_number_of("channel", 1, LAST_CHANNEL, false, value));
    }
    // The channel stays in the 1..16 form all the way to write_pattern_midi. When -c is given
    // twice, the later value replaces the earlier one.
    request.channel = *channel;
    return std::nullopt;
  }
  return sngdump::cli::take_export_option(program, request, option, value);
}

}  // namespace

int main(int argc, char** argv) {
  // The short option string must agree with OPTIONS: the colon in "c:" says that -c takes a value,
  // which take_option reads. The inputs member is inherited, so &Sng2MidiRequest::inputs is a
  // pointer to a member of the base, which converts to one of the derived request.
  return sngdump::cli::run_command<Sng2MidiRequest>(
      {"sng2midi", HELP, "s:p:c:o:d:fl", OPTIONS, take_option, &Sng2MidiRequest::inputs,
       sngdump::cli::check_sng2midi_request, sngdump::cli::run_sng2midi},
      argc, argv);
}
