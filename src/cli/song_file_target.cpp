#include "cli/song_file_target.h"

#include <unistd.h>

#include <string_view>
#include <utility>

#include "cli/messages.h"
#include "cli/targets.h"
#include <sngdump/songfile/song_writer.h>

namespace sngdump::cli {

std::optional<SongFileBase> read_base(Program& program, const std::optional<std::string>& base) {
  if (!base) return SongFileBase{{}, blank_song_file(), nullptr, {}};
  const std::optional<OpenedInput> input = open_input(program, *base, InputRules{});
  if (!input) return std::nullopt;
  OpenedSongFile opened = SongFile::from_descriptor(input->fd);
  if (opened.fault != FileFault::none) {
    program.say_error(*base, opened.error);
    return std::nullopt;
  }
  SongBaseRead read = read_song_base(*opened.file);
  if (read.check.fault != BaseFault::none) {
    say_base_refused(program, *base, read.check, static_cast<std::size_t>(read.size));
    return std::nullopt;
  }
  return SongFileBase{*base, std::move(read.bytes), std::move(opened.file), input->identity};
}

bool write_song_file_target(Program& program, const std::string& output, bool force,
                            std::span<const FileIdentity> never_written,
                            std::span<const std::uint8_t> bytes, SongFileBase& base) {
  const auto target = check_target(program, output, Naming::given, {force, true, never_written});
  if (!target) return false;
  const auto from = static_cast<std::int64_t>(base.bytes.size());
  // Standard output that is the base itself is written over it from its
  // start: the bytes after its last stream are read whole before it is.
  std::string tail;
  const bool held = base.file != nullptr && target->kind == Target::Kind::standard_output &&
                    base.identity.same_as(identity_of_descriptor(STDOUT_FILENO));
  if (held) {
    OutputSink kept(tail);
    const BaseTailCopy copy = copy_base_tail(*base.file, from, kept);
    if (copy.fault != BaseFault::none) {
      program.say_error(base.name, copy.error);
      return false;
    }
  }
  bool base_read = true;
  const bool written = write_target(program, *target, [&](OutputSink& out) {
    out.write(bytes);
    if (held) {
      out.write(std::string_view(tail));
    } else if (base.file != nullptr) {
      const BaseTailCopy copy = copy_base_tail(*base.file, from, out);
      if (copy.fault != BaseFault::none) {
        program.say_error(base.name, copy.error);
        base_read = false;
      }
    }
    return base_read;
  });
  return written && base_read;
}

}  // namespace sngdump::cli
