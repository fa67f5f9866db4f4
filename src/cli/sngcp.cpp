/*
 * Turns SOURCE arguments into an ordered list of songs and copies these into one song file. The
 * check refuses what can be told from the arguments alone; the run then parses the same sources
 * again with read_source and opens them. From there the asked list leads: its order pairs songs
 * with names, with the copy's results and with the lines said at the end, and its source index
 * leads into sources, files, inputs and images. Images are loaded only once the song numbers are
 * known to suffice, and the target is written only when copy_songs reports no fault.
 */
#include "cli/sngcp.h"

#include <cstdint>
#include <memory>
#include <span>

#include "cli/inputs.h"
#include "cli/messages.h"
#include "cli/song_file_target.h"
#include "cli/targets.h"
#include <sngdump/librarian/song_copy.h>
#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/song_name.h>
#include <sngdump/songfile/song_writer.h>

namespace sngdump::cli {

namespace {

// The mark of a shielded argument.
constexpr char SHIELD = '\x1F';

// The songs a plain FILE counts for before it is read: all it may hold.
constexpr std::size_t PLAIN_FILE_SONGS = SONG_COUNT;

// The songs the sources name before they are read, a FILE counting as ten.
std::size_t songs_named(const std::vector<SourceArgument>& sources) {
  // This is an upper bound for plain files: a.sng:0-2,7 with b.sng gives 4 + 10 = 14, even if
  // b.sng turns out to hold two songs.
  std::size_t count = 0;
  for (const SourceArgument& source : sources) {
    count += source.songs ? source.songs->size() : PLAIN_FILE_SONGS;
  }
  return count;
}

// One song to copy and the source it comes from.
struct Asked {
  // Index into the sources, which files, inputs and images follow in the same order.
  std::size_t source = 0;
  int song = 0;
  SongName name;
  // Set when -n gave a name, so that an empty name given still differs from none given.
  bool named = false;
};

// The line said of a song written.
std::string copied_line(const Asked& asked, const CopiedSong& song) {
  std::string counts;
  const auto add = [&counts](std::int64_t n, std::string_view one, std::string_view many) {
    // A count of zero is left out, together with its comma.
    if (n == 0) return;
    if (!counts.empty()) counts += ", ";
    counts += counted(n, one, many);
  };
  add(song.patterns_copied, "pattern copied", "patterns copied");
  add(song.patterns_shared, "pattern shared", "patterns shared");
  add(song.calls_renumbered, "pattern call renumbered", "pattern calls renumbered");
  add(song.streams_cut_short, STREAM_CUT_SHORT, STREAMS_CUT_SHORT);
  std::span<const std::uint8_t> replaced;
  if (song.replaced) replaced = song.replaced->unpadded_name();
  // The pointer is null when no song was replaced, which keeps that case apart from a replaced
  // song whose name is empty.
  const std::string said =
      song_written_text(song.replaced ? &replaced : nullptr, asked.named && asked.name.cut, counts);
  const std::string line =
      "song " + std::to_string(asked.song) + " -> song " + std::to_string(song.number);
  return said.empty() ? line : line + ": " + said;
}

}  // namespace

std::optional<int> read_song_number(std::string_view text) {
  // The length test comes first, so text[0] is not read from an empty text. It also refuses "10",
  // "07" and "+1".
  if (text.size() != 1 || text[0] < '0' || text[0] > '9') return std::nullopt;
  return text[0] - '0';
}

std::optional<std::vector<int>> read_song_list(std::string_view text) {
  std::vector<int> songs;
  while (true) {
    const std::size_t comma = text.find(',');
    // Without a comma the item is the whole rest. An empty item, as in "", "0," or "0,,1", fails
    // in read_song_number, so the whole LIST is refused.
    const std::string_view item = text.substr(0, comma);
    const std::size_t dash = item.find('-');
    const std::optional<int> first = read_song_number(item.substr(0, dash));
    // A single number is a range from itself to itself. Only the first dash splits, so "1-2-3"
    // leaves "2-3" as the last number and is refused.
    const std::optional<int> last =
        dash == std::string_view::npos ? first : read_song_number(item.substr(dash + 1));
    if (!first || !last || *last < *first) return std::nullopt;
    // "0-2,7" gives 0, 1, 2, 7. Repeats stay: "1,1" names song 1 twice, and so asks for two
    // copies.
    for (int k = *first; k <= *last; ++k) songs.push_back(k);
    if (comma == std::string_view::npos) return songs;
    text.remove_prefix(comma + 1);
  }
}

std::vector<std::string> shielded_arguments(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Arguments that already begin with the mark get a second one, so that taking off exactly one
    // gives back each argument unchanged.
    if (argument.starts_with("-:") || argument.starts_with(SHIELD)) {
      arguments[i].insert(arguments[i].begin(), SHIELD);
    }
  }
  return arguments;
}

