// sngdump FILE: prints the listing of one song file on standard output.
//
// Exit status: 0 after a listing; 1 when the file cannot be opened, is not a
// song file, has its directory cut short, cannot be read whole (a pipe whose
// bytes cannot be kept), or the output cannot be written; 2 without an
// argument.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sngdump/io/output_sink.h>
#include <sngdump/listing/song_listing.h>
#include <sngdump/songfile/song_file.h>

namespace {

constexpr int EXIT_LISTED = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return EXIT_USAGE;
  const char* file_name = argv[1];
  // A reader that goes away shows up as a failed write, handled below.
  std::signal(SIGPIPE, SIG_IGN);

  sngdump::OutputSink out(STDOUT_FILENO);
  sngdump::OutputSink err(STDERR_FILENO);
  int open_error = 0;
  auto file = sngdump::SongFile::open(file_name, open_error);
  if (file == nullptr) {
    err.print("%s: %s\n", file_name, std::strerror(open_error));
    return EXIT_FAILED;
  }
  const auto outcome = sngdump::list_song_file(*file, file_name, out, err);
  // An input that cannot seek is kept as it is read; where that failed, the
  // listing stopped short of bytes the file holds.
  const int read_error = file->error();
  file.reset();
  if (!out.flush()) {
    // A closed pipe is the reader's choice: end quietly.
    if (out.error() != EPIPE) {
      err.print("sngdump: write error: %s\n", std::strerror(out.error()));
    }
    return EXIT_FAILED;
  }
  if (read_error != 0) {
    err.print("sngdump: %s: cannot read it whole: %s\n", file_name, std::strerror(read_error));
    return EXIT_FAILED;
  }
  return outcome == sngdump::ListingOutcome::listed ? EXIT_LISTED : EXIT_FAILED;
}
