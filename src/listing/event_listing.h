// The event lines of one stream.
#pragma once

#include "listing/output_sink.h"
#include "songfile/song_file.h"

namespace sngdump {

// Lists the events that follow the file's current position, one line each,
// until a read comes up short or an event of an unrecognised kind is met.
void list_event_stream(SongFile& file, OutputSink& out);

}  // namespace sngdump
