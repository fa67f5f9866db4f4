// What every program of the project shares: its name in its messages, the
// exit statuses, usage errors with their hint, --help and --version, text on
// standard output whose failed write is said, whether a run writes standard
// output at all, and the guards of a run (standard descriptors that were
// closed kept from the files it opens, files not yet in place removed on a
// signal, memory that runs out said as such).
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

  // Whether this run writes standard output: an input is compared with
  // standard output only then (see file_identity.h). True until the run
  // says otherwise, as it must before its first input is opened.
  bool writes_standard_output() const { return writes_standard_output_; }
  void set_writes_standard_output(bool writes) { writes_standard_output_ = writes; }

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
  bool writes_standard_output_ = true;
};

// Runs body as the whole of a program's main and returns its exit status.
// Before it: standard descriptors closed when the program started are
// filled (see fill_closed_standard_descriptors), a write to a reader that
// went away fails instead of killing the program, and SIGINT, SIGTERM,
// SIGHUP and SIGXFSZ (unless ignored when the program started) remove every
// file not yet in place, then end the program as the signal would. When
// memory runs out, what body made is undone as its scopes close and the run
// ends with "PROGRAM: out of memory", status 1.
int run_main(const char* name, MessageForm form, const std::function<int(Program&)>& body);

// run_main with the usual message form.
inline int run_main(const char* name, const std::function<int(Program&)>& body) {
  return run_main(name, MessageForm::program_first, body);
}

// Puts a file that cannot be used onto each of descriptors 0, 1 and 2 that is
// closed, so that no file the program opens becomes standard input, output
// or error unawares (an input opened as descriptor 1 would be taken for
// standard output, and output meant for standard output would go into it).
// A closed standard input gets /dev/null open for writing: a read of it
// fails. A closed standard output or error gets the read end of a pipe that
// nothing writes into: a write to it fails (EBADF), and is said and ends the
// run with status 1 as any failed write does; no name but /dev/stdout's (or
// /dev/stderr's) leads to that file. A descriptor that cannot be filled is
// left closed.
void fill_closed_standard_descriptors();

// Sets up what run_main sets up against signals; for tests of the handler.
void remove_unfinished_files_on_signals();

}  // namespace sngdump::cli
