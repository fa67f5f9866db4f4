// A song or a pattern as the exports play it, the same for the MIDI file and
// the picture: the streams of a song's used slots 0..16; its tracks, played
// in slot order with what is left of the song's limit of played pattern
// events; its reference grid; and its conductor's events (time signatures,
// tempos, pattern markers), which go in time order, and at one tick by kind,
// then by slot, then in the order of their track.
//
// The reference grid, which the time signatures follow, is that of the tempo
// track (slot 16) when its stream opens a bar, else that of the lowest used
// slot that does; with none, a single bar of 4/4 at tick 0. A song's tempos
// are the tempo events of its own streams (slots 0..16), never those of the
// patterns it plays.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/meter.h>
#include <sngdump/songfile/song_image.h>
#include <sngdump/songtime/bar_grid.h>
#include <sngdump/songtime/song_time.h>
#include <sngdump/songtime/time_order.h>

namespace sngdump {

// The tempo before a song's first tempo event, as players take it, and that
// of a pattern on its own that sets none.
inline constexpr int DEFAULT_TEMPO = 120;

// Events held at once while a track's or a conductor's events are put in
// time order: 4 MiB of played events, 3 MiB of conductor events (and as much
// again to sort them in). Only one of the two is held at a time.
inline constexpr std::size_t TRACK_ORDER_BUDGET = std::size_t{1} << 18;
inline constexpr std::size_t CONDUCTOR_ORDER_BUDGET = std::size_t{1} << 18;

// Room kept from track to track for the events of a track in time order.
using HeldEvents = TimeOrderRoom<PlayedEvent>;

// The streams of a song's used slots 0..16, each read once.
using SongStreams = std::array<std::optional<Stream>, TRACK_SLOTS_PER_SONG>;

SongStreams song_streams(const SongImage& image, int k);

// The patterns that a song's tracks 0..15 call.
std::array<bool, PATTERN_COUNT> called_patterns(const SongStreams& streams);

// Hands on the events that player plays and keep(e) takes, in time order,
// the track's own order kept at equal times: group(t, events) for each time
// t, as in_time_order does.
template <typename Keep, typename Group>
void play_in_time_order(const TrackPlayer& player, Keep&& keep, Group&& group, HeldEvents& held) {
  in_time_order<PlayedEvent>(
      [&](auto&& emit) {
        player.play([&](const PlayedEvent& e) {
          if (keep(e)) emit(e);
        });
      },
      group, held, TRACK_ORDER_BUDGET);
}

// A used track slot 0..15 of a song, as the first pass over the song's
// tracks found it.
struct PlannedTrack {
  int slot = 0;
  std::int64_t pattern_events_left = 0;  // of the song's limit, when it starts
  std::optional<TrackPlayer> player;     // kept when it holds little
};

// A player kept from the first pass of a track to the second holds at most
// this much; a larger one is made again.
inline constexpr std::size_t KEPT_PLAYER_MEMORY = 64 * 1024;

// The first pass over a song's used track slots 0..15, in slot order:
// scan(slot, player) plays each track once and returns how it played. The
// tracks share one limit of played pattern events, taken in slot order.
template <typename Scan>
std::vector<PlannedTrack> plan_song_tracks(const SongStreams& streams, PatternBank& bank,
                                           Scan&& scan) {
  std::vector<PlannedTrack> tracks;
  std::int64_t pattern_events_left = DEFAULT_PATTERN_EVENT_LIMIT;
  for (int t = 0; t < TEMPO_TRACK_SLOT; ++t) {
    const std::optional<Stream>& stream = streams[static_cast<std::size_t>(t)];
    if (!stream) continue;
    TrackPlayer player(*stream, &bank, pattern_events_left);
    const PlaySummary summary = scan(t, static_cast<const TrackPlayer&>(player));
    tracks.push_back({t, pattern_events_left, std::nullopt});
    if (player.memory() <= KEPT_PLAYER_MEMORY) tracks.back().player = std::move(player);
    pattern_events_left -= summary.pattern_events;
  }
  return tracks;
}

// The player of a planned track: the one kept, else one made again in made.
const TrackPlayer& planned_player(const PlannedTrack& track, const SongStreams& streams,
                                  PatternBank& bank, std::optional<TrackPlayer>& made);

// One event of a conductor. At one tick they go in the order of their kinds,
// then by slot, then in the order of their track.
struct ConductorEvent {
  enum class Kind : std::uint8_t { name, time_signature, tempo, marker };
  Ticks time = 0;
  Kind kind = Kind::name;
  std::uint8_t slot = 0;         // tempo and marker: the track slot it comes from
  std::uint8_t numerator = 0;    // time signature
  std::uint8_t denominator = 0;  //
  std::uint16_t tempo = 0;       // beats per minute
  std::uint8_t pattern = 0;      // marker: the pattern called
  std::uint8_t mark = 0;         // and its mark; 3 is shown with "(H)"
};

// Emits a time signature at tick 0 and at every bar start of grid where the
// meter changes; a single 4/4 without a grid.
template <typename Emit>
void emit_time_signatures(const BarGrid* grid, Emit& emit) {
  if (grid == nullptr) {
    emit(ConductorEvent{.kind = ConductorEvent::Kind::time_signature,
                        .numerator = DEFAULT_METER.numerator,
                        .denominator = DEFAULT_METER.denominator});
    return;
  }
  const std::vector<Bar>& bars = grid->bars();
  for (std::size_t b = 0; b < bars.size(); ++b) {
    if (b == 0 || bars[b].meter != bars[b - 1].meter) {
      emit(ConductorEvent{.time = bars[b].start,
                          .kind = ConductorEvent::Kind::time_signature,
                          .numerator = bars[b].meter.numerator,
                          .denominator = bars[b].meter.denominator});
    }
  }
}

// Emits the tempo events of a stream whose grid is given at their times, as
// from slot; returns how many.
template <typename Emit>
std::int64_t emit_tempos(const Stream& stream, const BarGrid& grid, int slot, Emit& emit) {
  std::int64_t tempos = 0;
  GridWalk walk(grid);
  for (std::size_t i = 0; i < stream.size(); ++i) {
    const SequenceEvent event = stream.event(i);
    const EventTime at = walk.step(event);
    if (played_kind(event) != PlayedKind::tempo) continue;
    emit(ConductorEvent{.time = at.time,
                        .kind = ConductorEvent::Kind::tempo,
                        .slot = static_cast<std::uint8_t>(slot),
                        .tempo = static_cast<std::uint16_t>(event.tempo())});
    ++tempos;
  }
  return tempos;
}

// Calls take(call) for each bar where the song track of a stream whose grid
// is given calls a pattern, in file order.
template <typename Take>
void for_each_pattern_call(const Stream& stream, const BarGrid& grid, Take&& take) {
  GridWalk walk(grid);
  PatternCallRun calls;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    const SequenceEvent event = stream.event(i);
    if (!event.is_bar()) continue;
    const EventTime at = walk.step(event);
    if (const std::optional<PatternCall> call = calls.take(event, i, grid.bar(at.bar), at.bar)) {
      take(*call);
    }
  }
}

