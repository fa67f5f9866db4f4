/*
 * Puts the reasons a song file cannot be made into words, sent out through Program, and turns raw
 * name bytes into printable text. The functions share no state and call none of each other. Those
 * that report return nothing, so ending the run is left to the caller.
 */
#include "cli/song_files.h"

#include <sngdump/songfile/midi_conventions.h>
#include <sngdump/songfile/song_directory.h>

namespace sngdump::cli {

void say_base_refused(Program& program, const std::string& name, const BaseCheck& check,
                      std::size_t size) {
  const std::string at = "byte " + std::to_string(base_fault_position(check, size)) + ": ";
  switch (check.fault) {
    case BaseFault::not_a_song_file:
      program.say(name + " is not a KORG song file");
      break;
    case BaseFault::directory_cut_short:
      program.say(name, at + "the directory is cut short");
      break;
    case BaseFault::table_goes_down:
      program.say(name, at + "stream table entry " + std::to_string(check.entry) +
                            " is below the entry before it");
      break;
    case BaseFault::streams_past_end:
      program.say(name, at + "the streams end past the end of the file, at byte " +
                            std::to_string(check.streams_end));
      break;
    // No fault gives no message, so a check that passed may be handed in too.
    case BaseFault::none:
      break;
  }
}

void say_too_large(Program& program, const WrittenSongFile& written) {
  // Table entries count units of STREAM_UNIT bytes, so the room shrinks as entry 0 grows: with
  // units of 16 and a first entry of 64, it is 16 * (65535 - 64) = 1047536 bytes.
  const std::int64_t room =
      std::int64_t{STREAM_UNIT} * (std::int64_t{MAX_STREAM_ENTRY} - written.first_entry);
  program.say("the song file would need " + std::to_string(written.stream_bytes) +
              " bytes of streams, more than the " + std::to_string(room) + " it can hold");
}

void say_not_enough_songs(Program& program, std::size_t count, std::optional<int> first_song,
                          std::size_t free, const std::optional<std::string>& base) {
  // Tests whether a song was given, not its number, so song 0 takes this branch too; free and base
  // matter only in the other.
  if (first_song) {
    program.say("not enough songs: " + std::to_string(count) + " to write from song " +
                std::to_string(*first_song) + ", and the last is song " +
                std::to_string(SONG_COUNT - 1));
  } else {
    program.say("not enough songs: " + std::to_string(count) + " to write, " +
                std::to_string(free) + " empty in " + base.value_or("a new file"));
  }
}

std::string shown_name(std::span<const std::uint8_t, SONG_NAME_SIZE> field) {
  // The field is set at its place in a scratch record so that unpadded_name() decides where the
  // name ends.
  SongRecord record;
  std::copy(field.begin(), field.end(), record.bytes.begin() + SONG_NAME_OFFSET);
  std::string name;
  for (const std::uint8_t byte : record.unpadded_name()) name += printable_char(byte);
  return name;
}

}  // namespace sngdump::cli
