// A file written whole under a temporary name in its target directory and
// renamed into place only then, so that a failure (a full disk, a read-only
// directory, a killed program) leaves no partial file and leaves a file that
// was there as it was.
#pragma once

#include <memory>
#include <string>

namespace sngdump {

class ReplacingFile {
 public:
  // Creates the temporary file beside path (in the same directory, so the
  // rename stays within one file system); null with error set to the errno
  // value when it cannot be made.
  static std::unique_ptr<ReplacingFile> create(const std::string& path, int& error);

  // Removes the temporary file unless it was committed.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // The descriptor to write the contents to.
  int fd() const { return fd_; }

  // Closes the file and renames it to path; where it replaces a file, its
  // contents are flushed to the disk first. With replace false an existing
  // path is left alone and the commit fails with EEXIST. Returns false with error set when any step
  // fails; the temporary file is then removed.
  bool commit(bool replace, int& error);

 private:
  ReplacingFile(std::string path, std::string temporary, int fd)
      : path_(std::move(path)), temporary_(std::move(temporary)), fd_(fd) {}

  std::string path_;
  std::string temporary_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace sngdump
