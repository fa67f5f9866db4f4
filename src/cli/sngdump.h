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
#pragma once

#include <string>

#include "cli/program.h"

namespace sngdump::cli {

// What one run lists.
struct SngdumpRequest {
  std::string file;  // FILE, as given
};

// Lists the file on standard output; says what failed. Returns the exit
// status.
int run_sngdump(Program& program, const SngdumpRequest& request);

}  // namespace sngdump::cli
