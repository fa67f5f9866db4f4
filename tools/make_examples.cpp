// make_examples DIR: writes the bundled example song files into DIR.
#include <cstdio>
#include <string>

#include "song_builder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_examples DIR\n");
    return 2;
  }
  const std::string directory = argv[1];
  // The map yields files in name order, and the first failed write ends the run with status 1,
  // leaving the files before it in place; wrong usage gives 2.
  for (const auto& [name, bytes] : sngdump::support::example_files()) {
    const std::string path = directory + "/" + name;
    if (!sngdump::support::write_file(path, bytes)) {
      std::fprintf(stderr, "make_examples: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
