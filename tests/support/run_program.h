// Runs a program as the command-line tests need it: arguments, captured
// standard output and error, and the exit status.
#pragma once

#include <string>
#include <vector>

namespace sngdump::support {

struct ProgramResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;  // standard output, unless redirected
  std::string err;  // standard error
};

// Runs program with the given arguments; standard output goes to stdout_path
// when it is not empty, else it is captured.
ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::string& stdout_path = "");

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
