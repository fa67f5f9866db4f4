// Reading a command line as every program with options reads it: getopt_long
// with --help and --version added, to the options and to the help text alike,
// usage errors in one form, options named as the user wrote them, and numbers
// written in digits alone. Every such program has one shape (see Command):
// its main states the help, the option table and what each option does to the
// program's request; the program's own file holds the request, its usage
// checks and the run.
#pragma once

#include <getopt.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/program.h"

namespace sngdump::cli {

// Values of a program's long-only options start here; the ones below are
// taken by --help and --version.
inline constexpr int FIRST_LONG_ONLY = 258;

// The text --help shows, in two parts. options holds the usage line, what
// the program does, and its own option lines; the lines of --help and
// --version follow them, their descriptions in the column of the program's
// own, and then, after an empty line, notes (the rest, such as the exit
// statuses), when there are any.
struct HelpText {
  std::string_view options;
  std::string_view notes;
};

// The whole help text: options, the lines of --help and --version, notes.
std::string help_with_standard_options(const HelpText& help);

// What a program does with one of its options and its value (null when it
// takes none): nothing to go on, or the exit status to end with (after a
// usage error, say).
using OptionHandler = std::function<std::optional<int>(int option, const char* value)>;

// Reads the options of argv with getopt_long, short_options being the
// letters as getopt takes them and long_options the program's own (without
// the terminating entry). --help shows help with the lines of --help and
// --version in it, --version the version line; an
// unknown option, a missing value, a value given to an option that takes none
// or an ambiguous abbreviation is a usage error. Options and operands may come
// in any order; "--" ends the options. Returns the exit status to end with,
// or nothing when the operands are in operands.
std::optional<int> read_options(Program& program, int argc, char** argv, const char* short_options,
                                std::span<const option> long_options, const HelpText& help,
                                const OptionHandler& take, std::vector<std::string>& operands);

// The option getopt_long just returned, as the user gave it: a long option as
// its argument says it ("--bogus"), a short one by its letter, also inside a
// cluster such as -fx ("-x"). previous_optind is optind before the call.
std::string option_as_given(char* const* argv, int previous_optind, int optind_now, int optopt_now);

// Reads text as a whole number first..last written in decimal digits alone:
// no sign, no blank, no other base. Nothing for any other text.
std::optional<int> read_number(const char* text, int first, int last);

// Reads a list of such numbers joined by commas ("0,2,5"): the numbers in the
// order of their first mention, each once. Nothing unless every item is one.
std::optional<std::vector<int>> read_number_list(const char* text, int first, int last);

// Adds value to values unless it is there already.
void add_once(std::vector<int>& values, int value);

// A program with options, as its main states it: its name in messages, its
// help, its options, what it does to its request with each option and where
// the operands go, the usage checks of the whole request (the status to end
// with, or nothing to go on), and the run, which returns the exit status.
template <typename Request>
struct Command {
  const char* name;
  HelpText help;
  const char* short_options;
  std::span<const option> long_options;
  std::optional<int> (*take_option)(Program& program, Request& request, int option,
                                    const char* value);
  std::vector<std::string> Request::*operands;
  std::optional<int> (*check)(Program& program, const Request& request);
  int (*run)(Program& program, const Request& request);
};

// The whole of a main: reads the options into a request, checks it and runs
// it, inside run_main. Returns the exit status.
template <typename Request>
int run_command(const Command<Request>& command, int argc, char** argv) {
  return run_main(command.name, [&](Program& program) {
    Request request;
    const auto take = [&](int option, const char* value) {
      return command.take_option(program, request, option, value);
    };
    if (const std::optional<int> status =
            read_options(program, argc, argv, command.short_options, command.long_options,
                         command.help, take, request.*command.operands)) {
      return *status;
    }
    if (const std::optional<int> status = command.check(program, request)) return *status;
    return command.run(program, request);
  });
}

}  // namespace sngdump::cli
