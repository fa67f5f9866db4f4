// Built and run at configure time, linked the way the programs would be, to
// see whether such a program starts and works with the flags in force. It
// does in small what the programs do: it parses long options with
// getopt_long, builds strings on the heap, throws and catches an exception,
// writes through iostream and stdio, and has a static object whose destructor
// writes the last line after main returns. CMake compares what it prints with
// the expected text, so a program that exits 0 without its output, or without
// running its exit-time destructors, does not pass.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

struct LastLine {
  std::string text;
  ~LastLine() { std::fputs(text.c_str(), stdout); }
};

LastLine last_line{"static destructor ran\n"};

}  // namespace

int main(int argc, char** argv) {
  static const option options[] = {
      {"name", required_argument, nullptr, 'n'},
      {"count", required_argument, nullptr, 'c'},
      {nullptr, 0, nullptr, 0},
  };
  std::string name;
  long count = 0;
  int option_char = 0;
  while ((option_char = getopt_long(argc, argv, "n:c:", options, nullptr)) != -1) {
    switch (option_char) {
      case 'n':
        name = optarg;
        break;
      case 'c':
        count = std::strtol(optarg, nullptr, 10);
        break;
      default:
        return 2;
    }
  }
  try {
    // Long enough to live on the heap rather than inside the string.
    throw std::runtime_error("thrown with the name " + name + " and caught again");
  } catch (const std::exception& error) {
    std::cout << "caught: " << error.what() << '\n';
  }
  std::printf("count: %ld\n", count);
  return 0;
}
