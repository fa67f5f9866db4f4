#include "cli/song_exports.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/inputs.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/targets.h"
#include <sngdump/export/midi_export.h>
#include <sngdump/io/file_name.h>
#include <sngdump/songfile/song_directory.h>

namespace sngdump::cli {

namespace {

constexpr int LAST_SONG = SONG_COUNT - 1;
constexpr int LAST_PATTERN = PATTERN_COUNT - 1;

// Takes a -s or -p value: "all", or numbers 0..last joined by commas, added
// to numbers unless they are there already, so that the order of first
// mention is kept over every -s (or -p) given.
bool take_numbers(const char* value, int last, std::vector<int>& numbers, bool& all) {
  if (std::strcmp(value, "all") == 0) {
    all = true;
    return true;
  }
  const std::optional<std::vector<int>> read = read_number_list(value, 0, last);
  if (!read) return false;
  for (const int number : *read) add_once(numbers, number);
  return true;
}

// One file to write: a song or a pattern of an input, and where it goes.
struct PlannedFile {
  std::size_t input = 0;
  bool pattern = false;
  int number = 0;
  std::string name;  // the target's name
};

bool pattern_is_used(const StreamOffsetTable& table, int pattern) {
  return !stream_is_empty(table, FIRST_PATTERN_SLOT + pattern);
}

// The songs and the patterns that request takes from a file with table:
// every song that is not empty when it names neither.
void pick_exports(const StreamOffsetTable& table, const ExportRequest& request,
                  std::vector<int>& songs, std::vector<int>& patterns) {
  const bool every_song = request.all_songs || (request.songs.empty() && request.patterns.empty() &&
                                                !request.all_patterns);
  songs = request.songs;
  patterns = request.patterns;
  for (int k = 0; k < SONG_COUNT && every_song; ++k) {
    if (!song_is_empty(table, k)) add_once(songs, k);
  }
  for (int p = 0; p < PATTERN_COUNT && request.all_patterns; ++p) {
    if (pattern_is_used(table, p)) add_once(patterns, p);
  }
}

// True when every song and pattern asked for by number is there in the file
// with table; says which is not.
bool asked_for_are_there(Program& program, const std::string& file, const StreamOffsetTable& table,
                         const ExportRequest& request) {
  for (const int k : request.songs) {
    if (song_is_empty(table, k)) {
      program.say(file, "song " + std::to_string(k) + " is empty");
      return false;
    }
  }
  for (const int p : request.patterns) {
    if (!pattern_is_used(table, p)) {
      program.say(file, "pattern " + std::to_string(p) + " is empty");
      return false;
    }
  }
  return true;
}

// Says that a file gives nothing of what was asked for ("every song is
// empty").
void say_nothing_to_export(Program& program, const std::string& file,
                           const ExportRequest& request) {
  const bool songs = request.all_songs || !request.all_patterns;
  const char* what = songs && request.all_patterns ? "every song and every pattern is empty"
                     : songs                       ? "every song is empty"
                                                   : "every pattern is empty";
  program.say(file, std::string(what) + "; nothing written");
}

// "STEM-songK.mid" or "STEM-patternN.mid" in the target directory, or the
// name given with -o.
std::string target_name(const ExportRequest& request, const std::string& input, bool pattern,
                        int number, const char* extension) {
  if (!request.output.empty()) return request.output;
  std::string path = request.directory.empty() ? "." : request.directory;
  if (path.back() != '/') path += '/';
  return path + std::string(file_stem(input)) + (pattern ? "-pattern" : "-song") +
         std::to_string(number) + extension;
}

// Names every file of the run, input by input; says why a file gives none of
// what was asked for. Returns the status to end with when the run cannot go
// on.
std::optional<int> plan_exports(Program& program, const SongInputs& inputs,
                                const ExportRequest& request, const char* extension,
                                std::vector<PlannedFile>& plan) {
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string& file = inputs.name(i);
    if (!asked_for_are_there(program, file, inputs.table(i), request)) return EXIT_FAILED;
    std::vector<int> songs;
    std::vector<int> patterns;
    pick_exports(inputs.table(i), request, songs, patterns);
    if (songs.empty() && patterns.empty()) say_nothing_to_export(program, file, request);
    for (const int song : songs) {
      plan.push_back({i, false, song, target_name(request, file, false, song, extension)});
    }
    for (const int pattern : patterns) {
      plan.push_back({i, true, pattern, target_name(request, file, true, pattern, extension)});
    }
  }
  if (!request.output.empty() && plan.size() > 1) {
    return program.usage_error("--output takes one song or pattern; " + inputs.name(0) + " has " +
                               std::to_string(plan.size()) + " to export");
  }
  return std::nullopt;
}

// Writes the planned files in order, an input's image read once for all of
// its files.
int write_exports(Program& program, SongInputs& inputs, const ExportFormat& format,
                  const std::vector<PlannedFile>& plan, const std::vector<Target>& targets) {
  const SongImage* image = nullptr;
  std::unique_ptr<PatternBank> bank;
  for (std::size_t n = 0; n < plan.size(); ++n) {
    const PlannedFile& file = plan[n];
    if (n == 0 || file.input != plan[n - 1].input) {
      image = inputs.image(program, file.input);
      if (image == nullptr) return EXIT_FAILED;
      bank = std::make_unique<PatternBank>(*image);
    }
    const ExportItem item{*image, *bank, inputs.name(file.input), file.pattern, file.number};
    std::string said;
    const bool written = write_target(program, targets[n], [&](OutputSink& out) {
      said = format.write(item, out);
      return true;
    });
    if (!written) return EXIT_FAILED;
    if (!said.empty()) program.say(inputs.name(file.input), said);
  }
  return EXIT_DONE;
}

// Prints the table of one file; says on standard error, as the MIDI export
// does, which songs and patterns the end of the file cuts short when the
// format says so.
void print_table(Program& program, const std::string& file, const SongImage& image,
                 const ExportFormat& format, OutputSink& out) {
  const auto say_cut_short = [&](const char* what, int number, std::int64_t streams) {
    if (streams == 0 || !format.list_says_cut_short) return;
    MidiCounts counts;
    counts.streams_cut_short = streams;
    program.say(file, std::string(what) + std::to_string(number) + ": " + midi_counts_text(counts));
  };
  PatternBank bank(image);
  out.write("song  name        tracks  bars  tempo  length\n");
  for (int k = 0; k < SONG_COUNT; ++k) {
    if (song_is_empty(image.table(), k)) continue;
    const SongSummary song = summarize_song(image, bank, k);
    const auto seconds = static_cast<long>(std::lround(song.seconds));
    char tempo[8] = "-";
    if (song.first_tempo != 0) std::snprintf(tempo, sizeof tempo, "%d", song.first_tempo);
    out.print("%4d  %-10s  %6d  %4d  %5s  %3ld:%02ld\n", k, song.name.c_str(), song.tracks,
              song.bars, tempo, seconds / 60, seconds % 60);
    say_cut_short("song ", k, song.streams_cut_short);
  }
  out.write("pattern  bars\n");
  for (int p = 0; p < PATTERN_COUNT; ++p) {
    const StreamSlot s = FIRST_PATTERN_SLOT + p;
    if (!image.slot_is_used(s)) continue;
    out.print("%7d  %4d\n", p, pattern_bars(image, p));
    say_cut_short("pattern ", p, image.stream(s).end == StreamEnd::end_of_file ? 1 : 0);
  }
}

// Prints the table of every input. Returns the exit status.
int list_songs(Program& program, SongInputs& inputs, const ExportFormat& format) {
  OutputSink out(STDOUT_FILENO);
  int status = EXIT_DONE;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const SongImage* image = inputs.image(program, i);
    if (image == nullptr) {
      status = EXIT_FAILED;
      break;
    }
    if (inputs.size() > 1) out.print("%s%s:\n", i > 0 ? "\n" : "", inputs.name(i).c_str());
    print_table(program, inputs.name(i), *image, format, out);
  }
  return program.finish_standard_output(out) ? status : EXIT_FAILED;
}

