// How an operation on a file tells that it failed: a fault, and the errno
// value that says why, which the programs put into words.
#pragma once

namespace sngdump {

// Why an operation on a file failed; error holds the errno value.
enum class FileFault {
  none,
  cannot_open,          // the file cannot be opened or taken for reading
  cannot_make,          // a new file (one to take a path's place, a temporary one) cannot be made
  cannot_write,         // bytes cannot be written into a file
  cannot_put_in_place,  // the file made cannot be written out or put in its place
};

// The outcome of an operation on a file.
struct FileResult {
  FileFault fault = FileFault::none;
  int error = 0;  // the errno value, when fault is not none
};

}  // namespace sngdump
