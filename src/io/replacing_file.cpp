#include <sngdump/io/replacing_file.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace sngdump {

namespace {

// The directory part of path, with its slash ("" for a bare name).
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The permissions a newly created file gets under the process's umask.
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// Renames from to to unless to exists.
int rename_no_replace(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  // Where the file system cannot rename without replacing, a hard link fails
  // as well when to exists.
  if (::link(from, to) != 0) return -1;
  ::unlink(from);
  return 0;
}

}  // namespace

std::unique_ptr<ReplacingFile> ReplacingFile::create(const std::string& path, int& error) {
  const std::size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string pattern = directory_of(path) + "." + base + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  // mkostemp makes the file private; the result gets the usual permissions.
  ::fchmod(fd, new_file_mode());
  return std::unique_ptr<ReplacingFile>(new ReplacingFile(path, name.data(), fd));
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(temporary_.c_str());
}

bool ReplacingFile::commit(bool replace, int& error) {
  // A file that takes the place of another is on the disk before the rename,
  // so that a crash cannot leave neither the old contents nor the new ones. A
  // new file has nothing to lose, and syncing each one would cost more than
  // writing it.
  struct stat existing {};
  if (replace && ::lstat(path_.c_str(), &existing) == 0 && ::fsync(fd_) != 0) {
    error = errno;
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    error = errno;
    return false;
  }
  const int renamed = replace ? std::rename(temporary_.c_str(), path_.c_str())
                              : rename_no_replace(temporary_.c_str(), path_.c_str());
  if (renamed != 0) {
    error = errno;
    return false;
  }
  committed_ = true;
  return true;
}

}  // namespace sngdump
