/*
 * Makes one song file in memory out of a base and a list of MIDI files, and writes it only once
 * everything fits. Each MIDI file is turned into entries of one list of Made; number_songs gives
 * these their slots in the base, write_song_file reads them through pointers, and the closing
 * messages are drawn from them again. Each stage says why it refuses and ends the run there.
 * check_midi2sng_request goes first, as the run does not repeat its checks.
 */
#include "cli/midi2sng.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "cli/import_messages.h"
#include "cli/inputs.h"
#include "cli/messages.h"
#include "cli/song_file_target.h"
#include "cli/targets.h"
#include <sngdump/import/midi_import.h>
#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/song_directory.h>
#include <sngdump/songfile/song_writer.h>

namespace sngdump::cli {

namespace {

// Says why a MIDI file made no song.
void refuse_midi(Program& program, const std::string& name, const ImportResult& refusal) {
  const std::string bars = std::to_string(SONG_BARS_MAX);
  switch (refusal.fault) {
    case ImportFault::midi_file:
      program.say(name, midi_read_error_text(refusal.midi_error));
      break;
    case ImportFault::too_many_bars:
      program.say(name, "the song has " + std::to_string(refusal.bars) + " bars, more than the " +
                            bars + " of a song; --cut keeps the first " + bars +
                            ", --split makes it several songs");
      break;
    case ImportFault::too_many_songs:
      program.say(name, "the song has " + std::to_string(refusal.bars) + " bars, " +
                            std::to_string(refusal.songs_needed) + " songs of " + bars +
                            " bars: more than a song file holds");
      break;
    case ImportFault::too_many_events:
      // The limit named is the largest any song file could have, with a first table entry of 0: 16
      // * 65535 = 1048560 bytes. say_too_large names the smaller room left behind a real first
      // entry.
      program.say(name, "the song alone would need more than the " +
                            std::to_string(std::int64_t{STREAM_UNIT} * MAX_STREAM_ENTRY) +
                            " bytes of streams a song file can hold");
      break;
    case ImportFault::none:
      break;
  }
}

// One song made, the MIDI file it comes from and the number it is written as.
struct Made {
  ImportedSong song;
  // An index into request.midi_files, kept so that messages after the write can name the source.
  // Songs split from one file share it.
  std::size_t file = 0;
  // Stays 0 until number_songs has run, and 0 is also a valid song number, so it means nothing
  // before that.
  int number = 0;
  // The name of the song of the base it replaces, when that is not empty.
  std::optional<SongRecord> replaced;
};

// Reads every MIDI file and makes its songs, letting its bytes go once they
// are made; identities receives the files read.
bool make_songs(Program& program, const Midi2SngRequest& request, std::vector<Made>& made,
                std::vector<FileIdentity>& identities) {
  for (std::size_t i = 0; i < request.midi_files.size(); ++i) {
    const std::string& name = request.midi_files[i];
    const std::optional<InputBytes> read = read_input_bytes(program, name);
    if (!read) return false;
    identities.push_back(read->identity);
    ImportOptions options;
    // Names go to files by position. With 2 names and 3 files, the third file keeps the name that
    // ImportOptions starts with.
    if (i < request.names.size()) options.name = request.names[i];
    options.file_name = name;
    options.long_song = request.cut     ? LongSong::cut
                        : request.split ? LongSong::split
                                        : LongSong::refuse;
    ImportResult result = import_midi(read->bytes, options);
    if (result.fault != ImportFault::none) {
      refuse_midi(program, name, result);
      return false;
    }
    // Songs are added in file order, and within a file in the order the import gave them.
    // number_songs hands out numbers in this order, so the parts of a split song follow one
    // another.
    for (ImportedSong& song : result.songs) made.push_back({std::move(song), i, 0, std::nullopt});
  }
  return true;
}

// Gives each song made its number: from -s on, else the empty songs of base.
bool number_songs(Program& program, const Midi2SngRequest& request,
                  const std::vector<std::uint8_t>& base, std::vector<Made>& made) {
  const std::vector<int> free_songs = empty_songs(base);
  const auto numbers = song_numbers(request.first_song, free_songs, made.size());
  if (!numbers) {
    say_not_enough_songs(program, made.size(), request.first_song, free_songs.size(), request.base);
    return false;
  }
  for (std::size_t i = 0; i < made.size(); ++i) {
    const int number = (*numbers)[i];
    made[i].number = number;
    // Only a number given with -s can fall on a song that is not empty. If songs 4 to 9 are empty
    // and two songs are written from 3, song 3 is replaced and song 4 is not.
    if (std::find(free_songs.begin(), free_songs.end(), number) == free_songs.end()) {
      SongRecord record;
      const std::size_t at =
          SONG_RECORDS_POSITION + static_cast<std::size_t>(number) * SONG_RECORD_SIZE;
      // The record is copied because its name is wanted after the write. The base has to reach at
      // least to the end of this record.
      std::copy_n(base.begin() + static_cast<std::ptrdiff_t>(at), SONG_RECORD_SIZE,
                  record.bytes.begin());
      made[i].replaced = record;
    }
  }
  return true;
}

}  // namespace

std::optional<int> check_midi2sng_request(Program& program, const Midi2SngRequest& request) {
  if (request.output.empty()) return program.usage_error(NO_SONG_FILE_TO_WRITE);
  if (request.midi_files.empty()) return program.usage_error("no MIDI file given");
  // Fewer names than files are accepted; only a name without a file to go to is an error.
  if (request.names.size() > request.midi_files.size()) {
    return program.usage_error("more names (" + std::to_string(request.names.size()) +
                               ") than MIDI files (" + std::to_string(request.midi_files.size()) +
                               ")");
  }
  if (request.cut && request.split)
    return program.usage_error("--cut and --split exclude each other");
  // The base joins the MIDI files in this list because it may be "-" too: one "-" as a MIDI file
  // and one as the base would both read standard input.
  std::vector<std::string> read = request.midi_files;
  if (request.base) read.push_back(*request.base);
  if (!standard_input_once(read)) return program.usage_error(STANDARD_INPUT_TWICE);
  return std::nullopt;
}

int run_midi2sng(Program& program, const Midi2SngRequest& request) {
  // This has to come before any input is opened: open_input asks the program whether it writes
  // standard output when it decides if an input is the output file.
  program.set_writes_standard_output(names_standard_output(request.output));
  // The base first, so that a base refused is said before any MIDI file is
  // read; every MIDI file is made into songs before anything is written.
  std::optional<SongFileBase> base = read_base(program, request.base);
  std::vector<Made> made;
  std::vector<FileIdentity> midi_files;
  // The order matters: base is tested before it is dereferenced, and made is filled before
  // number_songs counts it.
  if (!base || !make_songs(program, request, made, midi_files) ||
      !number_songs(program, request, base->bytes, made)) {
    return EXIT_FAILED;
  }
  std::vector<NumberedSong> songs;
  // Each entry points into made, which must not grow or be moved until write_song_file has
  // returned.
  for (const Made& song : made) songs.push_back({song.number, &song.song.song});
  const WrittenSongFile file = write_song_file(base->bytes, songs);
  if (file.fault == SongWriteFault::too_many_paragraphs) {
    say_too_large(program, file);
    return EXIT_FAILED;
  }
  if (file.fault != SongWriteFault::none) {
    program.say("the song file cannot be made");
    return EXIT_FAILED;
  }

  // The base may be the target; a MIDI file never is.
  const bool written =
      write_song_file_target(program, request.output, request.force, midi_files, file.bytes, *base);
  if (!written) return EXIT_FAILED;
  // Reached only when the file is in place, so "replaces" is never said of a song that was left as
  // it was.
  for (const Made& song : made) {
    // Declared outside the call because imported_song_text takes its address; null stands for a
    // song that replaces nothing.
    std::span<const std::uint8_t> replaced_name;
    if (song.replaced) replaced_name = song.replaced->unpadded_name();
    const std::string text = imported_song_text(song.replaced ? &replaced_name : nullptr,
                                                song.song.name_cut, song.song.counts);
    if (text.empty()) continue;
    program.say(request.midi_files[song.file], "song " + std::to_string(song.number) + ": " + text);
  }
  return EXIT_DONE;
}

}  // namespace sngdump::cli
