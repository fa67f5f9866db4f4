#include "cli/song_file_target.h"

#include <utility>

#include "cli/messages.h"
#include "cli/targets.h"
#include <sngdump/songfile/song_writer.h>

namespace sngdump::cli {

std::optional<SongFileBase> read_base(Program& program, const std::optional<std::string>& base) {
  if (!base) return SongFileBase{{}, blank_song_file(), nullptr};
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
  return SongFileBase{*base, std::move(read.bytes), std::move(opened.file)};
}

bool write_song_file_target(Program& program, const std::string& output, bool force,
                            std::span<const FileIdentity> never_written,
                            std::span<const std::uint8_t> bytes, SongFileBase& base) {
  const auto target = check_target(program, output, Naming::given, {force, true, never_written});
  if (!target) return false;
  const auto from = static_cast<std::int64_t>(base.bytes.size());
  // The base is never standard output (an input that is, is refused), and a
  // base that is FILE itself is replaced only once the file is whole: its
  // bytes after its last stream go on from it as the file is written.
  bool base_read = true;
  const bool written = write_target(program, *target, [&](OutputSink& out) {
    out.write(bytes);
    if (base.file == nullptr) return true;
    const BaseTailCopy copy = copy_base_tail(*base.file, from, out);
    if (copy.fault != BaseFault::none) {
      // Nothing more goes out: a file is left as it was, and standard
      // output keeps only what had gone out already.
      out.discard();
      program.say_error(base.name, copy.error);
      base_read = false;
    }
    return base_read;
  });
  return written && base_read;
}

}  // namespace sngdump::cli
