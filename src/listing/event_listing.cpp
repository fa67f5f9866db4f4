#include "listing/event_listing.h"

namespace sngdump {

void list_event_stream(SongFile& /*file*/, OutputSink& /*out*/) {
  // The event lines come with the event decoder.
}

}  // namespace sngdump