// Emits a marker at the start of each bar where the song track of slot, whose
// grid is given, calls a pattern.
template <typename Emit>
void emit_markers(const Stream& stream, const BarGrid& grid, int slot, Emit& emit) {
  for_each_pattern_call(stream, grid, [&](const PatternCall& call) {
    emit(ConductorEvent{.time = call.time,
                        .kind = ConductorEvent::Kind::marker,
                        .slot = static_cast<std::uint8_t>(slot),
                        .pattern = call.pattern,
                        .mark = call.mark});
  });
}

// The conductor of a song: each used slot's grid, the reference grid, and
// the events, in their order at one tick.
class SongConductor {
 public:
  explicit SongConductor(const SongStreams& streams);

  // The grid of used slot t (0..16).
  const BarGrid& grid(int t) const { return slots_[static_cast<std::size_t>(t)].grid; }

  // The reference grid; null when no used slot opens a bar (a single 4/4).
  const BarGrid* reference() const { return reference_; }

  // The tempo events and the pattern calls of the song's streams.
  std::uint64_t tempos_and_calls() const;

  template <typename Emit>
  void events(Emit&& emit) const {
    emit(ConductorEvent{.kind = ConductorEvent::Kind::name});
    emit_time_signatures(reference_, emit);
    tempos(emit);
    for (int t = 0; t < TEMPO_TRACK_SLOT; ++t) {
      const Slot& slot = slots_[static_cast<std::size_t>(t)];
      if (slot.calls > 0) emit_markers(*streams_[static_cast<std::size_t>(t)], slot.grid, t, emit);
    }
  }

  // Only the tempo events, in the same order.
  template <typename Emit>
  void tempos(Emit&& emit) const {
    for (int t = 0; t < TRACK_SLOTS_PER_SONG; ++t) {
      const Slot& slot = slots_[static_cast<std::size_t>(t)];
      if (slot.tempos > 0) emit_tempos(*streams_[static_cast<std::size_t>(t)], slot.grid, t, emit);
    }
  }

 private:
  struct Slot {
    BarGrid grid;
    std::uint64_t tempos = 0;  // its tempo events
    std::uint64_t calls = 0;   // its calls of patterns
  };

  const SongStreams& streams_;
  std::array<Slot, TRACK_SLOTS_PER_SONG> slots_;
  const BarGrid* reference_ = nullptr;
};

// The conductor of a pattern played on its own: its own grid and tempos,
// and DEFAULT_TEMPO at tick 0 when it sets none.
class PatternConductor {
 public:
  PatternConductor(const Stream& stream, const BarGrid& grid) : stream_(stream), grid_(grid) {}

  template <typename Emit>
  void events(Emit&& emit) const {
    emit(ConductorEvent{.kind = ConductorEvent::Kind::name});
    emit_time_signatures(&grid_, emit);
    tempos(emit);
  }

  template <typename Emit>
  void tempos(Emit&& emit) const {
    if (emit_tempos(stream_, grid_, 0, emit) == 0) {
      emit(ConductorEvent{.kind = ConductorEvent::Kind::tempo, .tempo = DEFAULT_TEMPO});
    }
  }

 private:
  const Stream& stream_;
  const BarGrid& grid_;
};

}  // namespace sngdump
