/*
 * Puts faults, counts and refused values into words. The functions whose names start with say_
 * print at once through Program, while the others return a string that the caller joins to more
 * text or passes on as a usage error. None of them ends the run or returns a status, so stopping
 * after a refusal is up to the caller. Nothing is kept between calls.
 */
#include "cli/messages.h"

#include <cstdint>

#include <sngdump/songfile/midi_conventions.h>
#include <sngdump/songtime/song_time.h>

namespace sngdump::cli {

void say_not_a_song_file(Program& program, std::string_view file) {
  program.say_that(file, "is not a KORG song file");
}

// Only cannot_read uses error; the other faults are described by fault alone. Since none prints
// nothing, a caller can pass on whatever fault it got and test it afterwards, as image_was_read in
// inputs.cpp does.
void say_song_file_fault(Program& program, std::string_view file, SongFileFault fault, int error) {
  switch (fault) {
    case SongFileFault::none:
      break;
    case SongFileFault::not_a_song_file:
      say_not_a_song_file(program, file);
      break;
    case SongFileFault::directory_cut_short:
      program.say(file, DIRECTORY_CUT_SHORT);
      break;
    case SongFileFault::cannot_read:
      program.say_error(file, error);
      break;
  }
}

std::string needs_a_path(std::string_view long_option) {
  return "--" + std::string(long_option) + " needs a path";
}

// The refused text is shown as it was typed, so it need not be a number at all: "a song is a
// number 0..9, not x".
std::string not_a_number_of(std::string_view what, int first, int last, bool or_all,
                            std::string_view given) {
  return "a " + std::string(what) + " is a number " + std::to_string(first) + ".." +
         std::to_string(last) + (or_all ? " or all" : "") + ", not " + std::string(given);
}

// Only exactly 1 takes the singular, so 0 gives "0 songs" and not "0 song".
std::string counted(std::int64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

void say_base_refused(Program& program, const std::string& name, const BaseCheck& check,
                      std::size_t size) {
  // The position is worked out for every fault, but only the three faults that lie at a place in
  // the file put it in their message.
  const std::string at = "byte " + std::to_string(base_fault_position(check, size)) + ": ";
  switch (check.fault) {
    case BaseFault::not_a_song_file:
      say_not_a_song_file(program, name);
      break;
    case BaseFault::directory_cut_short:
      program.say(name, at + std::string(DIRECTORY_CUT_SHORT));
      break;
    case BaseFault::table_goes_down:
      program.say(name, at + "stream table entry " + std::to_string(check.entry) +
                            " is below the entry before it");
      break;
    case BaseFault::streams_past_end:
      program.say(name, at + "the streams end past the end of the file, at byte " +
                            std::to_string(check.streams_end));
      break;
    case BaseFault::cannot_read:
      program.say_error(name, check.error);
      break;
    case BaseFault::none:
      break;
  }
}

void say_too_large(Program& program, const WrittenSongFile& written) {
  // Stream table entries count units of STREAM_UNIT bytes, and the first entry is already used up
  // by what precedes the streams. With units of 16 and a first entry of 100, 16 * (65535 - 100) =
  // 1046960 bytes are left. The braces make the multiplication 64 bits wide.
  const std::int64_t room =
      std::int64_t{STREAM_UNIT} * (std::int64_t{MAX_STREAM_ENTRY} - written.first_entry);
  program.say("the song file would need " + std::to_string(written.stream_bytes) +
              " bytes of streams, more than the " + std::to_string(room) + " it can hold");
}

void say_not_enough_songs(Program& program, std::size_t count, std::optional<int> first_song,
                          std::size_t free, const std::optional<std::string>& base) {
  // With a first song given, the slots from there to the last one set the limit, empty or not, so
  // free goes unused: 3 songs from song 8 fail because only 8 and 9 are there.
  if (first_song) {
    program.say("not enough songs: " + std::to_string(count) + " to write from song " +
                std::to_string(*first_song) + ", and the last is song " +
                std::to_string(SONG_COUNT - 1));
  } else {
    program.say("not enough songs: " + std::to_string(count) + " to write, " +
                std::to_string(free) + " empty in " + base.value_or("a new file"));
  }
}

std::string song_written_text(const std::span<const std::uint8_t>* replaced, bool name_cut,
                              std::string_view more) {
  std::string text;
  // The pointer tells two cases apart that an empty span could not: null means no song is
  // replaced, while a span of no bytes gives replaces "".
  if (replaced != nullptr) {
    text += "replaces \"";
    for (const std::uint8_t b : *replaced) text += printable_char(b);
    text += "\"";
  }
  if (name_cut) {
    if (!text.empty()) text += ", ";
    text += "name cut to " + std::to_string(SONG_NAME_SIZE) + " characters";
  }
  if (!more.empty()) {
    if (!text.empty()) text += ", ";
    text += more;
  }
  return text;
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
  // The order of the rows is the order of the line printed. A new count needs only a row here,
  // with both its forms.
  const Part parts[] = {
      {counts.streams_cut_short, std::string(STREAM_CUT_SHORT), std::string(STREAMS_CUT_SHORT)},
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
    // A zero count is passed over before the separator is added, so the line never starts with a
    // comma or holds two in a row.
    if (part.count == 0) continue;
    if (!line.empty()) line += ", ";
    line += counted(part.count, part.one, part.many);
  }
  return line;
}

}  // namespace sngdump::cli
