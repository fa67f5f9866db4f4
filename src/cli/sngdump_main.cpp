// sngdump FILE: prints the listing of one song file on standard output.
//
// Unlike its siblings, sngdump keeps the interface the listing has always
// had: no options (not even --help), the first argument is the file and any
// further ones are ignored, "-" is a file of that name, a run without an
// argument prints nothing and ends with status 2, and a message about the
// file reads "FILE: reason" without the program's name.
//
// Exit status: 0 after a listing; 1 when the file cannot be opened, is not a
// song file, is the file standard output goes to, has its directory cut
// short, cannot be read whole (an input that cannot seek, whose bytes cannot
// be kept), or the output cannot be written; 2 without an argument.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "cli/inputs.h"
#include "cli/program.h"
#include <sngdump/io/output_sink.h>
#include <sngdump/listing/song_listing.h>
#include <sngdump/songfile/song_file.h>

namespace {

using sngdump::cli::EXIT_DONE;
using sngdump::cli::EXIT_FAILED;
using sngdump::cli::Program;

int sngdump_main(Program& program, const char* file_name) {
  // A directory opens and lists as a file that is not a song file.
  const sngdump::cli::InputRules rules{.dash_is_standard_input = false, .directory_allowed = true};
  sngdump::cli::FileIdentity identity;
  const int fd = sngdump::cli::open_input(program, file_name, rules, identity);
  if (fd < 0) return EXIT_FAILED;
  int error = 0;
  auto file = sngdump::SongFile::from_descriptor(fd, error);
  if (file == nullptr) {
    program.say_error(file_name, error);
    return EXIT_FAILED;
  }
  sngdump::OutputSink out(STDOUT_FILENO);
  const auto outcome = sngdump::list_song_file(*file, file_name, out, program.err());
  // An input that cannot seek is kept as it is read; where that failed, the
  // listing stopped short of bytes the file holds.
  const int read_error = file->error();
  file.reset();
  if (!out.flush()) {
    // A closed pipe is the reader's choice: end quietly.
    if (out.error() != EPIPE)
      program.say(std::string("write error: ") + std::strerror(out.error()));
    return EXIT_FAILED;
  }
  if (read_error != 0) {
    program.say(file_name, std::string("cannot read it whole: ") + std::strerror(read_error));
    return EXIT_FAILED;
  }
  return outcome == sngdump::ListingOutcome::listed ? EXIT_DONE : EXIT_FAILED;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return sngdump::cli::EXIT_USAGE;
  return sngdump::cli::run_main("sngdump", sngdump::cli::MessageForm::file_first,
                                [&](Program& program) { return sngdump_main(program, argv[1]); });
}
