/*
 * Gives the export programs one way to read a song file, vet a target and write it, with failures
 * told on the sink err and returned as false. A caller reads the input first, which also yields
 * its FileIdentity, passes that to check_target for each target, and then calls write_output with
 * a callback that fills a sink. Output goes one of three ways: standard output, an existing
 * non-regular file in place, or a ReplacingFile that must be committed. The remaining helpers word
 * usage errors and derive names from arguments.
 */
#include "cli/export_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <sngdump/io/replacing_file.h>
#include <sngdump/songfile/song_file.h>

namespace sngdump {

// stat follows links, so a symbolic link to a file gets the same device and inode as the file
// itself, and check_target recognizes the input under another name.
FileIdentity identity_of(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return {info.st_dev, info.st_ino, true, S_ISREG(info.st_mode)};
}

namespace {

// Writes to an existing target that is not a regular file (a device such as
// /dev/null, a named pipe) as it is: renaming a file over it would replace
// the device itself.
bool write_in_place(const char* program, const std::string& path,
                    const std::function<void(OutputSink&)>& write, OutputSink& err) {
  // Without O_CREAT, a device or pipe that has vanished since the caller's stat is an error here,
  // not a new regular file. O_NOCTTY keeps a terminal from becoming the controlling one.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    err.print("%s: %s: %s\n", program, path.c_str(), std::strerror(errno));
    return false;
  }
  bool written = false;
  {
    OutputSink out(fd);
    write(out);
    // Output may still be buffered until this flush, so only its result tells whether the write
    // worked.
    written = out.flush();
    if (!written) err.print("%s: %s: %s\n", program, path.c_str(), std::strerror(out.error()));
  }
  ::close(fd);
  return written;
}

}  // namespace

bool read_song_input(const char* program, const std::string& path, SongImage& image,
                     FileIdentity& input, OutputSink& err) {
  int error = 0;
  const std::unique_ptr<SongFile> file = SongFile::open(path.c_str(), error);
  if (file == nullptr) {
    err.print("%s: %s: %s\n", program, path.c_str(), std::strerror(error));
    return false;
  }
  input = identity_of(path);
  switch (SongImage::read(*file, image)) {
    case ImageOutcome::read:
      return true;
    case ImageOutcome::not_a_song_file:
      err.print("%s: %s is not a KORG song file\n", program, path.c_str());
      return false;
    case ImageOutcome::directory_cut_short:
      err.print("%s: %s: the directory is cut short\n", program, path.c_str());
      return false;
  }
  return false;
}

bool check_target(const char* program, const std::string& path, bool replace,
                  const FileIdentity& input, OutputSink& err) {
  if (path == STANDARD_OUTPUT) return true;
  const FileIdentity target = identity_of(path);
  if (!target.known) return true;
  if (input.known && target.device == input.device && target.inode == input.inode) {
    err.print("%s: %s: is the input file; it is never written\n", program, path.c_str());
    return false;
  }
  // A device or a pipe is written to, not replaced.
  if (!target.regular) return true;
  if (!replace) {
    err.print("%s: %s: exists; --force replaces it\n", program, path.c_str());
    return false;
  }
  return true;
}

// Takes no input identity, so it cannot notice that path is the input; check_target has to come
// first.
bool write_output(const char* program, const std::string& path, bool replace,
                  const std::function<void(OutputSink&)>& write, OutputSink& err) {
  if (path == STANDARD_OUTPUT) {
    OutputSink out(STDOUT_FILENO);
    write(out);
    if (out.flush()) return true;
    // A reader that closed the pipe chose to stop reading: end quietly.
    if (out.error() != EPIPE) {
      err.print("%s: standard output: %s\n", program, std::strerror(out.error()));
    }
    // A closed pipe also returns false, only without a message.
    return false;
  }
  const FileIdentity target = identity_of(path);
  if (target.known && !target.regular) {
    // FileIdentity records only regular or not, so a second stat is needed to tell a directory
    // from a device.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      err.print("%s: %s: %s\n", program, path.c_str(), std::strerror(EISDIR));
      return false;
    }
    return write_in_place(program, path, write, err);
  }
  int error = 0;
  std::unique_ptr<ReplacingFile> file = ReplacingFile::create(path, error);
  if (file == nullptr) {
    err.print("%s: %s: %s\n", program, path.c_str(), std::strerror(error));
    return false;
  }
  {
    OutputSink out(file->fd());
    write(out);
    // Must succeed before commit; returning here leaves path without the partial output.
    if (!out.flush()) {
      err.print("%s: %s: %s\n", program, path.c_str(), std::strerror(out.error()));
      return false;
    }
  }
  if (!file->commit(replace, error)) {
    err.print("%s: %s: %s\n", program, path.c_str(), std::strerror(error));
    return false;
  }
  return true;
}

int usage_error(const char* program, OutputSink& err, const char* message,
                const std::string& argument) {
  // Message and argument are joined with nothing between, so message brings its own trailing
  // space.
  err.print("%s: %s%s\n", program, message, argument.c_str());
  err.print("Try '%s --help' for more information.\n", program);
  return EXIT_USAGE;
}

std::string option_as_given(char* const* argv, int previous_optind, int optind_now,
                            int optopt_now) {
  // getopt_long leaves optind alone until a cluster's last letter: for -fx at index 1, f keeps it
  // at 1 and x moves it to 2, and both pick argv[1].
  const char* given = argv[optind_now > previous_optind ? optind_now - 1 : previous_optind];
  if (std::strncmp(given, "--", 2) == 0) return given;
  return std::string{'-', static_cast<char>(optopt_now)};
}

std::string file_stem(const std::string& path) {
  std::string base = path;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::size_t slash = base.rfind('/');
  if (slash != std::string::npos) base = base.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  // A leading dot is no extension: ".sng" stays whole, while "demo.v2.sng" gives "demo.v2".
  if (dot != std::string::npos && dot > 0) base = base.substr(0, dot);
  return base;
}

}  // namespace sngdump