const char* unshielded(const char* argument) {
  // The result points into the argument given and lives no longer than it. One mark is taken off
  // per call, so calling this twice could eat a character that the user typed.
  return argument[0] == SHIELD ? argument + 1 : argument;
}

SourceArgument read_source(const std::string& given) {
  const std::string text = unshielded(given.c_str());
  const std::size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    // The last colon decides: "a:b.sng:0-2" is file "a:b.sng" with songs 0, 1, 2, while "a:b.sng"
    // is a file as a whole, "b.sng" being no LIST. ":3" leaves an empty file name, which
    // check_sngcp_request refuses.
    if (auto songs = read_song_list(std::string_view(text).substr(colon + 1))) {
      return {text.substr(0, colon), std::move(songs)};
    }
  }
  return {text, std::nullopt};
}

std::optional<int> check_sngcp_request(Program& program, const SngcpRequest& request) {
  if (request.output.empty()) return program.usage_error(NO_SONG_FILE_TO_WRITE);
  if (request.sources.empty() && !(request.base && (!request.cleared.empty() || request.prune))) {
    return program.usage_error("no SOURCE given (without one, give --base and --clear or --prune)");
  }
  std::vector<SourceArgument> sources;
  std::vector<std::string> read;
  for (const std::string& text : request.sources) {
    sources.push_back(read_source(text));
    if (sources.back().file.empty())
      return program.usage_error(std::string("a SOURCE names no file: ") +
                                 unshielded(text.c_str()));
    read.push_back(sources.back().file);
  }
  const std::size_t named = songs_named(sources);
  // Only names that could not fit whatever the files hold are refused here; run_sngcp compares
  // again once it knows the songs in use.
  if (request.names.size() > named) {
    return program.usage_error("more names (" + std::to_string(request.names.size()) +
                               ") than songs (" + std::to_string(named) + ")");
  }
  // The base is read as well, so "-" as both base and SOURCE counts as standard input twice.
  if (request.base) read.push_back(*request.base);
  if (!standard_input_once(read)) {
    return program.usage_error(STANDARD_INPUT_TWICE);
  }
  return std::nullopt;
}

