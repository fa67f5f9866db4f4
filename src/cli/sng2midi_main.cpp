// sng2midi [OPTION]... FILE...: writes songs and patterns of song files as
// Standard MIDI Files.
//
// Exit status: 0 when everything asked for was written; 1 when a file cannot
// be read, is not a song file, has its directory cut short, a song or pattern
// asked for is empty, a target is refused, or a write fails; 2 for a usage
// error.
#include <cstring>
#include <optional>

#include "cli/inputs.h"
#include "cli/midi_program.h"
#include "cli/options.h"
#include "cli/program.h"

namespace {

using sngdump::cli::EXIT_FAILED;
using sngdump::cli::Program;

constexpr const char* HELP =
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
    "                       and write nothing\n"
    "      --help           display this help and exit\n"
    "      --version        output version information and exit\n"
    "\n"
    "Files are named STEM-songK.mid and STEM-patternN.mid, STEM being FILE's base\n"
    "name without its extension.\n"
    "\n"
    "Exit status: 0 when everything asked for was written, 1 on trouble reading\n"
    "or writing, 2 for a usage error.\n";

// Each entry returns its short letter, so --song=3 and -s 3 reach the same case of take_option.
// The string "s:p:c:o:d:fl" in sng2midi repeats the letters and must agree with this table on
// which take a value.
constexpr option OPTIONS[] = {
    {"song", required_argument, nullptr, 's'},
    {"pattern", required_argument, nullptr, 'p'},
    {"channel", required_argument, nullptr, 'c'},
    {"output", required_argument, nullptr, 'o'},
    {"directory", required_argument, nullptr, 'd'},
    {"force", no_argument, nullptr, 'f'},
    {"list", no_argument, nullptr, 'l'},
};

// Takes a -s or -p value: "all", or numbers 0..last joined by commas.
bool take_numbers(const char* value, int last, std::vector<int>& numbers, bool& all) {
  // Only the whole word counts: "1,all" goes on to read_number_list and is refused there. The flag
  // leaves numbers gathered by other options in place, so -s 2 -s all sets both.
  if (std::strcmp(value, "all") == 0) {
    all = true;
    return true;
  }
  // Adds to what earlier options gave: -s 0,2 -s 2,5 ends as 0, 2, 5. A refused list adds nothing.
  return sngdump::cli::read_number_list(value, 0, last, numbers);
}

// Takes one option into request.
std::optional<int> take_option(Program& program, sngdump::cli::MidiRequest& request, int option,
                               const char* value) {
  switch (option) {
    case 's':
      // The limit comes from SONG_COUNT while the message spells out 0..9, so a change of one
      // needs a change of the other.
      if (!take_numbers(value, sngdump::SONG_COUNT - 1, request.songs, request.all_songs)) {
        return program.usage_error(std::string("a song is a number 0..9 or all, not ") + value);
      }
      break;
    case 'p':
      // As with songs, the 0..99 of the message has to follow PATTERN_COUNT.
      if (!take_numbers(value, sngdump::PATTERN_COUNT - 1, request.patterns,
                        request.all_patterns)) {
        return program.usage_error(std::string("a pattern is a number 0..99 or all, not ") + value);
      }
      break;
    case 'c':
      // The channel is written only when the number is accepted, and a later -c replaces an
      // earlier one. Without -c the default set in MidiRequest stays.
      if (!sngdump::cli::read_number(value, 1, 16, request.channel)) {
        return program.usage_error(std::string("a channel is a number 1..16, not ") + value);
      }
      break;
    case 'o':
      // An empty output means "not given" in MidiRequest, so an empty path let through here would
      // pass for a run without -o.
      if (*value == '\0') return program.usage_error("--output needs a path");
      request.output = value;
      break;
    case 'd':
      // The same holds for directory, whose empty value also stands for an option not given.
      if (*value == '\0') return program.usage_error("--directory needs a path");
      request.directory = value;
      break;
    case 'f':
      request.force = true;
      break;
    case 'l':
      // Only noted here; the choice between listing and exporting waits until all options are read
      // and checked, so -l may stand anywhere among them.
      request.list = true;
      break;
  }
  return std::nullopt;
}

int sng2midi(Program& program, int argc, char** argv) {
  sngdump::cli::MidiRequest request;
  // Fills request while the arguments are scanned, so request is complete only once read_options
  // has returned nothing. The operands go straight into request.inputs.
  const auto take = [&](int option, const char* value) {
    return take_option(program, request, option, value);
  };
  if (const auto status = sngdump::cli::read_options(program, argc, argv, "s:p:c:o:d:fl", OPTIONS,
                                                     HELP, take, request.inputs)) {
    return *status;
  }
  // Runs before any input is opened, so a contradiction among the options ends with the usage
  // status even when a file is missing too.
  if (const auto status = sngdump::cli::check_midi_request(program, request)) return *status;
  sngdump::cli::SongInputs inputs;
  if (!inputs.open(program, request.inputs)) return EXIT_FAILED;
  // list_midi is not handed the request, so -s and -p do not narrow the table.
  return request.list ? sngdump::cli::list_midi(program, inputs)
                      : sngdump::cli::export_midi(program, inputs, request);
}

}  // namespace

// The lambda fits sng2midi to the one-argument body run_main expects, and what it returns becomes
// the exit status.
int main(int argc, char** argv) {
  return sngdump::cli::run_main("sng2midi",
                                [&](Program& program) { return sng2midi(program, argc, argv); });
}
