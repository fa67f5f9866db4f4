#include "cli/options.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace sngdump::cli {

namespace {

// The values of --help and --version.
constexpr int OPTION_HELP = 256;
constexpr int OPTION_VERSION = 257;
static_assert(FIRST_LONG_ONLY > OPTION_VERSION);

// The options every program adds to its own, as its help shows them.
constexpr std::string_view HELP_OPTION = "      --help";
constexpr std::string_view HELP_DESCRIPTION = "display this help and exit\n";
constexpr std::string_view VERSION_OPTION = "      --version";
constexpr std::string_view VERSION_DESCRIPTION = "output version information and exit\n";

// The column in which the descriptions of options start: where the text
// follows the option, after two blanks or more, on the last option line
// ("  -f, --force         replace ...") of options that has a description. At least two blanks
// follow --version.
std::size_t description_column(std::string_view options) {
  constexpr std::size_t LEAST = VERSION_OPTION.size() + 2;
  std::size_t column = LEAST;
  for (std::size_t start = 0; start < options.size();) {
    std::size_t end = options.find('\n', start);
    if (end == std::string_view::npos) end = options.size();
    const std::string_view line = options.substr(start, end - start);
    start = end + 1;
    // An option line starts "  -x, --name" or "      --name".
    if (!line.starts_with("  -") && !line.starts_with("      --")) continue;
    const std::size_t gap = line.find("  ", line.find('-'));
    if (gap == std::string_view::npos) continue;
    const std::size_t text = line.find_first_not_of(' ', gap);
    if (text == std::string_view::npos) continue;
    column = std::max(text, LEAST);
  }
  return column;
}

// An option and its description in the column.
void add_option_line(std::string& help, std::string_view option, std::string_view description,
                     std::size_t column) {
  help += option;
  help.append(column - option.size(), ' ');
  help += description;
}

// The usage error of an option getopt_long refused: unknown, ambiguous, or
// given a value it does not take. getopt_long tells these apart only in its
// own messages, so the long options are looked up again here.
int refused_option(Program& program, std::span<const option> options, const std::string& given) {
  if (given.rfind("--", 0) == 0) {
    const std::string_view written = std::string_view(given).substr(2);
    // Without a '=' find returns npos and substr keeps the whole text, so --output and --output=x
    // both give the name "output".
    const std::string_view name = written.substr(0, written.find('='));
    std::vector<const option*> matches;
    for (const option& o : options) {
      if (o.name == nullptr) continue;
      // An exact name wins over longer names that begin with it, so prefix matches gathered so far
      // are dropped.
      if (name == o.name) {
        matches = {&o};
        break;
      }
      if (std::string_view(o.name).rfind(name, 0) == 0) matches.push_back(&o);
    }
    if (matches.size() > 1) return program.usage_error("an ambiguous option: " + given);
    // name is shorter than written only when a '=' was there: --force=1 gives 5 characters against
    // 7.
    if (matches.size() == 1 && matches[0]->has_arg == no_argument && name.size() < written.size()) {
      return program.usage_error("an option that takes no value: " + given);
    }
  }
  return program.usage_error("unknown option: " + given);
}

}  // namespace

std::string help_with_standard_options(const HelpText& help) {
  const std::size_t column = description_column(help.options);
  std::string text(help.options);
  add_option_line(text, HELP_OPTION, HELP_DESCRIPTION, column);
  add_option_line(text, VERSION_OPTION, VERSION_DESCRIPTION, column);
  if (!help.notes.empty()) {
    text += '\n';
    text += help.notes;
  }
  return text;
}

std::optional<int> read_options(Program& program, int argc, char** argv, const char* short_options,
                                std::span<const option> long_options, const HelpText& help,
                                const OptionHandler& take, std::vector<std::string>& operands) {
  std::vector<option> options(long_options.begin(), long_options.end());
  options.push_back({"help", no_argument, nullptr, OPTION_HELP});
  options.push_back({"version", no_argument, nullptr, OPTION_VERSION});
  options.push_back({nullptr, 0, nullptr, 0});
  // A leading ':' tells a missing value from an unknown option; getopt's own
  // messages would name the program by its path, so they are said here.
  const std::string letters = std::string(":") + short_options;
  opterr = 0;
  optind = 1;
  for (;;) {
    const int previous = optind;
    const int c = getopt_long(argc, argv, letters.c_str(), options.data(), nullptr);
    if (c == -1) break;
    switch (c) {
      case OPTION_HELP:
        return program.show(help_with_standard_options(help));
      case OPTION_VERSION:
        return program.show_version();
      case ':':
        return program.usage_error("an option needs a value: " +
                                   option_as_given(argv, previous, optind, optopt));
      case '?':
        return refused_option(program, options, option_as_given(argv, previous, optind, optopt));
      default:
        if (const std::optional<int> status = take(c, optarg)) return status;
    }
  }
  operands.assign(argv + optind, argv + argc);
  return std::nullopt;
}

std::string option_as_given(char* const* argv, int previous_optind, int optind_now,
                            int optopt_now) {
  // optind moves on only when an argument is used up, and then the option was in the one before
  // it. Inside a cluster it stays, and the argument is still the one at previous_optind.
  const char* given = argv[optind_now > previous_optind ? optind_now - 1 : previous_optind];
  if (std::strncmp(given, "--", 2) == 0) return given;
  return std::string{'-', static_cast<char>(optopt_now)};
}

std::optional<int> read_number(const char* text, int first, int last) {
  if (*text == '\0') return std::nullopt;
  long number = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
    number = number * 10 + (*c - '0');
    if (number > last) return std::nullopt;
  }
  if (number < first) return std::nullopt;
  return static_cast<int>(number);
}

std::optional<std::vector<int>> read_number_list(const char* text, int first, int last) {
  std::vector<int> numbers;
  std::string item;
  for (const char* c = text;; ++c) {
    if (*c != ',' && *c != '\0') {
      item += *c;
      continue;
    }
    const std::optional<int> number = read_number(item.c_str(), first, last);
    if (!number) return std::nullopt;
    add_once(numbers, *number);
    item.clear();
    if (*c == '\0') break;
  }
  return numbers;
}

void add_once(std::vector<int>& values, int value) {
  if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
}

}  // namespace sngdump::cli
