/*
 * Compares files by the numbers stat and fstat report, so two names of one file match without a
 * look at the paths. A failed call gives a default identity, which matches nothing.
 */
#include "cli/file_identity.h"

namespace sngdump::cli {

bool FileIdentity::same_as(const FileIdentity& other) const {
  // Two unknown identities hold the same zeros and would otherwise compare equal.
  if (!known || !other.known) return false;
  // Two device files of one block device reach the same bytes.
  if (S_ISBLK(mode) && S_ISBLK(other.mode)) return device_number == other.device_number;
  return device == other.device && inode == other.inode;
}

FileIdentity identity_of(const struct stat& info) {
  // Filled by position: st_dev and st_rdev share a type, so swapping them would still compile.
  return {info.st_dev, info.st_ino, info.st_mode, info.st_rdev, true};
}

FileIdentity identity_of_descriptor(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return {};
  return identity_of(info);
}

FileIdentity identity_of_path(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return identity_of(info);
}

bool input_is_output(const FileIdentity& input, const FileIdentity& standard_output,
                     bool standard_output_written) {
  if (!standard_output_written) return false;
  if (!S_ISREG(input.mode) && !S_ISBLK(input.mode)) return false;
  return input.same_as(standard_output);
}

}  // namespace sngdump::cli
