#include "cli/targets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include <sngdump/io/replacing_file.h>

namespace sngdump::cli {

namespace {

// "a named pipe" and the like, for the kinds of file that are not written.
const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  // Only a mode from lstat, as check_made passes, can be a link; check_given passes the mode of
  // the file behind it.
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// True when a file can be made in the directory of path: it is there, is a
// directory and may be written. Says why not, naming the target as name.
bool directory_takes_files(Program& program, const std::string& name, const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // The slash is kept, so "/a.sng" gives "/" and not an empty path; "out/a.sng" gives "out/" and a
  // bare "a.sng" gives ".".
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  struct stat info {};
  int error = 0;
  // Making or renaming a file takes write and search permission on the directory, not on the file
  // that is replaced. AT_EACCESS asks for the effective user, the one that the later open goes by.
  if (::stat(directory.c_str(), &info) != 0) {
    error = errno;
  } else if (!S_ISDIR(info.st_mode)) {
    error = ENOTDIR;
  } else if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    error = errno;
  }
  if (error != 0) program.say_error(name, error);
  return error == 0;
}

// The force rule is not asked here, so a shell redirection onto an existing file needs no --force.
std::optional<Target> standard_output(Program& program, const std::string& name,
                                      const TargetRules& rules) {
  if (rules.binary && ::isatty(STDOUT_FILENO) == 1) {
    program.say(
        "binary output is not written to a terminal; redirect standard output or give -o FILE");
    return std::nullopt;
  }
  return Target{name, STANDARD_STREAM, Target::Kind::standard_output};
}

// The rules for a name the program made: a regular file or nothing.
std::optional<Target> check_made(Program& program, const std::string& name, const struct stat& link,
                                 const TargetRules& rules) {
  // The mode comes from lstat, so a link fails here even when it leads to a regular file.
  if (!S_ISREG(link.st_mode)) {
    program.say(name, std::string("is ") + kind_of(link.st_mode) +
                          ", not a regular file; it is left alone");
    return std::nullopt;
  }
  if (!rules.force) {
    program.say(name, "exists; --force replaces it");
    return std::nullopt;
  }
  if (!directory_takes_files(program, name, name)) return std::nullopt;
  return Target{name, name, Target::Kind::replaced};
}

// The rules for an existing name the user gave, whose link, if it is one,
// points to file (unknown, with the reason in follow_error, when it does not
// lead to a file).
std::optional<Target> check_given(Program& program, const std::string& name,
                                  const struct stat& link, const FileIdentity& file,
                                  int follow_error, const TargetRules& rules) {
  // The name itself exists but following it failed. ENOENT means that the link's end is missing;
  // other errors, such as ELOOP for links in a circle, are said in the system's words.
  if (!file.known) {
    const int error = follow_error;
    if (error == ENOENT) {
      program.say(name, "is a dangling symbolic link");
    } else {
      program.say_error(name, error);
    }
    return std::nullopt;
  }
  if (S_ISDIR(file.mode)) {
    program.say_error(name, EISDIR);
    return std::nullopt;
  }
  // These are written through their existing entry, so the directory needs no check: nothing is
  // made or renamed in it.
  if (S_ISCHR(file.mode) || S_ISFIFO(file.mode)) {
    if (!rules.force) {
      program.say(name, "exists; --force writes into it");
      return std::nullopt;
    }
    return Target{name, name, Target::Kind::in_place};
  }
  if (!S_ISREG(file.mode)) {
    program.say(name, std::string("is ") + kind_of(file.mode) + "; it is never written");
    return std::nullopt;
  }
  if (!rules.force) {
    program.say(name, "exists; --force replaces it");
    return std::nullopt;
  }
  // Stays the name itself unless that is a link. Renaming over a link would replace the link, so
  // its end is looked up first; messages keep the name as the user typed it.
  std::string path = name;
  if (S_ISLNK(link.st_mode)) {
    // The file the link points to is replaced, in its own directory.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(name.c_str(), nullptr),
                                                               &std::free);
    if (resolved == nullptr) {
      program.say_error(name, errno);
      return std::nullopt;
    }
    path = resolved.get();
  }
  if (!directory_takes_files(program, name, path)) return std::nullopt;
  return Target{name, path, Target::Kind::replaced};
}

