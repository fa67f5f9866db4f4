/*
 * Exports songs and patterns as SVG text by handing run_exports an ExportFormat whose write
 * callback picks the song or pattern drawing for each item.
 */
#include "cli/sng2svg.h"

#include <string>

#include <sngdump/export/svg_picture.h>

namespace sngdump::cli {

std::optional<int> check_sng2svg_request(Program& program, const Sng2SvgRequest& request) {
  return check_export_request(program, request);
}

int run_sng2svg(Program& program, const Sng2SvgRequest& request) {
  const ExportFormat format{.extension = ".svg",
                            .binary = false,
                            .list_says_cut_short = false,
                            .write = [](const ExportItem& item, OutputSink& out) {
                              // Both writers also get item.file, which the MIDI export does not
                              // pass on.
                              if (item.pattern) {
                                write_pattern_svg(item.image, item.number, item.file, out);
                              } else {
                                write_song_svg(item.image, item.bank, item.number, item.file, out);
                              }
                              // An empty string leaves nothing to be said of the export.
                              return std::string();
                            }};
  return run_exports(program, request, format);
}

}  // namespace sngdump::cli
