// make_bench_files DIR: writes the song files the benchmarks run:
//   realistic.sng  ten songs with a few used tracks each and twenty patterns,
//                  about 64 KiB; each stream ends in an end-of-track event and
//                  zero bytes up to the next stream;
//   worst.sng      about 1 MiB; all 270 streams used and back to back with no
//                  zero event between them, events of every kind, so every
//                  heading lists every stream after its own;
//   worst-half.sng the same with half as many events in each stream, to show
//                  how costs grow with the size of the input;
//   played.sng,    worst.sng and worst-half.sng with a note in place of each
//   played-half.sng  end-of-track event: the exports play every stream up to
//                  the end of its extent;
//   pattern-storm.sng  about 1 MiB of song tracks that call a pattern bar of
//                  968 notes with every event.
#include <cstdio>
#include <map>
#include <string>

#include "song_builder.h"

namespace {

using sngdump::StreamSlot;
using sngdump::support::Bytes;
using sngdump::support::EventBytes;

// The i-th event of a cycle through every kind of event.
EventBytes event_of_every_kind(std::size_t i) {
  const auto n = static_cast<std::uint8_t>(i * 37 + 11);
  const auto position = static_cast<std::uint8_t>(i * 24);
  switch (i % 10) {
    case 0:  // bar with pattern text and the (H) mark
      return {static_cast<std::uint8_t>(i / 10), 0x60, static_cast<std::uint8_t>(i % 100), 0xD3};
    case 1:  // tempo
      return {0x00, 0x40, 107, 90};
    case 2:  // program change
      return {position, 0x30, n, 0x01};
    case 3:  // plain controller
      return {position, 0x40, 7, static_cast<std::uint8_t>(n & 0x7F)};
    case 4:  // bend
      return {position, 0x10, static_cast<std::uint8_t>(n & 0x7F), 0x50};
    case 5:  // aftertouch
      return {position, 0x21, n, 0x00};
    case 6:  // end of track: does not stop the listing
      return {0x00, 0x70, n, 0x00};
    default:  // notes, one of them tied
      return {position, static_cast<std::uint8_t>(0xC8 | (n & 1)),
              static_cast<std::uint8_t>(i % 10 == 9 ? 0xFE : 0x60),
              static_cast<std::uint8_t>((48 + n % 36) << 1)};
  }
}

// count events of every kind. Without end_of_track a note takes the place of
// each end-of-track event, so that an export plays the whole stream.
Bytes mixed_events(std::size_t count, std::size_t seed, bool end_of_track = true) {
  Bytes bytes;
  for (std::size_t i = seed; i < seed + count; ++i) {
    const EventBytes e = event_of_every_kind(!end_of_track && i % 10 == 6 ? i + 1 : i);
    bytes.insert(bytes.end(), e.begin(), e.end());
  }
  return bytes;
}

// A track of count events that ends in an end-of-track event and zeros.
Bytes ended_track(std::size_t count, std::size_t seed) {
  Bytes bytes = mixed_events(count, seed);
  const EventBytes end = {0x00, 0x70, 0x00, 0x00};
  bytes.insert(bytes.end(), end.begin(), end.end());
  bytes.resize(bytes.size() + 12, 0);
  return bytes;
}

Bytes realistic_file() {
  std::map<StreamSlot, Bytes> streams;
  for (int k = 0; k < 10; ++k) {
    for (const int t : {0, 1, 2, 9, 16}) {
      streams[sngdump::song_track_slot(k, t)] =
          ended_track(190, static_cast<std::size_t>(k * 17 + t));
    }
  }
  for (int p = 0; p < 20; ++p)
    streams[sngdump::FIRST_PATTERN_SLOT + p] = ended_track(190, 7u * static_cast<std::size_t>(p));
  return sngdump::support::SongBuilder().streams(streams).bytes();
}

// With 968 events of 4 bytes, 242 whole 16-byte units per stream and no
// padding; 484 events keep whole units too.
Bytes worst_file(std::size_t events_per_stream, bool end_of_track = true) {
  std::map<StreamSlot, Bytes> streams;
  for (StreamSlot s = 0; s < sngdump::STREAM_SLOT_COUNT; ++s) {
    streams[s] = mixed_events(events_per_stream, static_cast<std::size_t>(s) * events_per_stream,
                              end_of_track);
  }
  return sngdump::support::SongBuilder().streams(streams).bytes();
}

// About 1 MiB of pattern calls: every song track slot calls bar 1 of pattern
// 0 with each of its 968 events, and every pattern is one bar of 968 notes,
// so the exports play as many pattern events as they allow.
Bytes pattern_storm_file() {
  namespace build = sngdump::support::build;
  Bytes calls;
  Bytes notes;
  for (int i = 0; i < 968; ++i) {
    const Bytes call =
        sngdump::support::events({build::bar(1, build::METER_4_4, build::PATTERN, 0)});
    calls.insert(calls.end(), call.begin(), call.end());
    const Bytes note =
        sngdump::support::events({build::note(i % 384, 36 + i % 60, 100, 1 + i % 96)});
    notes.insert(notes.end(), note.begin(), note.end());
  }
  std::map<StreamSlot, Bytes> streams;
  for (StreamSlot s = 0; s < sngdump::STREAM_SLOT_COUNT; ++s) {
    streams[s] = s < sngdump::FIRST_PATTERN_SLOT ? calls : notes;
  }
  return sngdump::support::SongBuilder().streams(streams).bytes();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_bench_files DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const bool ok = sngdump::support::write_file(dir + "/realistic.sng", realistic_file()) &&
                  sngdump::support::write_file(dir + "/worst.sng", worst_file(968)) &&
                  sngdump::support::write_file(dir + "/worst-half.sng", worst_file(484)) &&
                  sngdump::support::write_file(dir + "/played.sng", worst_file(968, false)) &&
                  sngdump::support::write_file(dir + "/played-half.sng", worst_file(484, false)) &&
                  sngdump::support::write_file(dir + "/pattern-storm.sng", pattern_storm_file());
  if (!ok) {
    std::fprintf(stderr, "make_bench_files: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