int run_sngcp(Program& program, const SngcpRequest& request) {
  program.set_writes_standard_output(names_standard_output(request.output));
  // The base first, then every source in order: a refusal is said for the
  // first that fails.
  std::optional<SongFileBase> base = read_base(program, request.base);
  if (!base) return EXIT_FAILED;
  std::vector<SourceArgument> sources;
  std::vector<std::string> files;
  for (const std::string& text : request.sources) {
    sources.push_back(read_source(text));
    files.push_back(sources.back().file);
  }
  SongInputs inputs;
  if (!inputs.open(program, files)) return EXIT_FAILED;

  // The songs, in order: a LIST as written, a FILE its songs in use.
  std::vector<Asked> asked;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    std::vector<int> songs;
    if (sources[i].songs) {
      songs = *sources[i].songs;
    } else {
      for (int k = 0; k < SONG_COUNT; ++k) {
        if (!song_is_empty(inputs.table(i), k)) songs.push_back(k);
      }
    }
    for (const int k : songs) asked.push_back({i, k, {}, false});
  }
  // With one plain FILE of three songs in use, four names pass the earlier check against ten and
  // are refused here.
  if (request.names.size() > asked.size()) {
    program.say(std::to_string(request.names.size()) + " names for " +
                std::to_string(asked.size()) + " songs");
    return EXIT_FAILED;
  }
  for (std::size_t i = 0; i < request.names.size(); ++i) {
    asked[i].name = song_name_of(request.names[i]);
    asked[i].named = true;
  }
  CopyOptions options;
  // Every k is 0..9, as read_song_list yields nothing else; a song cleared twice sets the same
  // flag again.
  for (const int k : request.cleared) options.cleared[static_cast<std::size_t>(k)] = true;
  options.prune = request.prune;
  options.first_song = request.first_song;
  // The numbers are tried here only to refuse before any image is loaded; copy_songs gets the same
  // base and options.
  if (!copy_song_numbers(base->bytes, options, asked.size())) {
    say_not_enough_songs(program, asked.size(), request.first_song,
                         free_songs(base->bytes, options).size(), request.base);
    return EXIT_FAILED;
  }

  // The images of the sources that give songs, held together for the copy.
  std::vector<std::shared_ptr<const SongImage>> images(sources.size());
  std::vector<SongToCopy> songs;
  for (const Asked& song : asked) {
    std::shared_ptr<const SongImage>& image = images[song.source];
    // An image is fetched at the first song of its source and shared by the later ones. A source
    // that gives no song is never loaded.
    if (image == nullptr) image = inputs.held_image(program, song.source);
    if (image == nullptr) return EXIT_FAILED;
    // The copy holds a bare pointer, so images has to keep its shares until copy_songs has
    // returned.
    SongToCopy copy{image.get(), song.song, std::nullopt};
    if (song.named) copy.name = song.name.bytes;
    songs.push_back(copy);
  }
  const SongCopy copy = copy_songs(base->bytes, options, songs);
  switch (copy.fault) {
    case CopyFault::none:
      break;
    case CopyFault::no_free_pattern: {
      // copy.song counts in the order of songs, which is that of asked, so it finds the source to
      // name in the message.
      const Asked& song = asked[copy.song];
      program.say(files[song.source], "song " + std::to_string(song.song) +
                                          ": no free pattern number for pattern " +
                                          std::to_string(copy.pattern));
      return EXIT_FAILED;
    }
    case CopyFault::too_many_paragraphs:
      say_too_large(program, copy.written);
      return EXIT_FAILED;
    case CopyFault::base_refused:
      say_base_refused(program, request.base.value_or(""), copy.base, base->bytes.size());
      return EXIT_FAILED;
    case CopyFault::not_enough_songs:
      say_not_enough_songs(program, asked.size(), request.first_song, copy.free_songs,
                           request.base);
      return EXIT_FAILED;
  }
  // The shares are dropped before the write. The pointers in songs are not to be used from here
  // on.
  images = {};

  // The base and the sources may be the target: each was read first, but for
  // the base's bytes after its last stream, which go on from the base.
  const bool written =
      write_song_file_target(program, request.output, request.force, {}, copy.written.bytes, *base);
  if (!written) return EXIT_FAILED;
  // What was pruned and copied is said only after the write succeeded, so a failed run reports no
  // song as written.
  if (copy.patterns_pruned > 0) {
    program.say(counted(copy.patterns_pruned, "pattern pruned", "patterns pruned"));
  }
  for (std::size_t i = 0; i < asked.size(); ++i) {
    program.say(files[asked[i].source], copied_line(asked[i], copy.songs[i]));
  }
  return EXIT_DONE;
}

}  // namespace sngdump::cli
