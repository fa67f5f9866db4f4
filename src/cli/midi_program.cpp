/*
 * Lists the used songs and patterns of a loaded song image as a table, or exports them as MIDI
 * files, one for each song or pattern. The export turns the request into lists of numbers, then
 * into targets with paths, and only then into files, so an empty song or a refused target ends the
 * run before the first file is begun. Counts that the exporters report go to err and leave the
 * exit status as it is.
 */
#include "cli/midi_program.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <sngdump/songfile/song_directory.h>

namespace sngdump {

namespace {

// One file to write: a song or a pattern and where it goes.
struct MidiTarget {
  bool pattern = false;
  // Counted from 0 within its own kind, so song 2 and pattern 2 are different targets; the pattern
  // flag tells them apart.
  int number = 0;
  std::string path;
};

// "STEM-songK.mid" or "STEM-patternN.mid" in the target directory.
std::string target_path(const MidiRequest& request, bool pattern, int number) {
  std::string path = request.directory;
  // An empty directory gets no slash, which would turn a relative name into one at the root; "out"
  // and "out/" both give "out/".
  if (!path.empty() && path.back() != '/') path += '/';
  return path + file_stem(request.input) + (pattern ? "-pattern" : "-song") +
         std::to_string(number) + ".mid";
}

// Adds value to list unless it is there already; keeps the order given.
void add_once(std::vector<int>& list, int value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

}  // namespace

void print_midi_table(const SongImage& image, const std::string& input, OutputSink& out,
                      OutputSink& err) {
  // Streams that the end of the file cuts short are said on err, in the
  // form of the export's counts line.
  const auto say_cut_short = [&](const char* what, int number, std::int64_t streams) {
    // Keeps err silent for a song or pattern that is whole.
    if (streams == 0) return;
    MidiCounts counts;
    counts.streams_cut_short = streams;
    err.print("%s: %s: %s %d: %s\n", SNG2MIDI, input.c_str(), what, number,
              describe_counts(counts).c_str());
  };
  PatternBank bank(image);
  out.write("song  name        tracks  bars  tempo  length\n");
  for (int k = 0; k < SONG_COUNT; ++k) {
    if (song_is_empty(image.table(), k)) continue;
    const SongSummary song = summarize_song(image, bank, k);
    // Rounded before the split into minutes and seconds, so 119.6 becomes 120 and prints as 2:00,
    // never as 1:60.
    const auto seconds = static_cast<long>(std::lround(song.seconds));
    char tempo[8] = "-";
    if (song.first_tempo != 0) std::snprintf(tempo, sizeof tempo, "%d", song.first_tempo);
    out.print("%4d  %-10s  %6d  %4d  %5s  %3ld:%02ld\n", k, song.name.c_str(), song.tracks,
              song.bars, tempo, seconds / 60, seconds % 60);
    say_cut_short("song", k, song.streams_cut_short);
  }
  out.write("pattern  bars\n");
  for (int p = 0; p < PATTERN_COUNT; ++p) {
    // Pattern streams lie in consecutive slots from FIRST_PATTERN_SLOT, so the slot serves the
    // image while p is the number shown.
    const StreamSlot s = FIRST_PATTERN_SLOT + p;
    if (!image.slot_is_used(s)) continue;
    out.print("%7d  %4d\n", p, pattern_bars(image, p));
    // A pattern is a single stream, so its count is 0 or 1.
    say_cut_short("pattern", p, image.stream(s).end == StreamEnd::end_of_file ? 1 : 0);
  }
}

int export_midi(const SongImage& image, const FileIdentity& input, const MidiRequest& request,
                OutputSink& err) {
  const char* file = request.input.c_str();
  std::vector<int> songs;
  std::vector<int> patterns;
  for (const int k : request.songs) add_once(songs, k);
  for (const int p : request.patterns) add_once(patterns, p);
  // With no song and no pattern named, every used song is taken; patterns are exported only when
  // asked for.
  if (songs.empty() && patterns.empty()) {
    for (int k = 0; k < SONG_COUNT; ++k) {
      if (!song_is_empty(image.table(), k)) songs.push_back(k);
    }
    // Nothing to export by default counts as success, whereas an empty song asked for by number
    // fails below.
    if (songs.empty()) {
      err.print("%s: %s: every song is empty; nothing written\n", SNG2MIDI, file);
      return EXIT_WRITTEN;
    }
  }

  // What is asked for must be there.
  for (const int k : songs) {
    if (song_is_empty(image.table(), k)) {
      err.print("%s: %s: song %d is empty\n", SNG2MIDI, file, k);
      return EXIT_FAILED;
    }
  }
  for (const int p : patterns) {
    if (!image.slot_is_used(FIRST_PATTERN_SLOT + p)) {
      err.print("%s: %s: pattern %d is empty\n", SNG2MIDI, file, p);
      return EXIT_FAILED;
    }
  }
  // Counted after repeats are merged and the default is filled in: songs 2,2 pass as one, but a
  // file with three used songs and no selection is refused.
  if (!request.output.empty() && songs.size() + patterns.size() > 1) {
    err.print("%s: --output takes one song or pattern; %s has %zu to export\n", SNG2MIDI, file,
              songs.size() + patterns.size());
    err.print("Try '%s --help' for more information.\n", SNG2MIDI);
    return EXIT_USAGE;
  }

  std::vector<MidiTarget> targets;
  for (const int k : songs) {
    targets.push_back(
        {false, k, request.output.empty() ? target_path(request, false, k) : request.output});
  }
  for (const int p : patterns) {
    targets.push_back(
        {true, p, request.output.empty() ? target_path(request, true, p) : request.output});
  }
  // Every target is checked before anything is written.
  for (const MidiTarget& target : targets) {
    if (!check_target(SNG2MIDI, target.path, request.force, input, err)) return EXIT_FAILED;
  }

  // One bank serves all the songs of the run; a pattern is written from the image alone.
  PatternBank bank(image);
  for (const MidiTarget& target : targets) {
    MidiCounts counts;
    const bool written = write_output(
        SNG2MIDI, target.path, request.force,
        [&](OutputSink& out) {
          // Set while write_output runs the callback, so counts is read only after the call has
          // returned true.
          counts = target.pattern ? write_pattern_midi(image, target.number, request.channel, out)
                                  : write_song_midi(image, bank, target.number, out);
        },
        err);
    // Stops at the first failure; targets finished in earlier rounds are not undone here.
    if (!written) return EXIT_FAILED;
    if (counts.any()) {
      err.print("%s: %s: %s %d: %s\n", SNG2MIDI, file, target.pattern ? "pattern" : "song",
                target.number, describe_counts(counts).c_str());
    }
  }
  return EXIT_WRITTEN;
}

}  // namespace sngdump
