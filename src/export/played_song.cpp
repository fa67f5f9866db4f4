/*
 * Reads a song's used streams once into an array by slot, then derives from it the patterns
 * called, the track players for a second pass, and the conductor's grids and counts. An unused
 * slot stays empty and is skipped by the scans. The conductor keeps a reference to the array, so
 * the array must outlive it.
 */
#include <sngdump/export/played_song.h>

#include <sngdump/songfile/song_directory.h>

namespace sngdump {

SongStreams song_streams(const SongImage& image, int k) {
  SongStreams streams;
  for (int t = 0; t < TRACK_SLOTS_PER_SONG; ++t) {
    const StreamSlot s = song_track_slot(k, t);
    if (image.slot_is_used(s)) streams[static_cast<std::size_t>(t)] = image.stream(s);
  }
  return streams;
}

std::array<bool, PATTERN_COUNT> called_patterns(const SongStreams& streams) {
  std::array<bool, PATTERN_COUNT> called{};
  for (int t = 0; t < TEMPO_TRACK_SLOT; ++t) {
    const std::optional<Stream>& stream = streams[static_cast<std::size_t>(t)];
    if (!stream) continue;
    for (std::size_t i = 0; i < stream->size(); ++i) {
      const SequenceEvent event = stream->event(i);
      if (event.is_bar() && calls_pattern(event)) called[event.pattern_number()] = true;
    }
  }
  return called;
}

// The result refers into track or into made, so both must outlive its use, and another call that
// refills made ends the earlier player. The slot must be used, since its stream is dereferenced
// unchecked.
const TrackPlayer& planned_player(const PlannedTrack& track, const SongStreams& streams,
                                  PatternBank& bank, std::optional<TrackPlayer>& made) {
  if (track.player) return *track.player;
  // Starts from the same remaining limit as the first pass, so that both passes stop at the same
  // pattern event.
  return made.emplace(*streams[static_cast<std::size_t>(track.slot)], &bank,
                      track.pattern_events_left);
}

SongConductor::SongConductor(const SongStreams& streams) : streams_(streams) {
  // Each slot's grid, and whether it has tempos or calls, from one pass.
  for (int t = 0; t < TRACK_SLOTS_PER_SONG; ++t) {
    const std::optional<Stream>& stream = streams_[static_cast<std::size_t>(t)];
    if (!stream) continue;
    Slot& slot = slots_[static_cast<std::size_t>(t)];
    StreamClock clock;
    for (std::size_t i = 0; i < stream->size(); ++i) {
      const SequenceEvent event = stream->event(i);
      // Every event steps the clock, whatever its kind, because the slot's grid is taken from it
      // after the loop.
      clock.step(event);
      const PlayedKind kind = played_kind(event);
      if (kind == PlayedKind::tempo) ++slot.tempos;
      if (t != TEMPO_TRACK_SLOT && kind == PlayedKind::bar && calls_pattern(event)) ++slot.calls;
    }
    slot.grid = clock.grid();
  }
  // The tempo track's grid when it opens a bar, else that of the lowest used
  // slot that does.
  for (const int t : {TEMPO_TRACK_SLOT, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) {
    const Slot& slot = slots_[static_cast<std::size_t>(t)];
    if (streams_[static_cast<std::size_t>(t)] && slot.grid.opened_any()) {
      // With slots 3 and 16 used and only 3 opening a bar, this points to slot 3's grid within
      // slots_.
      reference_ = &slot.grid;
      break;
    }
  }
}

// Names and time signatures are not counted: 3 tempos in slot 16 and 8 calls in slot 0 give 11.
std::uint64_t SongConductor::tempos_and_calls() const {
  std::uint64_t events = 0;
  for (const Slot& slot : slots_) events += slot.tempos + slot.calls;
  return events;
}

}  // namespace sngdump
