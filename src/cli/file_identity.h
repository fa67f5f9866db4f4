// Which file a name or a descriptor stands for, and the one rule for an input
// that is the output.
//
// A run that writes standard output into the very bytes it reads would
// overwrite them or grow them as it reads them, so such an input is refused
// before it is read ("input file is output file", as cat says it). The bytes
// are the same when standard output is the same regular file as the input,
// or the same block device (a memory card, a USB stick, a loop device), by
// whichever of its names: a block device holds its bytes as a file does. A
// character device (/dev/null, a terminal), a pipe or a socket never gives
// the same bytes twice, so an input may be one while standard output is the
// same. And a run that never writes standard output (its files go to -o FILE
// or to a directory) leaves whatever standard output is alone: it is never
// compared.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace sngdump::cli {

// Which file a name or a descriptor stands for.
struct FileIdentity {
  dev_t device = 0;         // the file system the file is on
  ino_t inode = 0;          // the file within it
  mode_t mode = 0;          // its kind and permissions
  dev_t device_number = 0;  // for a device file, the device it stands for
  bool known = false;       // there is such a file

  // True when both are the same file, or both name the same block device.
  bool same_as(const FileIdentity& other) const;
};

// The identity that a stat of a file gives.
FileIdentity identity_of(const struct stat& info);

// The file behind a descriptor, unknown when it is not open.
FileIdentity identity_of_descriptor(int fd);

// The file a path names, links followed; unknown (errno telling why) when
// there is none.
FileIdentity identity_of_path(const std::string& path);

// True when input must be refused as the output by the rule above: the run
// writes standard output, and standard output is input's bytes.
bool input_is_output(const FileIdentity& input, const FileIdentity& standard_output,
                     bool standard_output_written);

}  // namespace sngdump::cli
