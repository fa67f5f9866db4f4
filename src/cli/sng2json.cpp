/*
 * Opens all inputs, checks the target against their identities, then writes the documents in input
 * order through one sink, so a refused input or target ends the run before any output.
 */
#include "cli/sng2json.h"

#include "cli/targets.h"
#include <sngdump/io/output_sink.h>

namespace sngdump::cli {

std::optional<int> check_sng2json_request(Program& program, const Sng2JsonRequest& request) {
  return check_song_file_names(program, request.inputs);
}

int run_sng2json(Program& program, const Sng2JsonRequest& request) {
  // Must precede inputs.open: an input is compared with standard output only when the run writes
  // it.
  program.set_writes_standard_output(names_standard_output(request.output));
  SongInputs inputs;
  if (!inputs.open(program, request.inputs)) return EXIT_FAILED;
  const auto target = check_target(program, request.output, Naming::given,
                                   {request.force, false, inputs.identities()});
  if (!target) return EXIT_FAILED;
  const bool written = write_target(program, *target, [&](OutputSink& out) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const SongImage* image = inputs.image(program, i);
      // One unusable image fails the whole run, even if later inputs are good.
      if (image == nullptr) {
        // What was not written yet of the documents before is not written.
        out.discard();
        return false;
      }
      write_json_document(*image, inputs.name(i), request.style, out);
    }
    return true;
  });
  return written ? EXIT_DONE : EXIT_FAILED;
}

}  // namespace sngdump::cli