// Writes into an existing device or named pipe as it is: renaming a file over
// it would replace the device itself.
bool write_in_place(Program& program, const Target& target,
                    const std::function<bool(OutputSink&)>& write) {
  // Without O_CREAT, a path that vanished since the check fails here and does not become a regular
  // file. O_NOCTTY keeps a terminal from becoming the controlling one. Opening a named pipe waits
  // until it has a reader.
  const int fd = ::open(target.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    program.say_error(target.name, errno);
    return false;
  }
  const FileIdentity opened = identity_of_descriptor(fd);
  bool written = false;
  // The descriptor is tested and not the path, so the file judged is the very one that would be
  // written.
  if (!S_ISCHR(opened.mode) && !S_ISFIFO(opened.mode)) {
    program.say(target.name, "is no longer a device or a named pipe; it is left alone");
  } else {
    OutputSink out(fd);
    const bool whole = write(out);
    // Flushed even when write gave up: bytes sent to a device cannot be taken back, and a failed
    // flush is still said.
    written = out.flush();
    if (!written) program.say_error(target.name, out.error());
    written = written && whole;
  }
  ::close(fd);
  return written;
}

// Writes a regular file whole and puts it in place.
bool write_file(Program& program, const Target& target,
                const std::function<bool(OutputSink&)>& write) {
  const NewReplacingFile made = ReplacingFile::create(target.path);
  if (made.fault != FileFault::none) {
    program.say_error(target.name, made.error);
    return false;
  }
  ReplacingFile& file = *made.file;
  {
    OutputSink out(file.fd());
    const bool whole = write(out);
    if (!out.flush()) {
      program.say_error(target.name, out.error());
      return false;
    }
    if (!whole) return false;
  }
  const FileResult committed =
      file.commit(target.kind == Target::Kind::replaced || target.replace_appeared);
  if (committed.fault != FileFault::none) {
    program.say_error(target.name, committed.error);
    return false;
  }
  return true;
}

}  // namespace

bool names_standard_output(const std::string& name) {
  return name == STANDARD_STREAM ||
         identity_of_path(name).same_as(identity_of_descriptor(STDOUT_FILENO));
}

std::optional<Target> check_target(Program& program, const std::string& name, Naming naming,
                                   const TargetRules& rules) {
  const bool given = naming == Naming::given;
  if (given && name == STANDARD_STREAM) return standard_output(program, name, rules);
  // What is there is judged from this one look: a file that appears, goes or
  // changes after it is met when the file is put in place.
  struct stat link {};
  if (::lstat(name.c_str(), &link) != 0) {
    if (errno != ENOENT) {
      program.say_error(name, errno);
      return std::nullopt;
    }
    if (!directory_takes_files(program, name, name)) return std::nullopt;
    return Target{name, name, Target::Kind::new_file, rules.force};
  }
  // The file the name leads to: itself, or what a link points to.
  FileIdentity file = identity_of(link);
  int follow_error = 0;
  if (S_ISLNK(link.st_mode)) {
    file = identity_of_path(name);
    if (!file.known) follow_error = errno;
  }
  if (given && file.same_as(identity_of_descriptor(STDOUT_FILENO))) {
    // Standard output by another name, which is no block device either.
    if (S_ISBLK(file.mode)) {
      program.say(name, std::string("is ") + kind_of(file.mode) + "; it is never written");
      return std::nullopt;
    }
    return standard_output(program, name, rules);
  }
  for (const FileIdentity& input : rules.inputs) {
    if (file.same_as(input)) {
      program.say(name, "is the input file; it is never written");
      return std::nullopt;
    }
  }
  if (!given) return check_made(program, name, link, rules);
  return check_given(program, name, link, file, follow_error, rules);
}

bool write_target(Program& program, const Target& target,
                  const std::function<bool(OutputSink&)>& write) {
  switch (target.kind) {
    case Target::Kind::standard_output: {
      OutputSink out(STDOUT_FILENO);
      const bool whole = write(out);
      // finish_standard_output stands first in the && so that it runs even when write gave up.
      return program.finish_standard_output(out) && whole;
    }
    case Target::Kind::in_place:
      return write_in_place(program, target, write);
    case Target::Kind::new_file:
    case Target::Kind::replaced:
      break;
  }
  return write_file(program, target, write);
}

}  // namespace sngdump::cli
