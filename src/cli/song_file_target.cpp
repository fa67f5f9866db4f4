#include "cli/song_file_target.h"

#include <utility>

#include "cli/messages.h"
#include "cli/targets.h"
#include <sngdump/songfile/song_writer.h>

namespace sngdump::cli {

std::optional<std::vector<std::uint8_t>> read_base(Program& program,
                                                   const std::optional<std::string>& base) {
  if (!base) return blank_song_file();
  std::optional<InputBytes> read = read_input_bytes(program, *base);
  if (!read) return std::nullopt;
  const BaseCheck check = check_base(read->bytes);
  if (check.fault == BaseFault::none) return std::move(read->bytes);
  say_base_refused(program, *base, check, read->bytes.size());
  return std::nullopt;
}

bool write_song_file_target(Program& program, const std::string& output, bool force,
                            std::span<const FileIdentity> never_written,
                            std::span<const std::uint8_t> bytes) {
  const auto target = check_target(program, output, Naming::given, {force, true, never_written});
  if (!target) return false;
  return write_target(program, *target, [&](OutputSink& out) {
    out.write(bytes);
    return true;
  });
}

}  // namespace sngdump::cli
