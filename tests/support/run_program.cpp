/*
 * Runs a program in a forked child and collects its output, exit status and peak memory. start
 * forks and redirects, drain reads the pipes to their end, and finish reaps the child; run_program
 * chains them in that order, with feed on a thread of its own when standard input is a pipe.
 * Reading has to come before waiting, because a child blocked on a full pipe never exits. The user
 * checks fork too, since a process that has given up root cannot take it back.
 */
#include "run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <thread>

namespace sngdump::support {

namespace {

// Reads both pipes until they close.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  // The error pipe is always counted, the output pipe only when there is one, so drain(-1, fd,
  // ...) ends as soon as that single pipe closes.
  int open = (out_fd >= 0 ? 1 : 0) + 1;
  if (out_fd < 0) fds[0].fd = -1;
  char buffer[65536];
  while (open > 0) {
    // Both pipes are polled together: reading one to its end first could leave the child blocked
    // on writing to the other. poll skips an entry whose descriptor is negative.
    if (::poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      // Zero is the end of a pipe. An error ends it too, which is how a pty master on Linux
      // reports (EIO) that the program's end has closed.
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

// A started child with the parent's ends of its output pipes (-1 where there
// is none).
struct Child {
  pid_t pid = -1;
  int out_fd = -1;
  int err_fd = -1;
  int in_fd = -1;  // the write end of a pipe on its standard input
};

// Writes bytes into fd and closes it; a reader that went away ends it early,
// without the SIGPIPE that would end the tests.
void feed(int fd, const std::string& bytes) {
  // Blocked before the first write, so that a closed pipe shows as a failed write. The mask
  // changes for the calling thread alone.
  sigset_t pipe_signal;
  ::sigemptyset(&pipe_signal);
  ::sigaddset(&pipe_signal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // A write to a closed pipe leaves SIGPIPE pending; the zero timeout takes it off, without
  // waiting when there is none.
  const timespec now{0, 0};
  ::sigtimedwait(&pipe_signal, nullptr, &now);
}

Child start(const std::string& program, const std::vector<std::string>& args,
            const RunOptions& options) {
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  // Close-on-exec, so that the program holds no end of its own pipes but the
  // ones it writes to: a reader that closes its end must be the last one.
  if (options.terminal) {
    // The master takes the place of the pipe's read end, so the code after this treats both alike.
    // O_NOCTTY keeps it from becoming the test's controlling terminal.
    out_pipe[0] = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (out_pipe[0] < 0 || ::grantpt(out_pipe[0]) != 0 || ::unlockpt(out_pipe[0]) != 0) {
      throw std::runtime_error("pty");
    }
    // Opened here, so that the terminal has its program's end from the start.
    out_pipe[1] = ::open(::ptsname(out_pipe[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (out_pipe[1] < 0) throw std::runtime_error("pty");
  } else if (options.stdout_path.empty() && ::pipe2(out_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  int in_pipe[2] = {-1, -1};
  if (options.stdin_pipe && ::pipe2(in_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  // The child leaves by execv or _exit, as exit would run the test process's own handlers and
  // flush its copied buffers a second time.
  if (pid == 0) {
    if (options.terminal || options.stdout_path.empty()) {
      ::dup2(out_pipe[1], STDOUT_FILENO);
    } else {
      const int flags = O_WRONLY | O_CREAT | (options.append ? O_APPEND : O_TRUNC);
      const int fd = ::open(options.stdout_path.c_str(), flags, 0644);
      if (fd < 0) ::_exit(127);
      ::dup2(fd, STDOUT_FILENO);
    }
    // When both inputs are set, stdin_path wins, its dup2 coming last.
    if (options.stdin_pipe) ::dup2(in_pipe[0], STDIN_FILENO);
    if (!options.stdin_path.empty()) {
      const int fd = ::open(options.stdin_path.c_str(), O_RDONLY);
      if (fd < 0) ::_exit(127);
      ::dup2(fd, STDIN_FILENO);
    }
    ::dup2(err_pipe[1], STDERR_FILENO);
    // A program ended by a signal leaves no core file in the test's directory.
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (options.file_size_limit >= 0) {
      // Unless the signal is asked for, writes past the limit fail with EFBIG
      // instead of killing the program.
      ::signal(SIGXFSZ, options.file_size_signal ? SIG_DFL : SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                         static_cast<rlim_t>(options.file_size_limit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.address_space_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.address_space_limit),
                         static_cast<rlim_t>(options.address_space_limit)};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    // Done after the redirections, so root opens those files and the user need not reach them.
    // setuid comes last because it gives up the right to do the other two; a failure gives status
    // 126.
    if (options.user) {
      const uid_t id = *options.user;
      if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) ::_exit(126);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  // The parent must drop its write ends, or drain would never see the end of the pipes.
  if (out_pipe[1] >= 0) ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (in_pipe[0] >= 0) ::close(in_pipe[0]);
  return {pid, out_pipe[0], err_pipe[0], in_pipe[1]};
}

// Waits for the child and fills in its status and peak memory.
void finish(pid_t pid, ProgramResult& result) {
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  // A child killed by SIGKILL, signal 9, gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.peak_rss_kib = usage.ru_maxrss;
}

}  // namespace

ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const RunOptions& options) {
  std::optional<ProgramCopy> copy;
  // Lives until run_program returns, as its destructor deletes the file that the child is running.
  if (options.user) copy.emplace(program, *options.user);
  // A user who may run neither gets the program itself, and status 127.
  const Child child = start(copy && !copy->path().empty() ? copy->path() : program, args, options);
  std::thread feeder;
  // On a thread, because input larger than the pipe holds would block here while the child blocks
  // on output that nobody reads.
  if (options.stdin_pipe) feeder = std::thread(feed, child.in_fd, *options.stdin_pipe);
  // Nothing is read during the call, so a child that fills a pipe stalls until the callback
  // returns.
  if (options.while_running) options.while_running(child.pid);
  ProgramResult result;
  drain(child.out_fd, child.err_fd, result.out, result.err);
  finish(child.pid, result);
  if (feeder.joinable()) feeder.join();
  return result;
}

ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::string& stdout_path) {
  return run_program(program, args, RunOptions{.stdout_path = stdout_path});
}

ProgramResult run_program_with_file_size_limit(const std::string& program,
                                               const std::vector<std::string>& args, long bytes) {
  return run_program(program, args, RunOptions{.file_size_limit = bytes});
}

ProgramResult run_program_closing_after_first_line(const std::string& program,
                                                   const std::vector<std::string>& args) {
  const Child child = start(program, args, RunOptions{});
  ProgramResult result;
  char buffer[4096];
  while (result.out.find('\n') == std::string::npos) {
    const ssize_t n = ::read(child.out_fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(child.out_fd);
  // Only errors are left to read. A program that writes on with SIGPIPE at its default ends with
  // status 141, 128 + 13.
  drain(-1, child.err_fd, result.out, result.err);
  finish(child.pid, result);
  return result;
}

ProgramCopy::ProgramCopy(const std::string& program, uid_t user) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "sngdump-program-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  dir_ = pattern;
  namespace fs = std::filesystem;
  // mkdtemp makes the directory 0700 and copy_file carries over the program's own mode, so both
  // are opened up for user to enter and run.
  const fs::perms open_to_all = fs::perms::owner_all | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec;
  fs::permissions(dir_, open_to_all);
  const std::string copied = dir_ + "/" + fs::path(program).filename().string();
  fs::copy_file(program, copied);
  fs::permissions(copied, open_to_all);
  if (user_may_access(user, copied, X_OK)) {
    path_ = copied;
  } else if (user_may_access(user, program, X_OK)) {
    path_ = program;
  }
}

ProgramCopy::~ProgramCopy() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

bool user_may_access(uid_t user, const std::string& path, int mode) {
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // access checks the real user id, which setuid changes too when root calls it. Exit code 2, a
    // failed switch, counts as no access.
    if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(2);
    ::_exit(::access(path.c_str(), mode) == 0 ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string missing_for_user(uid_t user, const std::vector<std::string>& paths, int mode,
                             const std::string& program) {
  const std::string who = "user " + std::to_string(user);
  std::string missing;
  for (const std::string& path : paths) {
    if (!user_may_access(user, path, mode)) {
      missing = who + " cannot reach " + path +
                " (is TMPDIR a directory that only its owner may enter?): the part of the test "
                "that runs as that user is skipped";
      break;
    }
  }
  // This makes a real copy, tries it, and deletes it again by the end of the condition.
  if (missing.empty() && !program.empty() && ProgramCopy(program, user).path().empty()) {
    missing = who + " may run neither " + program + " nor a copy of it in " +
              std::filesystem::temp_directory_path().string() +
              ": the part of the test that runs as that user is skipped";
  }
  // ADD_FAILURE records the failure and goes on, so the caller still gets the text to skip with.
  if (!missing.empty() && std::getenv("SNGDUMP_TEST_REQUIRE_NOBODY") != nullptr) {
    ADD_FAILURE() << missing << " (SNGDUMP_TEST_REQUIRE_NOBODY is set)";
  }
  return missing;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sngdump-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  dir_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

}  // namespace sngdump::support
