// A file written whole before it takes its name, so that a failure (a full
// disk, a read-only directory, a killed program) leaves no partial file and
// leaves a file that was there as it was.
//
// The contents go to a file without a name in the target's directory
// (O_TMPFILE), linked into place once whole. Where the file system cannot make
// such a file, they go to a temporary file ".NAME.XXXXXX" beside the target,
// renamed into place; remove_unfinished() removes every such file that is not
// yet in place, and is safe to call from a signal handler. Only a program
// killed outright (SIGKILL, a crash of the system) leaves such a file
// behind; a file without a name takes a temporary name too, for the instant
// between linking it and renaming it over a file it replaces. A file that
// replaces another takes its permission bits (07777: set-user-ID,
// set-group-ID and sticky too, as far as the process may set them), and its
// owner and group where the process may give them.
#pragma once

#include <memory>
#include <string>

#include <sngdump/io/file_fault.h>

namespace sngdump {

class ReplacingFile;

// A file made to take a path's place, or why there is none.
struct NewReplacingFile {
  FileFault fault = FileFault::none;  // cannot_make, with error
  int error = 0;
  std::unique_ptr<ReplacingFile> file;
};

class ReplacingFile {
 public:
  // Where the contents wait until they are whole.
  enum class Storage {
    unnamed_where_possible,  // a file without a name, else a temporary name
    named,                   // always a temporary name
  };

  // Creates the file that will take path's place, in path's directory (so
  // that it stays within one file system); cannot_make with the errno value
  // when it cannot be made.
  static NewReplacingFile create(const std::string& path,
                                 Storage storage = Storage::unnamed_where_possible);

  // Removes the file unless it was committed.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // The descriptor to write the contents to.
  int fd() const { return fd_; }

  // True when the contents wait under a temporary name.
  bool named() const { return named_; }

  // Puts the file in place at path. With replace false an existing path is
  // left alone and the commit fails with EEXIST; with replace true a regular
  // file there is replaced: the new file takes its permission bits, all of
  // 07777 that the process may set (and its owner and group where the
  // process may), is on the disk before the rename, and the directory is
  // synced after it. A new file gets the permissions that the umask leaves
  // of 0666. Returns cannot_put_in_place with the errno value when a step
  // fails; nothing is then left of the new file.
  FileResult commit(bool replace);

  // Removes the temporary file of every ReplacingFile not yet in place. Only
  // calls that are safe in a signal handler.
  static void remove_unfinished();

 private:
  ReplacingFile(std::string path, int fd, bool named, std::string temporary);
  FileResult link_unnamed(bool replace, bool replacing);
  FileResult rename_named(bool replace);
  void enlist();
  void delist();

  std::string path_;
  int fd_ = -1;
  bool named_ = false;
  std::string temporary_;  // the temporary name, while there is one
  bool committed_ = false;
  bool listed_ = false;  // in the list that remove_unfinished walks
  ReplacingFile* next_unfinished_ = nullptr;
};

}  // namespace sngdump
