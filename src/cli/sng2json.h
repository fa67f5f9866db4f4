// sng2json [OPTION]... FILE...: writes the JSON document of each song file,
// one after another, on standard output or into one file.
//
// Exit status: 0 when every document was written; 1 when a file cannot be
// read, is not a song file or has its directory cut short, when the target
// is refused, or when a document cannot be written; 2 for a usage error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/inputs.h"
#include "cli/program.h"
#include <sngdump/export/json_document.h>

namespace sngdump::cli {

// The options of one run.
struct Sng2JsonRequest {
  std::vector<std::string> inputs;        // FILE...
  JsonStyle style = JsonStyle::indented;  // -c: compact
  std::string output = STANDARD_STREAM;   // -o
  bool force = false;                     // -f
};

// The usage errors that the options show before any file is read: no file,
// standard input twice. Returns the status to end with.
std::optional<int> check_sng2json_request(Program& program, const Sng2JsonRequest& request);

// Reads every input and checks it, checks the target, then writes the
// document of each input into it. Returns the exit status.
int run_sng2json(Program& program, const Sng2JsonRequest& request);

}  // namespace sngdump::cli
