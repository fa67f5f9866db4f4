// Where the writing programs put their output, and the one rule for what is
// already there.
//
// Every target is checked before the first byte of a run is written, by one
// look at what its name is (a link followed only when it is one). Without
// --force, any target that exists is refused, whatever it is, and a file
// that appears under the name after the check is never replaced. A name the
// program makes itself (from a song file's stem, in -d) is only ever a
// regular file: anything else there, a link to a regular file too, is
// refused even with --force. A name the user gives with -o follows the user:
// "-", or any path that is the same file as standard output (/dev/stdout,
// /dev/fd/1), is standard output, unless that path is a block device; with
// --force an existing regular file is replaced, a character device or a
// named pipe (/dev/null) is written in place, and a symbolic link to a
// regular file has that file replaced in its own directory, the link kept.
// A directory, a block device, a socket and a dangling link are never
// written, nor is any file that is an input. A binary output is never
// written to a terminal. With --force, a file that appears under a new
// name between the check and the end of the write (another run writing the
// same name) is replaced as well.
//
// A file is written whole before it takes its name (see ReplacingFile), so a
// failure leaves nothing of it and leaves a file that was there as it was.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "cli/inputs.h"
#include "cli/program.h"
#include <sngdump/io/output_sink.h>

namespace sngdump::cli {

// How a target got its name.
enum class Naming {
  given,  // by the user, with -o
  made,   // by the program, from an input's stem
};

// What decides whether a target may be written.
struct TargetRules {
  bool force = false;                    // --force: replace, or write into a device or pipe
  bool binary = false;                   // never written to a terminal
  std::span<const FileIdentity> inputs;  // the files read, which are never written
};

// A target that may be written, and how.
struct Target {
  enum class Kind {
    standard_output,
    in_place,  // an existing character device or named pipe, written as it is
    new_file,  // a file that is not there yet
    replaced,  // an existing regular file, replaced whole
  };
  std::string name;  // as given or made, for messages
  std::string path;  // the file written: name, or the file a link given as name points to
  Kind kind = Kind::new_file;
  bool replace_appeared = false;  // a new file: what appears at path by the end is replaced
};

// True when name, given with -o, is standard output: "-", or a path that is
// the same file as standard output (/dev/stdout, /dev/fd/1).
bool names_standard_output(const std::string& name);

// Decides whether name may be written, and how, by the rules above; says why
// not. Nothing is written.
std::optional<Target> check_target(Program& program, const std::string& name, Naming naming,
                                   const TargetRules& rules);

// Writes a checked target: write fills the sink and returns false to give up
// (a file is then left as it was). Says what failed; a reader of standard
// output that went away ends it quietly. True when all of it was written.
bool write_target(Program& program, const Target& target,
                  const std::function<bool(OutputSink&)>& write);

}  // namespace sngdump::cli
