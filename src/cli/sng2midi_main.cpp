// The command line of sng2midi: its help, its options and what each does to
// the request; the run is in sng2midi.cpp.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/messages.h"
#include "cli/options.h"
#include "cli/program.h"
#include "cli/sng2midi.h"
#include <sngdump/midi/smf.h>
#include <sngdump/songfile/layout.h>

namespace {

using sngdump::cli::needs_a_path;
using sngdump::cli::not_a_number_of;
using sngdump::cli::Program;
using sngdump::cli::Sng2MidiRequest;

constexpr int LAST_SONG = sngdump::SONG_COUNT - 1;
constexpr int LAST_PATTERN = sngdump::PATTERN_COUNT - 1;
// Channels as people count them, 1..16.
constexpr int LAST_CHANNEL = sngdump::MIDI_CHANNELS;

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

constexpr option OPTIONS[] = {
    {"song", required_argument, nullptr, 's'},
    {"pattern", required_argument, nullptr, 'p'},
    {"channel", required_argument, nullptr, 'c'},
    {"output", required_argument, nullptr, 'o'},
    {"directory", required_argument, nullptr, 'd'},
    {"force", no_argument, nullptr, 'f'},
    {"list", no_argument, nullptr, 'l'},
};

// Takes a -s or -p value: "all", or numbers 0..last joined by commas, added
// to numbers unless they are there already, so that the order of first
// mention is kept over every -s (or -p) given.
bool take_numbers(const char* value, int last, std::vector<int>& numbers, bool& all) {
  if (std::strcmp(value, "all") == 0) {
    all = true;
    return true;
  }
  const std::optional<std::vector<int>> read = sngdump::cli::read_number_list(value, 0, last);
  if (!read) return false;
  for (const int number : *read) sngdump::cli::add_once(numbers, number);
  return true;
}

// Takes one option into request.
std::optional<int> take_option(Program& program, Sng2MidiRequest& request, int option,
                               const char* value) {
  switch (option) {
    case 's':
      if (!take_numbers(value, LAST_SONG, request.songs, request.all_songs)) {
        return program.usage_error(not_a_number_of("song", 0, LAST_SONG, true, value));
      }
      break;
    case 'p':
      if (!take_numbers(value, LAST_PATTERN, request.patterns, request.all_patterns)) {
        return program.usage_error(not_a_number_of("pattern", 0, LAST_PATTERN, true, value));
      }
      break;
    case 'c':
      if (const std::optional<int> channel = sngdump::cli::read_number(value, 1, LAST_CHANNEL)) {
        request.channel = *channel;
      } else {
        return program.usage_error(not_a_number_of("channel", 1, LAST_CHANNEL, false, value));
      }
      break;
    case 'o':
      if (*value == '\0') return program.usage_error(needs_a_path("output"));
      request.output = value;
      break;
    case 'd':
      if (*value == '\0') return program.usage_error(needs_a_path("directory"));
      request.directory = value;
      break;
    case 'f':
      request.force = true;
      break;
    case 'l':
      request.list = true;
      break;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  return sngdump::cli::run_command<Sng2MidiRequest>(
      {"sng2midi", HELP, "s:p:c:o:d:fl", OPTIONS, take_option, &Sng2MidiRequest::inputs,
       sngdump::cli::check_sng2midi_request, sngdump::cli::run_sng2midi},
      argc, argv);
}
