#include "cli/sngdump.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/inputs.h"
#include "cli/messages.h"
#include <sngdump/io/output_sink.h>
#include <sngdump/listing/song_listing.h>
#include <sngdump/songfile/song_file.h>

namespace sngdump::cli {

int run_sngdump(Program& program, const SngdumpRequest& request) {
  const std::string& file_name = request.file;
  // A directory opens and lists as a file that is not a song file.
  const InputRules rules{.dash_is_standard_input = false, .directory_allowed = true};
  const std::optional<OpenedInput> input = open_input(program, file_name, rules);
  if (!input) return EXIT_FAILED;
  OpenedSongFile opened = SongFile::from_descriptor(input->fd);
  if (opened.fault != FileFault::none) {
    program.say_error(file_name, opened.error);
    return EXIT_FAILED;
  }
  std::unique_ptr<SongFile> file = std::move(opened.file);
  OutputSink out(STDOUT_FILENO);
  const SongFileFault fault = list_song_file(*file, file_name.c_str(), out);
  // Nothing is printed of a file that is not a song file, so the message may
  // follow the listing's output; a directory cut short is said by the
  // heading alone.
  if (fault == SongFileFault::not_a_song_file) say_not_a_song_file(program, file_name);
  // An input that cannot seek is kept as it is read; where that failed, the
  // listing stopped short of bytes the file holds. A file read by position
  // whose read failed (a failing disk) stopped the listing there: what is
  // not written yet is taken back, and the file is said to be unreadable.
  const int read_error = file->error();
  if (file->read_failed()) {
    out.discard();
    out.flush();
    program.say_error(file_name, read_error);
    return EXIT_FAILED;
  }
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
  return fault == SongFileFault::none ? EXIT_DONE : EXIT_FAILED;
}

}  // namespace sngdump::cli
