/*
 * Exports songs and patterns as MIDI files by handing run_exports an ExportFormat whose write
 * callback picks the song or pattern writer for each item.
 */
#include "cli/sng2midi.h"

#include <string>

#include "cli/messages.h"

namespace sngdump::cli {

std::optional<int> check_sng2midi_request(Program& program, const Sng2MidiRequest& request) {
  return check_export_request(program, request);
}

int run_sng2midi(Program& program, const Sng2MidiRequest& request) {
  const ExportFormat format{
      .extension = ".mid",
      .binary = true,
      .list_says_cut_short = true,
      .write = [&](const ExportItem& item, OutputSink& out) {
        const MidiCounts counts =
            item.pattern ? write_pattern_midi(item.image, item.number, request.channel, out)
                         : write_song_midi(item.image, item.bank, item.number, out);
        // The string returned is what gets said of the export: empty when no count is set, else
        // such as "pattern 12: " and the counts.
        if (!counts.any()) return std::string();
        return std::string(item.pattern ? "pattern " : "song ") + std::to_string(item.number) +
               ": " + midi_counts_text(counts);
      }};
  return run_exports(program, request, format);
}

}  // namespace sngdump::cli
