// The words of what an export left out: every count in its place, in the
// singular and the plural, as the line after "song K: " says them.
#include "cli/messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sngdump {
namespace {

// Every count of an export set to n.
MidiCounts every_count(std::int64_t n) {
  return {.streams_cut_short = n,
          .controllers_left_out = n,
          .values_clamped = n,
          .programs_without_name = n,
          .tempo_track_events_left_out = n,
          .play = {.pattern_events_past_bar = n,
                   .pattern_tempo_events = n,
                   .pattern_events_over_limit = n},
          .patterns_cut = n};
}

TEST(MidiCountsText, EveryCountInItsPlaceInTheSingularAndThePlural) {
  struct Case {
    const char* what;
    MidiCounts counts;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"nothing left out", {}, ""},
      {"one of each", every_count(1),
       "1 stream cut short by the end of the file, 1 controller above 119 left out, "
       "1 value clamped, 1 program with no name left out, 1 tempo track event left out, "
       "1 pattern event past the bar left out, 1 pattern tempo event left out, "
       "1 pattern event over the limit left out, 1 pattern cut to its first 16384 events"},
      {"more of each", every_count(2),
       "2 streams cut short by the end of the file, 2 controllers above 119 left out, "
       "2 values clamped, 2 programs with no name left out, 2 tempo track events left out, "
       "2 pattern events past the bar left out, 2 pattern tempo events left out, "
       "2 pattern events over the limit left out, 2 patterns cut to their first 16384 events"},
      {"the counts that are not 0 alone",
       {.values_clamped = 13943808, .play = {.pattern_tempo_events = 1}},
       "13943808 values clamped, 1 pattern tempo event left out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cli::midi_counts_text(c.counts), c.text);
    EXPECT_EQ(c.counts.any(), !c.text.empty());
  }
}

}  // namespace
}  // namespace sngdump