// Writes what request asks for from every input. Returns the exit status.
int export_songs(Program& program, SongInputs& inputs, const ExportRequest& request,
                 const ExportFormat& format) {
  std::vector<PlannedFile> plan;
  if (const std::optional<int> status =
          plan_exports(program, inputs, request, format.extension, plan)) {
    return *status;
  }
  const TargetRules rules{request.force, format.binary, inputs.identities()};
  std::vector<Target> targets;
  for (const PlannedFile& item : plan) {
    std::optional<Target> target = check_target(
        program, item.name, request.output.empty() ? Naming::made : Naming::given, rules);
    if (!target) return EXIT_FAILED;
    targets.push_back(std::move(*target));
  }
  return write_exports(program, inputs, format, plan, targets);
}

}  // namespace

std::optional<int> take_export_option(Program& program, ExportRequest& request, int option,
                                      const char* value) {
  switch (option) {
    case 's':
      if (!take_numbers(value, LAST_SONG, request.songs, request.all_songs)) {
        return program.usage_error(not_a_number_of("song", 0, LAST_SONG, true, value));
      }
      break;
    case 'p':
      if (!take_numbers(value, LAST_PATTERN, request.patterns, request.all_patterns)) {
        return program.usage_error(not_a_number_of("pattern", 0, LAST_PATTERN, true, value));
      }
      break;
    case 'o':
      if (*value == '\0') return program.usage_error(needs_a_path("output"));
      request.output = value;
      break;
    case 'd':
      if (*value == '\0') return program.usage_error(needs_a_path("directory"));
      request.directory = value;
      break;
    case 'f':
      request.force = true;
      break;
    case 'l':
      request.list = true;
      break;
  }
  return std::nullopt;
}

std::optional<int> check_export_request(Program& program, const ExportRequest& request) {
  if (const std::optional<int> status = check_song_file_names(program, request.inputs)) {
    return status;
  }
  if (request.list) return std::nullopt;
  if (!request.output.empty()) {
    if (!request.directory.empty()) {
      return program.usage_error("--output and --directory exclude each other");
    }
    if (request.inputs.size() > 1) {
      return program.usage_error("--output takes one song or pattern, of one song file");
    }
    if (request.songs.size() + request.patterns.size() > 1) {
      return program.usage_error("--output takes one song or pattern");
    }
    return std::nullopt;
  }
  // The files are named after the inputs' stems.
  for (std::size_t i = 0; i < request.inputs.size(); ++i) {
    const std::string& input = request.inputs[i];
    if (input == STANDARD_STREAM) {
      return program.usage_error("standard input has no name to name files after; give -o FILE");
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (file_stem(request.inputs[j]) == file_stem(input)) {
        return program.usage_error(request.inputs[j] + " and " + input +
                                   " would write files of the same names");
      }
    }
  }
  return std::nullopt;
}

int run_exports(Program& program, const ExportRequest& request, const ExportFormat& format) {
  // The list, or -o naming standard output; files made in a directory never are.
  program.set_writes_standard_output(
      request.list || (!request.output.empty() && names_standard_output(request.output)));
  SongInputs inputs;
  if (!inputs.open(program, request.inputs)) return EXIT_FAILED;
  return request.list ? list_songs(program, inputs, format)
                      : export_songs(program, inputs, request, format);
}

}  // namespace sngdump::cli
