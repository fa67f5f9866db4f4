// sng2json [OPTION]... FILE...: writes the JSON document of each song file,
// one after another.
//
// Exit status: 0 when every document was written; 1 when a file cannot be
// read, is not a song file or has its directory cut short, when the target
// is refused, or when a document cannot be written; 2 for a usage error.
#include <optional>
#include <string>
#include <vector>

#include "cli/inputs.h"
#include "cli/options.h"
#include "cli/program.h"
#include "cli/targets.h"
#include <sngdump/export/json_document.h>

namespace {

using sngdump::cli::EXIT_DONE;
using sngdump::cli::EXIT_FAILED;
using sngdump::cli::Program;

constexpr const char* HELP =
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
    "                       existing device or pipe\n"
    "      --help         display this help and exit\n"
    "      --version      output version information and exit\n"
    "\n"
    "Exit status: 0 when the documents were written, 1 when a FILE cannot be\n"
    "read, is not a song file or has its directory cut short, or the documents\n"
    "cannot be written, 2 for a usage error.\n";

// Each entry returns its short letter, so --compact and -c reach the same case. The letters stand
// again in "co:f" below, and the two must agree on which options take a value.
constexpr option OPTIONS[] = {
    {"compact", no_argument, nullptr, 'c'},
    {"output", required_argument, nullptr, 'o'},
    {"force", no_argument, nullptr, 'f'},
};

// Goes from options to inputs to target and writes last, so a usage error, an input that does not
// open or a refused target ends the run before any document is begun.
int sng2json(Program& program, int argc, char** argv) {
  sngdump::JsonStyle style = sngdump::JsonStyle::indented;
  // Standard output is the default as a name like any other, so it goes through the same
  // check_target and write_target as a path given with -o.
  std::string output = sngdump::cli::STANDARD_STREAM;
  bool force = false;
  std::vector<std::string> files;
  const auto take = [&](int option, const char* value) -> std::optional<int> {
    switch (option) {
      case 'c':
        style = sngdump::JsonStyle::compact;
        break;
      case 'o':
        // Both --output= and -o '' arrive as an empty value. When -o is repeated, the last path
        // counts.
        if (*value == '\0') return program.usage_error("--output needs a path");
        output = value;
        break;
      case 'f':
        force = true;
        break;
    }
    return std::nullopt;
  };
  // A status here need not be an error: --help and --version come back this way too, with
  // EXIT_DONE once their text is out.
  if (const auto status =
          sngdump::cli::read_options(program, argc, argv, "co:f", OPTIONS, HELP, take, files)) {
    return *status;
  }
  // Asked only after the options are read, so --help works without a file.
  if (files.empty()) return program.usage_error("no song file given");
  if (!sngdump::cli::standard_input_once(files)) {
    return program.usage_error("- (standard input) given more than once");
  }

  sngdump::cli::SongInputs inputs;
  if (!inputs.open(program, files)) return EXIT_FAILED;
  // The inputs are opened before this because their identities are part of what the target is
  // checked against.
  const auto target = sngdump::cli::check_target(program, output, sngdump::cli::Naming::given,
                                                 {force, false, inputs.identities()});
  if (!target) return EXIT_FAILED;
  const bool written = sngdump::cli::write_target(program, *target, [&](sngdump::OutputSink& out) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const sngdump::SongImage* image = inputs.image(program, i);
      // The first input without an image ends the callback with false; the files after it are not
      // tried.
      if (image == nullptr) return false;
      sngdump::write_json_document(*image, inputs.name(i), style, out);
    }
    return true;
  });
  return written ? EXIT_DONE : EXIT_FAILED;
}

}  // namespace

// run_main passes its body only the Program, so the lambda brings argc and argv along; the
// references hold because body runs within this call.
int main(int argc, char** argv) {
  return sngdump::cli::run_main("sng2json",
                                [&](Program& program) { return sng2json(program, argc, argv); });
}
