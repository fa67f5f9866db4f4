#include "cli/messages.h"

#include <cstdint>

#include <sngdump/songfile/midi_conventions.h>
#include <sngdump/songtime/song_time.h>

namespace sngdump::cli {

void say_not_a_song_file(Program& program, std::string_view file) {
  program.say_that(file, "is not a KORG song file");
}

void say_song_file_fault(Program& program, std::string_view file, SongFileFault fault) {
  switch (fault) {
    case SongFileFault::none:
      break;
    case SongFileFault::not_a_song_file:
      say_not_a_song_file(program, file);
      break;
    case SongFileFault::directory_cut_short:
      program.say(file, DIRECTORY_CUT_SHORT);
      break;
  }
}

std::string needs_a_path(std::string_view long_option) {
  return "--" + std::string(long_option) + " needs a path";
}

std::string not_a_number_of(std::string_view what, int first, int last, bool or_all,
                            std::string_view given) {
  return "a " + std::string(what) + " is a number " + std::to_string(first) + ".." +
         std::to_string(last) + (or_all ? " or all" : "") + ", not " + std::string(given);
}

std::string midi_counts_text(const MidiCounts& counts) {
  struct Part {
    std::int64_t count;
    std::string one;   // what 1 of them is called
    std::string many;  // and any other number of them
  };
  const std::string controllers = " above " + std::to_string(LAST_CONTROL_CHANGE) + " left out";
  const std::string first_events =
      " to their first " + std::to_string(PatternBank::MAX_PATTERN_EVENTS) + " events";
  const Part parts[] = {
      {counts.streams_cut_short, "stream cut short by the end of the file",
       "streams cut short by the end of the file"},
      {counts.controllers_left_out, "controller" + controllers, "controllers" + controllers},
      {counts.values_clamped, "value clamped", "values clamped"},
      {counts.programs_without_name, "program with no name left out",
       "programs with no name left out"},
      {counts.tempo_track_events_left_out, "tempo track event left out",
       "tempo track events left out"},
      {counts.play.pattern_events_past_bar, "pattern event past the bar left out",
       "pattern events past the bar left out"},
      {counts.play.pattern_tempo_events, "pattern tempo event left out",
       "pattern tempo events left out"},
      {counts.play.pattern_events_over_limit, "pattern event over the limit left out",
       "pattern events over the limit left out"},
      {counts.patterns_cut,
       "pattern cut to its first " + std::to_string(PatternBank::MAX_PATTERN_EVENTS) + " events",
       "patterns cut" + first_events},
  };
  std::string line;
  for (const Part& part : parts) {
    if (part.count == 0) continue;
    if (!line.empty()) line += ", ";
    line += std::to_string(part.count) + " " + (part.count == 1 ? part.one : part.many);
  }
  return line;
}

}  // namespace sngdump::cli
