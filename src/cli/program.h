// What every program of the project shares: its name in its messages, the
// exit statuses, usage errors with their hint, --help and --version, text on
// standard output whose failed write is said, and the guards of a run (files
// not yet in place removed on a signal, memory that runs out said as such).
#pragma once

#include <functional>
#include <string_view>

#include <sngdump/io/output_sink.h>

namespace sngdump::cli {

// Exit statuses.
inline constexpr int EXIT_DONE = 0;    // everything asked for was done
inline constexpr int EXIT_FAILED = 1;  // an input or a target refused, or a write failed
inline constexpr int EXIT_USAGE = 2;   // the command line is wrong

// How a message about a file reads.
enum class MessageForm {
  program_first,  // "PROGRAM: FILE: reason", as the GNU tools say it
  file_first,     // "FILE: reason", as the listing has always said it
};

// One run of a program: its name and its standard error.
class Program {
 public:
  explicit Program(const char* name, MessageForm form = MessageForm::program_first);

  const char* name() const { return name_; }
  OutputSink& err() { return err_; }

  // "PROGRAM: TEXT\n".
  void say(std::string_view text);

  // "PROGRAM: SUBJECT: REASON\n" (or "SUBJECT: REASON\n" in the file-first
  // form); SUBJECT is a file as given, or "standard output".
  void say(std::string_view subject, std::string_view reason);

  // The same with the platform's text for the errno value error.
  void say_error(std::string_view subject, int error);

  // "PROGRAM: SUBJECT PREDICATE\n" (or "SUBJECT PREDICATE\n" in the
  // file-first form), a sentence about a file: "FILE is not a KORG song
  // file".
  void say_that(std::string_view subject, std::string_view predicate);

  // "PROGRAM: MESSAGE\n" and "Try 'PROGRAM --help' for more information.\n";
  // returns EXIT_USAGE.
  int usage_error(std::string_view message);

  // Writes out what out (a sink on standard output) holds. A failed write is
  // said ("PROGRAM: standard output: reason"), except that a reader that went
  // away ends the program quietly. Returns true when all of it went out.
  bool finish_standard_output(OutputSink& out);

  // Writes text on standard output, as --help does; returns the exit status.
  int show(std::string_view text);

  // Writes "PROGRAM (sngdump) VERSION" on standard output; returns the exit
  // status.
  int show_version();

 private:
  const char* name_;
  MessageForm form_;
  OutputSink err_;
};

// Runs body as the whole of a program's main and returns its exit status.
// Before it: a write to a reader that went away fails instead of killing the
// program, and SIGINT, SIGTERM, SIGHUP and SIGXFSZ (unless ignored when the
// program started) remove every file not yet in place, then end the program
// as the signal would. When memory runs out, what body made is undone as its
// scopes close and the run ends with "PROGRAM: out of memory", status 1.
int run_main(const char* name, MessageForm form, const std::function<int(Program&)>& body);

// run_main with the usual message form.
inline int run_main(const char* name, const std::function<int(Program&)>& body) {
  return run_main(name, MessageForm::program_first, body);
}

// Sets up what run_main sets up against signals; for tests of the handler.
void remove_unfinished_files_on_signals();

}  // namespace sngdump::cli
