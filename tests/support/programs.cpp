/*
 * Looks programs up by exact, case-sensitive name in the table BUILT_PROGRAMS; an unknown name
 * throws, so no caller gets an empty path.
 */
#include "programs.h"

#include <stdexcept>

#include "built_programs.h"

namespace sngdump::support {

std::span<const BuiltProgram> built_programs() {
  return BUILT_PROGRAMS;
}

std::string program_path(std::string_view name) {
  for (const BuiltProgram& program : BUILT_PROGRAMS) {
    if (program.name == name) return std::string(program.path);
  }
  throw std::invalid_argument("no program is called " + std::string(name));
}

}  // namespace sngdump::support
