// The command line of sngdump: one argument, the file, and no options; the
// run is in sngdump.cpp.
#include "cli/program.h"
#include "cli/sngdump.h"

int main(int argc, char** argv) {
  if (argc < 2) return sngdump::cli::EXIT_USAGE;
  return sngdump::cli::run_main("sngdump", sngdump::cli::MessageForm::file_first,
                                [&](sngdump::cli::Program& program) {
                                  return sngdump::cli::run_sngdump(program, {argv[1]});
                                });
}
