// A file written whole before it takes its name: what is in the directory
// after a commit, after a failure and after remove_unfinished, the mode and
// owner of the new file, and names near the limit, for both kinds of storage.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "program_test.h"
#include "run_program.h"
#include <sngdump/io/replacing_file.h>

namespace sngdump {
namespace {

using support::files_in;
using support::read_text;
using Storage = ReplacingFile::Storage;

using support::NOBODY;

class ReplacingFileTest : public ::testing::TestWithParam<Storage> {
 protected:
  // Makes the file for path and writes text into it; null on failure.
  std::unique_ptr<ReplacingFile> write(const std::string& path, const std::string& text) {
    NewReplacingFile made = ReplacingFile::create(path, GetParam());
    EXPECT_EQ(made.fault, FileFault::none) << std::strerror(made.error);
    std::unique_ptr<ReplacingFile> file = std::move(made.file);
    if (file == nullptr) return nullptr;
    EXPECT_EQ(file->named(), GetParam() == Storage::named);
    EXPECT_EQ(::write(file->fd(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    return file;
  }

  // Writes text to path and commits it; the errno value of a failed commit,
  // else 0.
  int write_whole(const std::string& path, const std::string& text, bool replace) {
    std::unique_ptr<ReplacingFile> file = write(path, text);
    if (file == nullptr) return -1;
    const FileResult committed = file->commit(replace);
    EXPECT_EQ(committed.fault == FileFault::none, committed.error == 0);
    if (committed.fault != FileFault::none) {
      EXPECT_EQ(committed.fault, FileFault::cannot_put_in_place);
    }
    return committed.error;
  }

  static struct stat stat_of(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
  }

  support::TempDir dir_;
};

TEST_P(ReplacingFileTest, ANewFileAppearsWholeWithTheUsualMode) {
  const std::string path = dir_.path("new.mid");
  {
    const auto file = write(path, "contents");
    // Nothing under the target's name until the commit.
    EXPECT_FALSE(std::filesystem::exists(path));
    const FileResult committed = file->commit(false);
    ASSERT_EQ(committed.fault, FileFault::none) << std::strerror(committed.error);
  }
  EXPECT_EQ(read_text(path), "contents");
  EXPECT_EQ(files_in(dir_.path("")), (std::set<std::string>{"new.mid"}));
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(stat_of(path).st_mode & 07777, 0666 & ~mask);
}

TEST_P(ReplacingFileTest, NothingIsLeftOfAFileThatIsNotCommitted) {
  const std::string path = dir_.path("target");
  std::ofstream(path) << "old";
  // Given up before the commit.
  write(path, "new").reset();
  // A commit that may not replace what is there.
  EXPECT_EQ(write_whole(path, "new", false), EEXIST);
  // A commit into a directory that went away.
  const std::string gone = dir_.path("gone/target");
  std::filesystem::create_directory(dir_.path("gone"));
  {
    const auto file = write(gone, "new");
    std::filesystem::remove_all(dir_.path("gone"));
    ASSERT_NE(file, nullptr);
    const FileResult committed = file->commit(false);
    EXPECT_EQ(committed.fault, FileFault::cannot_put_in_place);
    EXPECT_NE(committed.error, 0);
  }
  // A file made in a directory that is not there.
  const NewReplacingFile nowhere = ReplacingFile::create(gone, GetParam());
  EXPECT_EQ(nowhere.fault, FileFault::cannot_make);
  EXPECT_EQ(nowhere.error, ENOENT);
  EXPECT_EQ(nowhere.file, nullptr);
  EXPECT_EQ(read_text(path), "old");
  EXPECT_EQ(files_in(dir_.path("")), (std::set<std::string>{"target"}));
}

TEST_P(ReplacingFileTest, AReplacedFileKeepsItsModeAndOwner) {
  const std::string path = dir_.path("private.json");
  const bool root = ::geteuid() == 0;
  // Set-user-ID, set-group-ID and sticky as well as the bits of access: the
  // file is the user's own, of the user's group.
  for (const mode_t mode : std::vector<mode_t>{0640, 04755, 02750, 01644, 07777}) {
    SCOPED_TRACE(mode);
    std::ofstream(path) << "old";
    if (root) {
      ASSERT_EQ(::chown(path.c_str(), NOBODY, NOBODY), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ASSERT_EQ(write_whole(path, "new", true), 0);
    EXPECT_EQ(read_text(path), "new");
    const struct stat info = stat_of(path);
    EXPECT_EQ(info.st_mode & 07777, mode);
    EXPECT_EQ(info.st_uid, root ? NOBODY : ::geteuid());
    EXPECT_EQ(files_in(dir_.path("")), (std::set<std::string>{"private.json"}));
  }
}

TEST_P(ReplacingFileTest, AUserWhoMayNotGiveTheOwnerStillReplacesTheFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run a part of the test as nobody";
  // Root's file in a directory that anyone may write: nobody replaces it and
  // owns the new file, which keeps every bit of the mode that nobody may
  // set. In a set-group-ID directory of root's group the new file is of that
  // group, which nobody is not in: its set-group-ID bit goes, and the file is
  // still written.
  ::chmod(dir_.path("").c_str(), 0777);
  const std::string missing = support::missing_for_user(NOBODY, {dir_.path("")}, W_OK | X_OK);
  if (!missing.empty()) GTEST_SKIP() << missing;
  struct Case {
    const char* what;
    mode_t directory;
    mode_t mode;
    mode_t kept;
  };
  const std::vector<Case> cases = {
      {"a directory anyone may write", 0777, 0604, 0604},
      {"set-user-ID, set-group-ID and sticky", 0777, 07604, 07604},
      {"a set-group-ID directory of another group", 02777, 06644, 04644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::chmod(dir_.path("").c_str(), c.directory);
    const std::string path = dir_.path("shared.json");
    std::ofstream(path) << "old";
    ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) {
        ::_exit(2);
      }
      const auto file = ReplacingFile::create(path, GetParam()).file;
      if (file == nullptr || ::write(file->fd(), "new", 3) != 3) ::_exit(3);
      ::_exit(file->commit(true).fault == FileFault::none ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_text(path), "new");
    const struct stat info = stat_of(path);
    EXPECT_EQ(info.st_uid, NOBODY);
    EXPECT_EQ(info.st_mode & 07777, c.kept);
    EXPECT_EQ(files_in(dir_.path("")), (std::set<std::string>{"shared.json"}));
  }
}

TEST_P(ReplacingFileTest, ANameNearTheLimitIsWrittenAndReplaced) {
  const std::string name = std::string(250, 'a') + ".json";
  const std::string path = dir_.path(name);
  ASSERT_EQ(write_whole(path, "first", false), 0);
  ASSERT_EQ(write_whole(path, "second", true), 0);
  EXPECT_EQ(read_text(path), "second");
  EXPECT_EQ(files_in(dir_.path("")), (std::set<std::string>{name}));
}

INSTANTIATE_TEST_SUITE_P(Storages, ReplacingFileTest,
                         ::testing::Values(Storage::unnamed_where_possible, Storage::named),
                         [](const auto& storage) {
                           return storage.param == Storage::named ? "Named" : "Unnamed";
                         });

TEST(ReplacingFileRemoval, RemovesTheTemporaryFilesOfFilesNotInPlace) {
  support::TempDir dir;
  const auto first = ReplacingFile::create(dir.path("a"), Storage::named).file;
  const auto second = ReplacingFile::create(dir.path("b"), Storage::named).file;
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(files_in(dir.path("")).size(), 2u);
  ReplacingFile::remove_unfinished();
  EXPECT_TRUE(files_in(dir.path("")).empty());
  // Committed files are not touched.
  const auto third = ReplacingFile::create(dir.path("c"), Storage::named).file;
  ASSERT_EQ(third->commit(false).fault, FileFault::none);
  ReplacingFile::remove_unfinished();
  EXPECT_EQ(files_in(dir.path("")), (std::set<std::string>{"c"}));
}

}  // namespace
}  // namespace sngdump
