#include "listing/setup_listing.h"

namespace sngdump {

void list_track_setup(OutputSink& /*out*/, int /*j*/, const TrackSetup& /*setup*/) {
  // The setup lines come with the setup formatters.
}

}  // namespace sngdump
