// Small helpers of the song-time tests: reading a built file as the exports
// read it, and the events of a stream or of a played track in a form that a
// test compares whole and prints readably.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "reference_player.h"
#include "song_builder.h"
#include <sngdump/songfile/song_image.h>
#include <sngdump/songtime/song_time.h>

namespace sngdump::testing_songtime {

using support::pattern_calls;
using support::play_track;
using support::time_stream;
using support::TimedEvent;
using support::TimedStream;
using support::TrackPlay;

// The image of a built file; the file must read whole.
inline SongImage read_image(const support::Bytes& bytes) {
  auto file = SongFile::from_bytes(bytes);
  SongImage image;
  EXPECT_EQ(SongImage::read(*file, image), SongFileFault::none);
  return image;
}

// The events of one stream, as bytes that time_stream can read directly.
inline Stream stream_of(const support::Bytes& bytes) {
  Stream stream;
  stream.events = bytes;
  return stream;
}

// A note of a timed stream: its key, its bar, when it starts and ends, and
// whether it was joined to the tied note before it.
struct TimedNote {
  int key = 0;
  int bar = 0;
  Ticks time = 0;
  Ticks end = 0;
  bool joined = false;
  friend bool operator==(const TimedNote&, const TimedNote&) = default;
  friend std::ostream& operator<<(std::ostream& out, const TimedNote& n) {
    return out << "{key " << n.key << " bar " << n.bar << " " << n.time << ".." << n.end
               << (n.joined ? " joined" : "") << "}";
  }
};

// The notes of a timed stream in file order.
inline std::vector<TimedNote> notes_of(const TimedStream& timed) {
  std::vector<TimedNote> notes;
  for (const TimedEvent& e : timed.events) {
    if (e.kind != PlayedKind::note) continue;
    notes.push_back({e.event.note_number(), e.bar, e.time, e.end, e.joined});
  }
  return notes;
}

// One played event: its kind, its key (notes) or controller (controls and
// tempos), when it starts and ends, and whether a pattern bar played it.
struct Played {
  PlayedKind kind = PlayedKind::note;
  int id = 0;
  Ticks time = 0;
  Ticks end = 0;
  bool from_pattern = false;
  friend bool operator==(const Played&, const Played&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Played& p) {
    return out << "{" << played_kind_name(p.kind) << " " << p.id << " " << p.time << ".." << p.end
               << (p.from_pattern ? " pattern" : "") << "}";
  }
};

inline std::vector<Played> played_of(const TrackPlay& play) {
  std::vector<Played> out;
  for (const PlayedEvent& e : play.events) {
    int id = 0;
    if (e.kind == PlayedKind::note) id = e.event.note_number();
    if (e.kind == PlayedKind::control || e.kind == PlayedKind::tempo) id = e.event.controller();
    out.push_back({e.kind, id, e.time, e.end, e.from_pattern});
  }
  return out;
}

}  // namespace sngdump::testing_songtime
