// song_notes [--pattern] FILE: prints every note of a song file as the song
// time layer plays it, one line a note, so that a check can hold them against
// what a MIDI reader finds in the exported files.
//
//   song K track T channel C key N start S end E velocity V
//   pattern P channel 9 key N start S end E velocity V    (with --pattern)
//
// Songs that are not empty by the listing's rule, in number order, each with
// its used track slots 0..15 (T = slot + 1, C = the setup's channel byte AND
// 0x0F) played with their pattern calls; with --pattern also every used
// pattern on its own on channel 9 (the default channel 10, counted from 0).
// Notes come in the played order, times in ticks; V is the sounding velocity.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include <sngdump/songfile/song_directory.h>
#include <sngdump/songfile/song_file.h>
#include <sngdump/songfile/song_image.h>
#include <sngdump/songtime/song_time.h>

#include "reference_player.h"

namespace {

using namespace sngdump;
using support::play_track;
using support::time_stream;
using support::TrackPlay;

// Channel of a pattern played on its own: 10 counted from 1.
constexpr int PATTERN_CHANNEL = 9;

// Prints the notes of a played track after the given line head; returns how
// many of its events came from pattern bars.
std::int64_t print_notes(const char* head, const TrackPlay& play) {
  std::int64_t from_patterns = 0;
  for (const PlayedEvent& e : play.events) {
    if (e.from_pattern) ++from_patterns;
    if (e.kind != PlayedKind::note) continue;
    std::printf("%s key %d start %d end %d velocity %d\n", head, e.event.note_number(), e.time,
                e.end, sounding_velocity(e.event));
  }
  return from_patterns;
}

}  // namespace

int main(int argc, char** argv) {
  bool patterns = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--pattern") {
      patterns = true;
    } else if (path == nullptr) {
      path = argv[i];
    } else {
      path = nullptr;
      break;
    }
  }
  if (path == nullptr) {
    std::fprintf(stderr, "usage: song_notes [--pattern] FILE\n");
    return 2;
  }

  const OpenedSongFile opened = SongFile::open(path);
  if (opened.fault != FileFault::none) {
    std::fprintf(stderr, "song_notes: %s: %s\n", path, std::strerror(opened.error));
    return 1;
  }
  SongFile& file = *opened.file;
  SongImage image;
  if (SongImage::read(file, image) != SongFileFault::none) {
    std::fprintf(stderr, "song_notes: %s: not a song file\n", path);
    return 1;
  }

  PatternBank bank(image);
  char head[64];
  for (int k = 0; k < SONG_COUNT; ++k) {
    if (song_is_empty(image.table(), k)) continue;
    const SongRecord& record = image.directory().songs[static_cast<std::size_t>(k)];
    // The tracks of a song share one limit of played pattern events, as in
    // the song's MIDI file.
    std::int64_t pattern_events_left = DEFAULT_PATTERN_EVENT_LIMIT;
    for (int t = 0; t < SETUPS_PER_SONG; ++t) {
      const StreamSlot s = song_track_slot(k, t);
      if (!image.slot_is_used(s)) continue;
      std::snprintf(head, sizeof head, "song %d track %d channel %d", k, t + 1,
                    record.setup(t).channel() & 0x0F);
      pattern_events_left -=
          print_notes(head, play_track(time_stream(image.stream(s)), &bank, pattern_events_left));
    }
  }
  if (patterns) {
    for (int p = 0; p < PATTERN_COUNT; ++p) {
      const StreamSlot s = FIRST_PATTERN_SLOT + p;
      if (!image.slot_is_used(s)) continue;
      std::snprintf(head, sizeof head, "pattern %d channel %d", p, PATTERN_CHANNEL);
      print_notes(head, play_track(time_stream(image.stream(s)), nullptr));
    }
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "song_notes: cannot write the notes: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}
