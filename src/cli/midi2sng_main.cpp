// midi2sng [OPTION]... -o FILE MIDIFILE...: writes Standard MIDI Files as the
// songs of a song file, a new one or a copy of a base file.
//
// Exit status: 0 when the song file was written; 1 when a MIDI file or the
// base cannot be read or is refused, a song does not fit (more than 512 bars
// without --cut or --split, more than 65535 paragraphs, not enough songs),
// the target is refused, or the write fails; 2 for a usage error. Nothing is
// written unless every input was read and fits.
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/program.h"
#include "cli/song_program.h"
#include <sngdump/songfile/layout.h>

namespace {

using sngdump::cli::Program;

constexpr const char* HELP =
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
    "  -f, --force         replace FILE when it exists (also when it is the base)\n"
    "      --help          display this help and exit\n"
    "      --version       output version information and exit\n"
    "\n"
    "FILE is written whole beside its name and renamed into place, or not at all.\n"
    "What a song leaves out is counted on standard error.\n"
    "\n"
    "Exit status: 0 when FILE was written, 1 when an input cannot be read or is\n"
    "refused, a song does not fit, or FILE cannot be written, 2 for a usage\n"
    "error.\n";

enum LongOnly : int { OPTION_CUT = sngdump::cli::FIRST_LONG_ONLY, OPTION_SPLIT };

constexpr option OPTIONS[] = {
    {"output", required_argument, nullptr, 'o'}, {"base", required_argument, nullptr, 'b'},
    {"song", required_argument, nullptr, 's'},   {"name", required_argument, nullptr, 'n'},
    {"cut", no_argument, nullptr, OPTION_CUT},   {"split", no_argument, nullptr, OPTION_SPLIT},
    {"force", no_argument, nullptr, 'f'},
};

std::optional<int> take_option(Program& program, sngdump::cli::SongRequest& request, int option,
                               const char* value) {
  int number = 0;
  switch (option) {
    case 'o':
      if (*value == '\0') return program.usage_error("--output needs a path");
      request.output = value;
      break;
    case 'b':
      if (*value == '\0') return program.usage_error("--base needs a path");
      request.base = value;
      break;
    case 's':
      if (!sngdump::cli::read_number(value, 0, sngdump::SONG_COUNT - 1, number)) {
        return program.usage_error(std::string("a song is a number 0..9, not ") + value);
      }
      request.first_song = number;
      break;
    case 'n':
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

int midi2sng(Program& program, int argc, char** argv) {
  sngdump::cli::SongRequest request;
  const auto take = [&](int option, const char* value) {
    return take_option(program, request, option, value);
  };
  if (const auto status = sngdump::cli::read_options(program, argc, argv, "o:b:s:n:f", OPTIONS,
                                                     HELP, take, request.midi_files)) {
    return *status;
  }
  if (const auto status = sngdump::cli::check_song_request(program, request)) return *status;
  return sngdump::cli::write_songs(program, request);
}

}  // namespace

int main(int argc, char** argv) {
  return sngdump::cli::run_main("midi2sng",
                                [&](Program& program) { return midi2sng(program, argc, argv); });
}
