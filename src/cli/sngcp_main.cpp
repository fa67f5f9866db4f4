// The command line of sngcp: its help, its options and what each does to
// the request; the run is in sngcp.cpp.
#include <optional>
#include <string>
#include <vector>

#include "cli/messages.h"
#include "cli/options.h"
#include "cli/program.h"
#include "cli/sngcp.h"
#include <sngdump/songfile/layout.h>

namespace {

using sngdump::cli::Program;
using sngdump::cli::SngcpRequest;

// The limits told here, such as songs 0..9, are written out by hand, while the usage errors in
// take_option take theirs from SONG_COUNT.
constexpr sngdump::cli::HelpText HELP = {
    .options =
        "Usage: sngcp [OPTION]... SOURCE...\n"
        "Copy songs between song files as they are stored, with the patterns they\n"
        "call, into the song file FILE: a new one, or a copy of the base whose other\n"
        "songs and patterns are kept as they are. A SOURCE is FILE:LIST, LIST being\n"
        "songs 0..9 and ranges K-L joined by commas (a.sng:0-2,7), taken in that\n"
        "order, or FILE for its songs that are not empty. With FILE -, standard\n"
        "input is read.\n"
        "\n"
        "  -o, --output=FILE   the song file to write (required); - is standard\n"
        "                        output (never a terminal)\n"
        "  -b, --base=FILE     start from this song file instead of a blank one\n"
        "  -s, --song=K        the first song to write (0..9); the next source song\n"
        "                        goes to K + 1, and so on; without it, the empty songs\n"
        "                        of the base, lowest first\n"
        "  -n, --name=NAME     the name of a song written (up to 10 characters), one\n"
        "                        per source song in order\n"
        "      --clear=LIST    empty these songs of the base\n"
        "      --prune         empty every pattern that no song of the file written\n"
        "                        calls\n"
        "  -f, --force         replace FILE when it exists (also when it is the base)\n",
    .notes =
        "A pattern that a song calls keeps its number when it can, is shared when\n"
        "FILE holds the same pattern, else takes the lowest free number, and its\n"
        "calls follow it. FILE is written whole beside its name and renamed into\n"
        "place, or not at all. What each song brought is said on standard error.\n"
        "\n"
        "Exit status: 0 when FILE was written, 1 when an input cannot be read or is\n"
        "refused, the songs do not fit, or FILE cannot be written, 2 for a usage\n"
        "error.\n",
};

// The values of the long-only options.
constexpr int OPTION_CLEAR = sngdump::cli::FIRST_LONG_ONLY;
// Long-only options share one switch with the letters in take_option, so each value must differ
// from the other and from every letter used.
constexpr int OPTION_PRUNE = OPTION_CLEAR + 1;

// The entries without a letter, --clear and --prune, are absent from the short option string in
// main; the others must appear there too, with a colon where a value is required.
constexpr option OPTIONS[] = {
    {"output", required_argument, nullptr, 'o'},
    {"base", required_argument, nullptr, 'b'},
    {"song", required_argument, nullptr, 's'},
    {"name", required_argument, nullptr, 'n'},
    {"clear", required_argument, nullptr, OPTION_CLEAR},
    {"prune", no_argument, nullptr, OPTION_PRUNE},
    {"force", no_argument, nullptr, 'f'},
};

std::optional<int> take_option(Program& program, SngcpRequest& request, int option,
                               const char* shielded_value) {
  // Options without a value, --prune and -f, may come with a null pointer, which unshielded would
  // read through. A value such as the "-:x" of "-n -:x" arrives behind the mark and loses it here;
  // SOURCE arguments keep theirs until read_source.
  const char* value =
      shielded_value == nullptr ? nullptr : sngdump::cli::unshielded(shielded_value);
  switch (option) {
    case 'o':
      // An empty output stands for "no -o given" in check_sngcp_request, so an empty path is
      // refused here with a message of its own.
      if (*value == '\0') return program.usage_error(sngdump::cli::needs_a_path("output"));
      request.output = value;
      break;
    case 'b':
      if (*value == '\0') return program.usage_error(sngdump::cli::needs_a_path("base"));
      request.base = value;
      break;
    case 's':
      // A text that is not one digit leaves first_song empty, the same as no -s, so the error has
      // to be returned at once for the two not to be confused.
      request.first_song = sngdump::cli::read_song_number(value);
      if (!request.first_song) {
        return program.usage_error(
            sngdump::cli::not_a_number_of("song", 0, sngdump::SONG_COUNT - 1, false, value));
      }
      break;
    case 'n':
      // Names pile up in the order given, because the first goes to the first source song, the
      // second to the second, and so on. An empty name is kept and holds its place.
      request.names.emplace_back(value);
      break;
    case OPTION_CLEAR: {
      const std::optional<std::vector<int>> songs = sngdump::cli::read_song_list(value);
      if (!songs) {
        return program.usage_error("a LIST is songs 0.." + std::to_string(sngdump::SONG_COUNT - 1) +
                                   " and ranges K-L joined by commas, not " + value);
      }
      // Several lists add up: --clear=0-2 --clear=7 clears songs 0, 1, 2 and 7.
      request.cleared.insert(request.cleared.end(), songs->begin(), songs->end());
      break;
    }
    case OPTION_PRUNE:
      request.prune = true;
      break;
    case 'f':
      request.force = true;
      break;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments = sngdump::cli::shielded_arguments(argc, argv);
  std::vector<char*> shielded;
  // The pointers lead into the strings of arguments, so that vector must stay alive and unchanged
  // until run_command returns; resizing it could move the text of short strings.
  for (std::string& argument : arguments) shielded.push_back(argument.data());
  // An argv ends with a null pointer that argc does not count, and the copy keeps to that form.
  shielded.push_back(nullptr);
  return sngdump::cli::run_command<SngcpRequest>(
      {"sngcp", HELP, "o:b:s:n:f", OPTIONS, take_option, &SngcpRequest::sources,
       sngdump::cli::check_sngcp_request, sngdump::cli::run_sngcp},
      argc, shielded.data());
}
