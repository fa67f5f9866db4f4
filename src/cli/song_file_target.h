// What the programs that write a song file share: the base read and checked
// before anything else, and the whole file written to the one target given
// with -o.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/inputs.h"
#include "cli/program.h"

namespace sngdump::cli {

// The bytes of the base named by --base, or of a blank song file without
// one; nothing, and the refusal said, when the base cannot be read or cannot
// be a base.
std::optional<std::vector<std::uint8_t>> read_base(Program& program,
                                                   const std::optional<std::string>& base);

// Writes the bytes of a song file to output, checked as a binary target given
// by the user; the files of never_written are inputs that may not be it (the
// base and song files read whole before may). True when all of it went out.
bool write_song_file_target(Program& program, const std::string& output, bool force,
                            std::span<const FileIdentity> never_written,
                            std::span<const std::uint8_t> bytes);

}  // namespace sngdump::cli
