// The setup lines of one used track in a song's summary block.
#pragma once

#include <sngdump/io/output_sink.h>
#include <sngdump/songfile/track_setup.h>

namespace sngdump {

// Prints the setup lines of track slot 0..15.
void list_track_setup(OutputSink& out, int slot, const TrackSetup& setup);

}  // namespace sngdump
