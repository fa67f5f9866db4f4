// The command line of sng2json: its help, its options and what each does to
// the request; the run is in sng2json.cpp.
#include <optional>

#include "cli/messages.h"
#include "cli/options.h"
#include "cli/program.h"
#include "cli/sng2json.h"

namespace {

using sngdump::cli::Program;
using sngdump::cli::Sng2JsonRequest;

// The lines of --help and --version are added between the two parts, with their descriptions in
// the column found on the last option line here, that of --force: 21 characters in. Moving that
// text moves theirs too.
constexpr sngdump::cli::HelpText HELP = {
    .options =
        "Usage: sng2json [OPTION]... FILE...\n"
        "Write each song file FILE as one JSON document: its header, stream offset\n"
        "table, songs with the setups of their used tracks, and every used stream\n"
        "with its events, each with its bar and time in ticks. The documents of\n"
        "several files follow one another. With FILE -, standard input is read.\n"
        "\n"
        "  -c, --compact      each document on one line (JSON Lines), with no\n"
        "                       indentation and no optional blanks\n"
        "  -o, --output=PATH  write the documents to PATH (whole, or not at all)\n"
        "                       instead of standard output; '-' is standard output\n"
        "  -f, --force        replace PATH when it exists, or write into an\n"
        "                       existing device or pipe\n",
    .notes =
        "Exit status: 0 when the documents were written, 1 when a FILE cannot be\n"
        "read, is not a song file or has its directory cut short, or the documents\n"
        "cannot be written, 2 for a usage error.\n",
};

// Each long option returns its short letter, so both spellings reach the same case in take_option.
// The terminating entry is left out because read_options appends it after its own two.
constexpr option OPTIONS[] = {
    {"compact", no_argument, nullptr, 'c'},
    {"output", required_argument, nullptr, 'o'},
    {"force", no_argument, nullptr, 'f'},
};

// Takes one option into request.
std::optional<int> take_option(Program& program, Sng2JsonRequest& request, int option,
                               const char* value) {
  // Needs no default: read_options deals with help, version and refused options itself, so only
  // the letters of the table arrive.
  switch (option) {
    case 'c':
      request.style = sngdump::JsonStyle::compact;
      break;
    case 'o':
      // An empty value, as in "--output=", is still a value to getopt_long, so it is caught here.
      if (*value == '\0') return program.usage_error(sngdump::cli::needs_a_path("output"));
      // A repeated option replaces the earlier path: "-o a -o b" writes b.
      request.output = value;
      break;
    case 'f':
      request.force = true;
      break;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  // The letters must agree with OPTIONS: the colon in "o:" matches required_argument.
  return sngdump::cli::run_command<Sng2JsonRequest>(
      {"sng2json", HELP, "co:f", OPTIONS, take_option, &Sng2JsonRequest::inputs,
       sngdump::cli::check_sng2json_request, sngdump::cli::run_sng2json},
      argc, argv);
}
