// What the export programs share: reading the song file they are given,
// saying what went wrong in the form "PROGRAM: ...", and writing each output
// through a temporary file that is renamed into place, or to standard output.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include <sngdump/io/output_sink.h>
#include <sngdump/songfile/song_image.h>

namespace sngdump {

// Exit statuses of the export programs.
inline constexpr int EXIT_WRITTEN = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

// The file system identity of a file, to tell whether a target is the input.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;    // the file exists
  bool regular = false;  // and is a regular file
};

// The identity of the file at path, unknown when it does not exist.
FileIdentity identity_of(const std::string& path);

// Reads the song file at path into image. On failure says why on err as
// "PROGRAM: PATH: reason", "PROGRAM: PATH is not a KORG song file" or
// "PROGRAM: PATH: the directory is cut short" and returns false. input
// receives the file's identity.
bool read_song_input(const char* program, const std::string& path, SongImage& image,
                     FileIdentity& input, OutputSink& err);

// The target name for standard output.
inline constexpr const char* STANDARD_OUTPUT = "-";

// Checks, before anything is written, that path may be written: it is not the
// input file, and it is not a regular file that exists unless replace is set
// (a device or a named pipe is written to as it is). Says why not on err.
bool check_target(const char* program, const std::string& path, bool replace,
                  const FileIdentity& input, OutputSink& err);

// Writes one output: to standard output when path is "-", straight into an
// existing device or named pipe, else through a temporary file in the
// target's directory, renamed to path once all of it was written. Says on err what failed
// ("PROGRAM: PATH: reason"); a reader of standard output that went away ends it quietly. Returns
// true when all of it was written.
bool write_output(const char* program, const std::string& path, bool replace,
                  const std::function<void(OutputSink&)>& write, OutputSink& err);

// Says "PROGRAM: MESSAGEARGUMENT" and the hint to --help on err; returns the
// exit status of a usage error.
int usage_error(const char* program, OutputSink& err, const char* message,
                const std::string& argument = "");

// The option getopt_long just returned, as the user gave it: a long option as
// its argument says it ("--bogus"), a short one by its letter, also inside a
// cluster such as -fx ("-x"). previous_optind is optind before the call.
std::string option_as_given(char* const* argv, int previous_optind, int optind_now, int optopt_now);

// The base name of path without its directories and its last extension
// ("songs/demo.sng" gives "demo").
std::string file_stem(const std::string& path);

}  // namespace sngdump
