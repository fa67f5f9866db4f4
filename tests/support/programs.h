// The programs under test, found by the names a user types.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace sngdump::support {

// A program and the path it is built at.
struct BuiltProgram {
  std::string_view name;
  std::string_view path;
};

// Every program, in the order of src/cli/programs.txt.
std::span<const BuiltProgram> built_programs();

// The path of the program called name; throws std::invalid_argument for a
// name that is not a program.
std::string program_path(std::string_view name);

}  // namespace sngdump::support
