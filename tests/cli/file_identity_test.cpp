// The rule for an input that is the output, fed what a stat says of each
// kind of file: the same regular file, a block device by one name or two,
// devices and pipes that never give the same bytes twice, standard output
// closed, and runs that never write standard output.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/file_identity.h"
#include "run_program.h"

namespace sngdump {
namespace {

using cli::FileIdentity;
using cli::identity_of;
using cli::input_is_output;

// What a stat says of a file of kind on file system device, as inode, that
// stands for the device device_number when it is a device file.
FileIdentity stat_of(mode_t kind, dev_t device, ino_t inode, dev_t device_number = 0) {
  struct stat info {};
  info.st_mode = kind | 0644;
  info.st_dev = device;
  info.st_ino = inode;
  info.st_rdev = device_number;
  return identity_of(info);
}

const dev_t DISK = ::makedev(8, 1);
const dev_t DEVICES = ::makedev(0, 5);  // the file system of /dev
const dev_t LOOP0 = ::makedev(7, 0);
const dev_t LOOP1 = ::makedev(7, 1);

TEST(InputIsOutput, OnlyTheInputsBytesWrittenInThisRun) {
  struct Case {
    const char* what;
    FileIdentity input;
    FileIdentity standard_output;
    bool written;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"the same regular file", stat_of(S_IFREG, DISK, 12), stat_of(S_IFREG, DISK, 12), true, true},
      {"another regular file", stat_of(S_IFREG, DISK, 12), stat_of(S_IFREG, DISK, 13), true, false},
      {"the same inode on another file system", stat_of(S_IFREG, DISK, 12),
       stat_of(S_IFREG, ::makedev(8, 2), 12), true, false},
      {"the same block device", stat_of(S_IFBLK, DEVICES, 40, LOOP0),
       stat_of(S_IFBLK, DEVICES, 40, LOOP0), true, true},
      {"one block device by two names", stat_of(S_IFBLK, DEVICES, 40, LOOP0),
       stat_of(S_IFBLK, DISK, 77, LOOP0), true, true},
      {"two block devices", stat_of(S_IFBLK, DEVICES, 40, LOOP0),
       stat_of(S_IFBLK, DEVICES, 41, LOOP1), true, false},
      {"a block device and a character device of its number", stat_of(S_IFBLK, DEVICES, 40, LOOP0),
       stat_of(S_IFCHR, DEVICES, 41, LOOP0), true, false},
      {"the same character device", stat_of(S_IFCHR, DEVICES, 4, ::makedev(1, 3)),
       stat_of(S_IFCHR, DEVICES, 4, ::makedev(1, 3)), true, false},
      {"the same named pipe", stat_of(S_IFIFO, DISK, 30), stat_of(S_IFIFO, DISK, 30), true, false},
      {"the same socket", stat_of(S_IFSOCK, DISK, 31), stat_of(S_IFSOCK, DISK, 31), true, false},
      {"standard output closed", stat_of(S_IFREG, DISK, 12), FileIdentity{}, true, false},
      {"the same regular file, standard output not written", stat_of(S_IFREG, DISK, 12),
       stat_of(S_IFREG, DISK, 12), false, false},
      {"the same block device, standard output not written", stat_of(S_IFBLK, DEVICES, 40, LOOP0),
       stat_of(S_IFBLK, DEVICES, 40, LOOP0), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(input_is_output(c.input, c.standard_output, c.written), c.refused);
  }
}

TEST(InputIsOutput, AMadeNameOfABlockDeviceIsThatDevice) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a device file needs root";
  // Two names made here of one unbound loop device, which holds no bytes.
  support::TempDir dir;
  const std::string first = dir.path("first");
  const std::string second = dir.path("second");
  ASSERT_EQ(::mknod(first.c_str(), S_IFBLK | 0600, ::makedev(7, 255)), 0);
  ASSERT_EQ(::mknod(second.c_str(), S_IFBLK | 0600, ::makedev(7, 255)), 0);
  const FileIdentity input = cli::identity_of_path(first);
  ASSERT_TRUE(input.known);
  EXPECT_TRUE(input_is_output(input, cli::identity_of_path(second), true));
  EXPECT_FALSE(input_is_output(input, cli::identity_of_path("/dev/null"), true));
}

}  // namespace
}  // namespace sngdump
