#include "cli/midi2sng.h"

#include <cstdint>
#include <span>

#include "cli/inputs.h"
#include "cli/song_files.h"
#include "cli/targets.h"
#include <sngdump/import/midi_import.h>
#include <sngdump/songfile/song_writer.h>

namespace sngdump::cli {

namespace {

// Says why a MIDI file made no song.
void refuse_midi(Program& program, const std::string& name, const ImportRefusal& refusal) {
  using Reason = ImportRefusal::Reason;
  switch (refusal.reason) {
    case Reason::MIDI_FILE: {
      const MidiReadError& error = refusal.midi_error;
      std::string where;
      if (error.track != 0) where = "track " + std::to_string(error.track) + ", ";
      program.say(name, where + "byte " + std::to_string(error.byte) + ": " + error.what);
      break;
    }
    case Reason::TOO_MANY_BARS:
      program.say(name, "the song has " + std::to_string(refusal.bars) +
                            " bars, more than the 512 of a song; --cut keeps the first 512, "
                            "--split makes it several songs");
      break;
    case Reason::TOO_MANY_SONGS:
      program.say(name, "the song has " + std::to_string(refusal.bars) + " bars, " +
                            std::to_string(refusal.songs) +
                            " songs of 512 bars: more than a song file holds");
      break;
    case Reason::TOO_MANY_EVENTS:
      program.say(name, "the song alone would need more than the " +
                            std::to_string(std::int64_t{STREAM_UNIT} * MAX_STREAM_ENTRY) +
                            " bytes of streams a song file can hold");
      break;
  }
}

// One song made, the MIDI file it comes from and the number it is written as.
struct Made {
  ImportedSong song;
  std::size_t file = 0;
  int number = 0;
};

// Reads the base, or makes the blank one, and checks it.
bool read_base(Program& program, const Midi2SngRequest& request, std::vector<std::uint8_t>& base) {
  if (!request.base) {
    base = blank_song_file();
    return true;
  }
  FileIdentity identity;
  if (!read_input_bytes(program, *request.base, base, identity)) return false;
  const BaseCheck check = check_base(base);
  if (check.fault == BaseFault::none) return true;
  say_base_refused(program, *request.base, check, base.size());
  return false;
}

// Reads every MIDI file and makes its songs, letting its bytes go once they
// are made; identities receives the files read.
bool make_songs(Program& program, const Midi2SngRequest& request, std::vector<Made>& made,
                std::vector<FileIdentity>& identities) {
  for (std::size_t i = 0; i < request.midi_files.size(); ++i) {
    const std::string& name = request.midi_files[i];
    std::vector<std::uint8_t> bytes;
    FileIdentity identity;
    if (!read_input_bytes(program, name, bytes, identity)) return false;
    identities.push_back(identity);
    ImportOptions options;
    if (i < request.names.size()) options.name = request.names[i];
    options.file_name = name;
    options.long_song = request.cut     ? LongSong::CUT
                        : request.split ? LongSong::SPLIT
                                        : LongSong::REFUSE;
    ImportResult result = import_midi(bytes, options);
    if (result.refusal) {
      refuse_midi(program, name, *result.refusal);
      return false;
    }
    for (ImportedSong& song : result.songs) made.push_back({std::move(song), i, 0});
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
  for (std::size_t i = 0; i < made.size(); ++i) made[i].number = (*numbers)[i];
  return true;
}

}  // namespace

std::optional<int> check_midi2sng_request(Program& program, const Midi2SngRequest& request) {
  if (request.output.empty()) return program.usage_error("no song file to write: give -o FILE");
  if (request.midi_files.empty()) return program.usage_error("no MIDI file given");
  if (request.names.size() > request.midi_files.size()) {
    return program.usage_error("more names (" + std::to_string(request.names.size()) +
                               ") than MIDI files (" + std::to_string(request.midi_files.size()) +
                               ")");
  }
  if (request.cut && request.split)
    return program.usage_error("--cut and --split exclude each other");
  std::vector<std::string> read = request.midi_files;
  if (request.base) read.push_back(*request.base);
  if (!standard_input_once(read)) {
    return program.usage_error("- (standard input) given more than once");
  }
  return std::nullopt;
}

int run_midi2sng(Program& program, const Midi2SngRequest& request) {
  // The base first, so that a base refused is said before any MIDI file is
  // read; every MIDI file is made into songs before anything is written.
  std::vector<std::uint8_t> base;
  std::vector<Made> made;
  std::vector<FileIdentity> midi_files;
  if (!read_base(program, request, base) || !make_songs(program, request, made, midi_files) ||
      !number_songs(program, request, base, made)) {
    return EXIT_FAILED;
  }
  std::vector<NumberedSong> songs;
  for (const Made& song : made) songs.push_back({song.number, &song.song.song});
  const WrittenSongFile file = write_song_file(base, songs);
  if (file.fault == SongWriteFault::too_many_paragraphs) {
    say_too_large(program, file);
    return EXIT_FAILED;
  }
  if (file.fault != SongWriteFault::none) {
    program.say("the song file cannot be made");
    return EXIT_FAILED;
  }
  base = {};

  // The base may be the target; a MIDI file never is.
  const auto target =
      check_target(program, request.output, Naming::given, {request.force, true, midi_files});
  if (!target) return EXIT_FAILED;
  const bool written = write_target(program, *target, [&](OutputSink& out) {
    out.write(std::span<const std::uint8_t>(file.bytes));
    return true;
  });
  if (!written) return EXIT_FAILED;
  for (const Made& song : made) {
    if (song.song.counts.none()) continue;
    program.say(request.midi_files[song.file],
                "song " + std::to_string(song.number) + ": " + song.song.counts.summary());
  }
  return EXIT_DONE;
}

}  // namespace sngdump::cli
