// Reading a command line as every program with options reads it: getopt_long
// with --help and --version added, usage errors in one form, options named as
// the user wrote them, and numbers written in digits alone.
#pragma once

#include <getopt.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/program.h"

namespace sngdump::cli {

// Values of a program's long-only options start here; the ones below are
// taken by --help and --version.
inline constexpr int FIRST_LONG_ONLY = 258;

// What a program does with one of its options and its value (null when it
// takes none): nothing to go on, or the exit status to end with (after a
// usage error, say).
using OptionHandler = std::function<std::optional<int>(int option, const char* value)>;

// Reads the options of argv with getopt_long, short_options being the
// letters as getopt takes them and long_options the program's own (without
// the terminating entry). --help shows help, --version the version line; an
// unknown option, a missing value, a value given to an option that takes none
// or an ambiguous abbreviation is a usage error. Options and operands may come
// in any order; "--" ends the options. Returns the exit status to end with,
// or nothing when the operands are in operands.
std::optional<int> read_options(Program& program, int argc, char** argv, const char* short_options,
                                std::span<const option> long_options, const char* help,
                                const OptionHandler& take, std::vector<std::string>& operands);

// The option getopt_long just returned, as the user gave it: a long option as
// its argument says it ("--bogus"), a short one by its letter, also inside a
// cluster such as -fx ("-x"). previous_optind is optind before the call.
std::string option_as_given(char* const* argv, int previous_optind, int optind_now, int optopt_now);

// Reads text as a whole number first..last written in decimal digits alone:
// no sign, no blank, no other base.
bool read_number(const char* text, int first, int last, int& value);

// Reads a list of such numbers joined by commas ("0,2,5") into values, each
// added unless it is there already, so the order of first mention is kept.
bool read_number_list(const char* text, int first, int last, std::vector<int>& values);

// Adds value to values unless it is there already.
void add_once(std::vector<int>& values, int value);

}  // namespace sngdump::cli
