// What the programs that write a song file share: the base read and checked
// before anything else, and the whole file written to the one target given
// with -o.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/inputs.h"
#include "cli/program.h"
#include <sngdump/songfile/song_file.h>

namespace sngdump::cli {

// The base named by --base as far as a file written from it needs it, or a
// blank song file without one.
struct SongFileBase {
  std::string name;                 // as given; empty for a blank file
  std::vector<std::uint8_t> bytes;  // from its start to the end of its last stream
  std::unique_ptr<SongFile> file;   // the base, for the bytes after its last stream
};

// The base named by --base, read by its table (see read_song_base), or a
// blank song file without one; nothing, and the refusal said, when the base
// cannot be read or cannot be a base.
std::optional<SongFileBase> read_base(Program& program, const std::optional<std::string>& base);

// Writes a song file to output, checked as a binary target given by the
// user: bytes, made from base.bytes, and then the base's bytes after its last
// stream, copied from its file. The files of never_written are inputs that
// may not be it (the base and song files read before may). True when all of
// it went out; a read of the base that fails is said, and no file is made.
bool write_song_file_target(Program& program, const std::string& output, bool force,
                            std::span<const FileIdentity> never_written,
                            std::span<const std::uint8_t> bytes, SongFileBase& base);

}  // namespace sngdump::cli
