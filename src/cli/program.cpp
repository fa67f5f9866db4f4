#include "cli/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>
#include <optional>

#include <sngdump/io/replacing_file.h>

namespace sngdump::cli {

namespace {

// The signals after which nothing unfinished is left behind.
constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

extern "C" void remove_unfinished_and_end(int signal_number) {
  ReplacingFile::remove_unfinished();
  // Then the signal does what it would have done: the handler was reset to
  // the default as it was entered, so the signal raised again ends the
  // program (at once, or as the handler returns).
  ::raise(signal_number);
}

// Writes text whole on standard error without allocating.
void write_unbuffered(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A file that cannot be used on the closed descriptor fd, the lowest one
// that is closed, as the description of fill_closed_standard_descriptors
// says; -1 when none can be made.
int unusable_file_for(int fd) {
  if (fd == STDIN_FILENO) return ::open("/dev/null", O_WRONLY);
  int ends[2] = {-1, -1};
  if (::pipe(ends) != 0) return -1;
  // The read end took the lowest free descriptor, fd itself; the write end
  // goes, so that a read of it would end at once.
  ::close(ends[1]);
  return ends[0];
}

}  // namespace

void fill_closed_standard_descriptors() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Every lower descriptor is open by now, so the file made lands on fd.
    const int made = unusable_file_for(fd);
    if (made >= 0 && made != fd) {
      ::dup2(made, fd);
      ::close(made);
    }
  }
}

void remove_unfinished_files_on_signals() {
  for (const int signal_number : CLEANUP_SIGNALS) {
    struct sigaction before {};
    ::sigaction(signal_number, nullptr, &before);
    // A signal ignored by whoever started the program stays ignored.
    if (before.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = remove_unfinished_and_end;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    ::sigaction(signal_number, &action, nullptr);
  }
}

Program::Program(const char* name, MessageForm form)
    : name_(name), form_(form), err_(STDERR_FILENO) {}

void Program::say(std::string_view text) {
  err_.write(name_);
  err_.write(": ");
  err_.write(text);
  err_.put('\n');
}

void Program::say(std::string_view subject, std::string_view reason) {
  if (form_ == MessageForm::program_first) {
    err_.write(name_);
    err_.write(": ");
  }
  err_.write(subject);
  err_.write(": ");
  err_.write(reason);
  err_.put('\n');
}

void Program::say_that(std::string_view subject, std::string_view predicate) {
  if (form_ == MessageForm::program_first) {
    err_.write(name_);
    err_.write(": ");
  }
  err_.write(subject);
  err_.put(' ');
  err_.write(predicate);
  err_.put('\n');
}

void Program::say_error(std::string_view subject, int error) {
  say(subject, std::strerror(error));
}

int Program::usage_error(std::string_view message) {
  say(message);
  err_.print("Try '%s --help' for more information.\n", name_);
  return EXIT_USAGE;
}

bool Program::finish_standard_output(OutputSink& out) {
  if (out.flush()) return true;
  // A reader that closed the pipe chose to stop reading: end quietly.
  if (out.error() != EPIPE) say_error("standard output", out.error());
  return false;
}

int Program::show(std::string_view text) {
  OutputSink out(STDOUT_FILENO);
  out.write(text);
  return finish_standard_output(out) ? EXIT_DONE : EXIT_FAILED;
}

int Program::show_version() {
  OutputSink out(STDOUT_FILENO);
  out.print("%s (sngdump) %s\n", name_, SNGDUMP_VERSION);
  return finish_standard_output(out) ? EXIT_DONE : EXIT_FAILED;
}

int run_main(const char* name, MessageForm form, const std::function<int(Program&)>& body) {
  fill_closed_standard_descriptors();
  std::signal(SIGPIPE, SIG_IGN);
  remove_unfinished_files_on_signals();
  std::optional<Program> program;
  try {
    program.emplace(name, form);
    return body(*program);
  } catch (const std::bad_alloc&) {
    // Every scope of body has closed: its files not yet in place are gone.
    // What the program said before goes out first; this line needs no memory.
    if (program) program->err().flush();
    write_unbuffered(name);
    write_unbuffered(": out of memory\n");
    return EXIT_FAILED;
  }
}

}  // namespace sngdump::cli
