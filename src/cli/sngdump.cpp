#include "cli/sngdump.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/inputs.h"
#include <sngdump/io/output_sink.h>
#include <sngdump/listing/song_listing.h>
#include <sngdump/songfile/song_file.h>

namespace sngdump::cli {

int run_sngdump(Program& program, const SngdumpRequest& request) {
  const std::string& file_name = request.file;
  // A directory opens and lists as a file that is not a song file.
  const InputRules rules{.dash_is_standard_input = false, .directory_allowed = true};
  FileIdentity identity;
  const int fd = open_input(program, file_name, rules, identity);
  if (fd < 0) return EXIT_FAILED;
  int error = 0;
  auto file = SongFile::from_descriptor(fd, error);
  if (file == nullptr) {
    program.say_error(file_name, error);
    return EXIT_FAILED;
  }
  OutputSink out(STDOUT_FILENO);
  const auto outcome = list_song_file(*file, file_name.c_str(), out, program.err());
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
  return outcome == ListingOutcome::listed ? EXIT_DONE : EXIT_FAILED;
}

}  // namespace sngdump::cli
