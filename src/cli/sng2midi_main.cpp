// sng2midi [OPTION]... FILE: writes songs and patterns of a song file as
// Standard MIDI Files.
//
// Exit status: 0 when everything asked for was written; 1 when the file
// cannot be read, is not a song file, has its directory cut short, a song or
// pattern asked for is empty, a target exists without --force, or a write
// fails; 2 for a usage error.
#include <getopt.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "cli/export_program.h"
#include "cli/midi_program.h"
#include <sngdump/io/output_sink.h>
#include <sngdump/songfile/song_image.h>

namespace {

using sngdump::EXIT_FAILED;
using sngdump::EXIT_USAGE;
using sngdump::EXIT_WRITTEN;
using sngdump::SNG2MIDI;

constexpr const char* USAGE_TEXT =
    "Usage: sng2midi [OPTION]... FILE\n"
    "Write the songs and patterns of the song file FILE as Standard MIDI Files.\n"
    "With neither -s nor -p, every song that is not empty is written.\n"
    "\n"
    "  -s, --song=K         export song K (0..9); may be given more than once\n"
    "  -p, --pattern=N      export pattern N (0..99) on its own; may be given more\n"
    "                       than once\n"
    "  -c, --channel=C      channel of an exported pattern, 1..16 (default 10)\n"
    "  -o, --output=PATH    where the one song or pattern asked for goes;\n"
    "                       - is standard output\n"
    "  -d, --directory=DIR  where the files go (default: the current directory)\n"
    "  -f, --force          replace files that already exist\n"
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

enum LongOnly { OPTION_HELP = 256, OPTION_VERSION };

const option LONG_OPTIONS[] = {
    {"song", required_argument, nullptr, 's'},
    {"pattern", required_argument, nullptr, 'p'},
    {"channel", required_argument, nullptr, 'c'},
    {"output", required_argument, nullptr, 'o'},
    {"directory", required_argument, nullptr, 'd'},
    {"force", no_argument, nullptr, 'f'},
    {"list", no_argument, nullptr, 'l'},
    {"help", no_argument, nullptr, OPTION_HELP},
    {"version", no_argument, nullptr, OPTION_VERSION},
    {nullptr, 0, nullptr, 0},
};

int usage_error(sngdump::OutputSink& err, const char* message, const std::string& argument = "") {
  return sngdump::usage_error(SNG2MIDI, err, message, argument);
}

// Reads a whole decimal number first..last from text.
bool parse_number(const char* text, int first, int last, int& value) {
  if (*text == '\0') return false;
  char* end = nullptr;
  const long number = std::strtol(text, &end, 10);
  if (*end != '\0' || number < first || number > last) return false;
  value = static_cast<int>(number);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away shows up as a failed write, which ends quietly.
  std::signal(SIGPIPE, SIG_IGN);
  sngdump::OutputSink err(STDERR_FILENO);
  sngdump::MidiRequest request;
  bool directory_given = false;
  opterr = 0;
  for (;;) {
    const int previous = optind;
    const int c = getopt_long(argc, argv, ":s:p:c:o:d:fl", LONG_OPTIONS, nullptr);
    if (c == -1) break;
    int number = 0;
    switch (c) {
      case 's':
        if (!parse_number(optarg, 0, sngdump::SONG_COUNT - 1, number)) {
          return usage_error(err, "a song is a number 0..9, not ", optarg);
        }
        request.songs.push_back(number);
        break;
      case 'p':
        if (!parse_number(optarg, 0, sngdump::PATTERN_COUNT - 1, number)) {
          return usage_error(err, "a pattern is a number 0..99, not ", optarg);
        }
        request.patterns.push_back(number);
        break;
      case 'c':
        if (!parse_number(optarg, 1, 16, request.channel)) {
          return usage_error(err, "a channel is a number 1..16, not ", optarg);
        }
        break;
      case 'o':
        if (*optarg == '\0') return usage_error(err, "--output needs a path");
        request.output = optarg;
        break;
      case 'd':
        if (*optarg == '\0') return usage_error(err, "--directory needs a path");
        request.directory = optarg;
        directory_given = true;
        break;
      case 'f':
        request.force = true;
        break;
      case 'l':
        request.list = true;
        break;
      case OPTION_HELP: {
        sngdump::OutputSink out(STDOUT_FILENO);
        out.write(USAGE_TEXT);
        return out.flush() ? EXIT_WRITTEN : EXIT_FAILED;
      }
      case OPTION_VERSION: {
        sngdump::OutputSink out(STDOUT_FILENO);
        out.write("sng2midi (sngdump) " SNGDUMP_VERSION "\n");
        return out.flush() ? EXIT_WRITTEN : EXIT_FAILED;
      }
      case ':':
        return usage_error(err, "an option needs a value: ",
                           sngdump::option_as_given(argv, previous, optind, optopt));
      default:
        return usage_error(
            err, "unknown option: ", sngdump::option_as_given(argv, previous, optind, optopt));
    }
  }
  if (optind == argc) return usage_error(err, "no song file given");
  if (argc - optind > 1)
    return usage_error(err, "one song file at a time, not also ", argv[optind + 1]);
  if (directory_given && !request.output.empty()) {
    return usage_error(err, "--output and --directory exclude each other");
  }
  if (!request.output.empty() && request.songs.size() + request.patterns.size() > 1) {
    return usage_error(err, "--output takes one song or pattern");
  }
  request.input = argv[optind];

  sngdump::SongImage image;
  sngdump::FileIdentity input;
  if (!sngdump::read_song_input(SNG2MIDI, request.input, image, input, err)) return EXIT_FAILED;
  if (request.list) {
    sngdump::OutputSink out(STDOUT_FILENO);
    sngdump::print_midi_table(image, request.input, out, err);
    return out.flush() ? EXIT_WRITTEN : EXIT_FAILED;
  }
  return sngdump::export_midi(image, input, request, err);
}
