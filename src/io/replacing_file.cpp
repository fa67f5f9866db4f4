#include <sngdump/io/replacing_file.h>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace sngdump {

namespace {

// The longest name a directory entry may have on the usual file systems.
constexpr std::size_t NAME_LIMIT = 255;

// What a temporary name adds to the target's name: "." before, ".XXXXXX" after.
constexpr std::size_t TEMPORARY_MARKS = 8;

// The files whose temporary name exists, for remove_unfinished. Changed only
// while every signal is held back, so that a handler sees it whole.
ReplacingFile* unfinished_files = nullptr;

// Holds back every signal while it lives.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    ::sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &before_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// The directory part of path, with its slash ("" for a bare name).
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// ".NAME.XXXXXX" beside path, NAME cut so that the whole stays within the
// limit of a name: a target whose name is near the limit can still be written.
std::string temporary_pattern(const std::string& path) {
  const std::string directory = directory_of(path);
  std::string base = path.substr(directory.size());
  if (base.size() > NAME_LIMIT - TEMPORARY_MARKS) base.resize(NAME_LIMIT - TEMPORARY_MARKS);
  return directory + "." + base + ".XXXXXX";
}

// Replaces the six X at the end of pattern with letters and digits picked at
// random.
void fill_pattern(std::string& pattern) {
  static constexpr char LETTERS[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char noise[6] = {};
  if (::getrandom(noise, sizeof noise, 0) != static_cast<ssize_t>(sizeof noise)) {
    // Unlikely; the process and the clock still tell runs apart.
    const auto seed = static_cast<unsigned long>(::getpid()) ^
                      static_cast<unsigned long>(std::time(nullptr)) ^
                      reinterpret_cast<std::uintptr_t>(&pattern);
    for (std::size_t i = 0; i < sizeof noise; ++i) {
      noise[i] = static_cast<unsigned char>(seed >> (8 * i));
    }
  }
  const std::size_t at = pattern.size() - sizeof noise;
  for (std::size_t i = 0; i < sizeof noise; ++i) {
    pattern[at + i] = LETTERS[noise[i] % (sizeof LETTERS - 1)];
  }
}

// The path through which an open file without a name can be linked.
std::string descriptor_path(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// The permissions a newly created file gets under the process's umask.
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// The fault of a step of putting the file in place, with the errno value the
// step left.
FileResult not_in_place() {
  return {FileFault::cannot_put_in_place, errno};
}

// Renames from to to unless to exists.
FileResult rename_no_replace(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return not_in_place();
#endif
  // Where the file system cannot rename without replacing, a hard link fails
  // as well when to exists.
  if (::link(from, to) != 0) return not_in_place();
  ::unlink(from);
  return {};
}

// Puts the rename that replaced a file in path's directory on the disk. The
// new file is in place already, so a failure here changes nothing.
void sync_directory(const std::string& path) {
  const std::string directory = directory_of(path);
  const int fd =
      ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

ReplacingFile::ReplacingFile(std::string path, int fd, bool named, std::string temporary)
    : path_(std::move(path)), fd_(fd), named_(named), temporary_(std::move(temporary)) {}

NewReplacingFile ReplacingFile::create(const std::string& path, Storage storage) {
  if (storage == Storage::unnamed_where_possible) {
    const std::string directory = directory_of(path);
    const int fd =
        ::open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // Linked into place later through /proc; without it, a name is needed.
      if (::access(descriptor_path(fd).c_str(), F_OK) == 0) {
        return {.file = std::unique_ptr<ReplacingFile>(new ReplacingFile(path, fd, false, {}))};
      }
      ::close(fd);
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      // The directory cannot take any new file: a temporary name fails alike.
      return {FileFault::cannot_make, errno, nullptr};
    }
  }
  // Made before the file, so that nothing can fail between making the file
  // and listing it for removal.
  std::unique_ptr<ReplacingFile> file(new ReplacingFile(path, -1, true, temporary_pattern(path)));
  const SignalsHeld held;
  file->fd_ = ::mkostemp(file->temporary_.data(), O_CLOEXEC);
  if (file->fd_ < 0) return {FileFault::cannot_make, errno, nullptr};
  file->enlist();
  return {.file = std::move(file)};
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (listed_) {
    const SignalsHeld held;
    ::unlink(temporary_.c_str());
    delist();
  }
}

FileResult ReplacingFile::commit(bool replace) {
  struct stat existing {};
  const bool there = ::lstat(path_.c_str(), &existing) == 0;
  const bool replacing = replace && there;
  if (replacing && S_ISREG(existing.st_mode)) {
    // Owner first: a change of owner clears set-user-ID bits set before it.
    if (::fchown(fd_, existing.st_uid, existing.st_gid) != 0 &&
        ::fchown(fd_, static_cast<uid_t>(-1), existing.st_gid) != 0) {
      // Not permitted: the file stays the process's own.
    }
    // Then every permission bit, set-user-ID, set-group-ID and sticky too.
    // Where the process may not set one, the system clears it or refuses
    // the change; refused, the file keeps at least the bits of access.
    if (::fchmod(fd_, existing.st_mode & 07777) != 0) ::fchmod(fd_, existing.st_mode & 0777);
  } else {
    ::fchmod(fd_, new_file_mode());
  }
  // A file that takes the place of another is on the disk before the rename,
  // so that a crash cannot leave neither the old contents nor the new ones. A
  // new file has nothing to lose, and syncing each one would cost more than
  // writing it.
  if (replacing && ::fsync(fd_) != 0) return not_in_place();
  const FileResult put = named_ ? rename_named(replace) : link_unnamed(replace, replacing);
  if (put.fault != FileFault::none) return put;
  committed_ = true;
  if (replacing) sync_directory(path_);
  return {};
}

FileResult ReplacingFile::rename_named(bool replace) {
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return not_in_place();
  if (replace) {
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) return not_in_place();
  } else if (const FileResult renamed = rename_no_replace(temporary_.c_str(), path_.c_str());
             renamed.fault != FileFault::none) {
    return renamed;
  }
  const SignalsHeld held;
  delist();
  return {};
}

FileResult ReplacingFile::link_unnamed(bool replace, bool replacing) {
  const std::string self = descriptor_path(fd_);
  bool linked = false;
  if (!replacing) {
    linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0;
    if (!linked && (errno != EEXIST || !replace)) return not_in_place();
  }
  if (!linked) {
    // A link cannot replace a file: link under a temporary name, then rename
    // that over the file.
    temporary_ = temporary_pattern(path_);
    for (int attempt = 0;; ++attempt) {
      fill_pattern(temporary_);
      const SignalsHeld held;
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        enlist();
        break;
      }
      if (errno != EEXIST || attempt == 100) return not_in_place();
    }
    // Where this fails, the destructor removes the temporary name.
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) return not_in_place();
    const SignalsHeld held;
    delist();
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const FileResult closed = not_in_place();
    // A new file that did not arrive whole is taken away again.
    if (!replacing) ::unlink(path_.c_str());
    return closed;
  }
  return {};
}

void ReplacingFile::enlist() {
  next_unfinished_ = unfinished_files;
  unfinished_files = this;
  listed_ = true;
}

void ReplacingFile::delist() {
  for (ReplacingFile** at = &unfinished_files; *at != nullptr; at = &(*at)->next_unfinished_) {
    if (*at == this) {
      *at = next_unfinished_;
      break;
    }
  }
  listed_ = false;
}

void ReplacingFile::remove_unfinished() {
  for (const ReplacingFile* file = unfinished_files; file != nullptr;
       file = file->next_unfinished_) {
    ::unlink(file->temporary_.c_str());
  }
}

}  // namespace sngdump
