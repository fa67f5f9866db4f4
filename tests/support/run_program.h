// Runs a program as the command-line tests need it: arguments, captured
// standard output and error, and the exit status.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sngdump::support {

// True when the programs are built with AddressSanitizer, as the tests are.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool SANITIZED = true;
#else
inline constexpr bool SANITIZED = false;
#endif
#else
inline constexpr bool SANITIZED = false;
#endif

// The user and group id of nobody, which a test run as root takes for the
// cases that need a user who is not root.
inline constexpr uid_t NOBODY = 65534;

// A run as a user who is not root cannot start the program where it is built
// when that user may not enter the checkout (one under /root, or in a
// directory of mktemp -d, mode 0700). Such a run starts a copy of the program
// in a fresh directory under the temporary directory, mode 0755, removed after
// the run; the program itself only where the copy cannot run (a temporary
// directory mounted noexec) and the user may run the program.
class ProgramCopy {
 public:
  ProgramCopy(const std::string& program, uid_t user);
  ~ProgramCopy();
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;

  // The path to start: the copy, else the program; empty when user may run
  // neither.
  const std::string& path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
};

// Whether a process of user, its group the same id and no other groups, may
// access path as mode asks (R_OK, W_OK, X_OK as access(2) takes them), each
// directory on the way searched. Only a test run as root can ask.
bool user_may_access(uid_t user, const std::string& path, int mode);

// What the part of a test that runs as user (the test being root) lacks, in
// words for GTEST_SKIP: empty when it lacks nothing. The user must reach each
// of paths as mode asks, and run program where one is named. With
// SNGDUMP_TEST_REQUIRE_NOBODY set in the environment, as CI sets it, a lack
// is a failure of the test too, so that no such part is skipped unseen.
std::string missing_for_user(uid_t user, const std::vector<std::string>& paths, int mode,
                             const std::string& program = "");

struct ProgramResult {
  int status = -1;        // exit status, or 128 + signal number
  std::string out;        // standard output, unless redirected
  std::string err;        // standard error
  long peak_rss_kib = 0;  // the child's peak resident set size, in KiB
};

// Runs program with the given arguments; standard output goes to stdout_path
// when it is not empty, else it is captured.
ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::string& stdout_path = "");

// How the program is started, beyond its arguments.
struct RunOptions {
  std::string stdin_path{};                 // standard input from this file; empty: the test's own
  std::optional<std::string> stdin_pipe{};  // else standard input a pipe that gives these bytes
  std::string stdout_path{};                // standard output into this file; empty: captured
  bool append = false;            // stdout_path opened as >> opens it: kept, written at its end
  bool terminal = false;          // standard output a terminal (a pty); what it shows is captured
  long file_size_limit = -1;      // bytes a written file may reach; -1: no limit
  bool file_size_signal = false;  // past the limit SIGXFSZ is sent, not ignored
  long address_space_limit = -1;  // bytes of address space; -1: no limit
  std::optional<uid_t> user{};    // run as this user and group id (the test is root),
                                  // from a ProgramCopy
  // Called with the child's process id once it runs; the result is collected
  // after it returns.
  std::function<void(int pid)> while_running{};
};

// Runs program with the given arguments as options say.
ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const RunOptions& options);

// Runs program as run_program does, with the size of any file it writes
// limited to bytes, as on a disk that is almost full: writes past it fail.
ProgramResult run_program_with_file_size_limit(const std::string& program,
                                               const std::vector<std::string>& args, long bytes);

// Runs program with the given arguments and reads its standard output only up
// to the end of the first line (out holds what was read by then, which may run
// past that line); then closes the read end of the pipe, as a reader such as
// head -1 does, and waits for the program to end.
ProgramResult run_program_closing_after_first_line(const std::string& program,
                                                   const std::vector<std::string>& args);

// A directory for input files that is removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The path of a file called name inside the directory.
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

}  // namespace sngdump::support
