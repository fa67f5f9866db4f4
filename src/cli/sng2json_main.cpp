// sng2json [OPTION]... FILE: writes the JSON document of one song file.
//
// Exit status: 0 when the document was written; 1 when the file cannot be
// read, is not a song file or has its directory cut short, when the output
// is the input file, or when the document cannot be written; 2 for a usage
// error.
#include <getopt.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "cli/export_program.h"
#include <sngdump/export/json_document.h>
#include <sngdump/io/output_sink.h>
#include <sngdump/songfile/song_image.h>

namespace {

constexpr const char* PROGRAM = "sng2json";

constexpr const char* HELP =
    "Usage: sng2json [OPTION]... FILE\n"
    "Write the song file FILE as one JSON document: its header, stream offset\n"
    "table, songs with the setups of their used tracks, and every used stream\n"
    "with its events, each with its bar and time in ticks.\n"
    "\n"
    "  -c, --compact      no indentation and no optional blanks; each event\n"
    "                       stays on a line of its own\n"
    "  -o, --output=PATH  write the document to PATH (through a temporary file\n"
    "                       renamed into place) instead of standard output;\n"
    "                       '-' is standard output\n"
    "      --help         display this help and exit\n"
    "      --version      output version information and exit\n"
    "\n"
    "Exit status: 0 when the document was written, 1 when FILE cannot be read,\n"
    "is not a song file or has its directory cut short, or the document cannot\n"
    "be written, 2 for a usage error.\n";

enum LongOnly : int { OPTION_HELP = 256, OPTION_VERSION };

constexpr option LONG_OPTIONS[] = {
    {"compact", no_argument, nullptr, 'c'},
    {"output", required_argument, nullptr, 'o'},
    {"help", no_argument, nullptr, OPTION_HELP},
    {"version", no_argument, nullptr, OPTION_VERSION},
    {nullptr, 0, nullptr, 0},
};

int usage_error(sngdump::OutputSink& err, const char* message, const std::string& argument = "") {
  return sngdump::usage_error(PROGRAM, err, message, argument);
}

// Writes text on standard output for --help and --version.
int say(const char* text) {
  sngdump::OutputSink out(STDOUT_FILENO);
  out.write(text);
  return out.flush() ? sngdump::EXIT_WRITTEN : sngdump::EXIT_FAILED;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away shows up as a failed write, which ends quietly.
  std::signal(SIGPIPE, SIG_IGN);
  sngdump::OutputSink err(STDERR_FILENO);

  sngdump::JsonStyle style = sngdump::JsonStyle::indented;
  std::string output = sngdump::STANDARD_OUTPUT;
  // getopt's own messages would name the program by its path: say them here.
  opterr = 0;
  for (;;) {
    const int previous = optind;
    const int option = getopt_long(argc, argv, ":co:", LONG_OPTIONS, nullptr);
    if (option == -1) break;
    const std::string named = sngdump::option_as_given(argv, previous, optind, optopt);
    switch (option) {
      case 'c':
        style = sngdump::JsonStyle::compact;
        break;
      case 'o':
        if (*optarg == '\0') return usage_error(err, "--output needs a path");
        output = optarg;
        break;
      case OPTION_HELP:
        return say(HELP);
      case OPTION_VERSION:
        return say("sng2json (sngdump) " SNGDUMP_VERSION "\n");
      case ':':
        return usage_error(err, "an option needs a value: ", named);
      default:
        return usage_error(err, "unknown option: ", named);
    }
  }
  if (optind == argc) return usage_error(err, "no song file given");
  if (argc - optind > 1) {
    return usage_error(err, "one song file at a time, not also ", argv[optind + 1]);
  }
  const std::string path = argv[optind];

  sngdump::SongImage image;
  sngdump::FileIdentity input;
  if (!sngdump::read_song_input(PROGRAM, path, image, input, err)) return sngdump::EXIT_FAILED;
  // -o replaces a file that is there, as a user of -o expects; never the input.
  if (!sngdump::check_target(PROGRAM, output, true, input, err)) return sngdump::EXIT_FAILED;
  const bool written = sngdump::write_output(
      PROGRAM, output, true,
      [&](sngdump::OutputSink& out) { sngdump::write_json_document(image, path, style, out); },
      err);
  return written ? sngdump::EXIT_WRITTEN : sngdump::EXIT_FAILED;
}
