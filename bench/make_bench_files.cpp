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
//                  968 notes with every event;
//   songs.sng,     about 1 MiB of music in all 270 streams, played to the end
//   songs-half.sng   of each stream's extent: bars of 4/4 with notes (a tie
//                  into the next bar in every other one), controllers,
//                  bends and aftertouch, pattern calls in 15 % of the song
//                  tracks' bars, tempo changes in the tempo tracks; the
//                  half file has half as many events in each stream;
//   tempo-full.sng,  like played.sng: about 1 MiB, every stream played to
//   tempo-full-half.sng  the end of its extent, song tracks of events of
//                  every kind that call a pattern in 15 % of their bars;
//                  but tempo tracks full of tempos (some 900 a song), and
//                  patterns that fill their streams with one bar of notes,
//                  so that every call plays past the bar and is cut; the
//                  half file has half as many events in each stream;
//   library.sng    the music of songs.sng with 960 events a stream, in all
//                  64,800 paragraphs: every pattern is called, and the whole
//                  fits in a song file whose entry 0 is songs-half.sng's, so
//                  that its ten songs and their patterns can be copied into
//                  a copy of that file (sngcp);
//   tempo-storm.sng  1 MiB of tempo events that nine tracks of every even
//                  song (eight of every odd one) and every even pattern
//                  read whole: extents that overlap;
//   bar-storm.sng  the 16 tracks of song 0 each call a pattern bar of 510
//                  notes from 512 bars;
//   full-song.sng  song 0 as full as a song file holds: 512 bars of 4/4 in
//                  16 tracks of 30 notes a bar (a tie into the next bar in
//                  every other one), the drum track calling a pattern every
//                  fourth bar, a tempo a bar in the tempo track; for the
//                  picture, whose width and number of notes are the largest
//                  a song gives;
//   long-stream.sng  one stream that runs on for 50 MiB of events to the end
//                  of the file, for the listing.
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

// count events of music for stream slot s: bars of 4/4, each with a bar
// event first and its events at rising positions. Song tracks: notes (the
// last of every other bar tied into the next, which begins with its
// continuation), a controller, a bend and aftertouch, and a call of a
// pattern in 15 % of the bars. The tempo track: a tempo at each beat.
// Patterns: drum notes on every eighth.
Bytes music(StreamSlot s, std::size_t count) {
  namespace build = sngdump::support::build;
  const bool pattern = s >= sngdump::FIRST_PATTERN_SLOT;
  const bool tempo_track = !pattern && sngdump::slot_track(s) == 16;
  Bytes bytes;
  const auto add = [&](const EventBytes& e) {
    if (bytes.size() < count * sngdump::EVENT_SIZE) bytes.insert(bytes.end(), e.begin(), e.end());
  };
  int tied_key = -1;
  for (int b = 0; bytes.size() < count * sngdump::EVENT_SIZE; ++b) {
    const int seed = static_cast<int>(s) * 31 + b * 7;
    const bool calls = !pattern && !tempo_track && (b * 7 + static_cast<int>(s)) % 20 < 3;
    add(build::bar(b + 1, build::METER_4_4, calls ? build::PATTERN : build::NO_PATTERN,
                   (static_cast<int>(s) + b) % 100));
    if (tempo_track) {
      for (int beat = 1; beat <= 4; ++beat)
        add(build::tempo(90 + (seed + beat) % 60, build::at(beat)));
      continue;
    }
    if (pattern) {
      for (int i = 0; i < 8; ++i) {
        add(build::note(i * build::EIGHTH, i % 2 == 0 ? 36 : 42, 100 - 8 * (i % 4), 24));
      }
      continue;
    }
    if (tied_key >= 0) {
      add(build::note(sngdump::TIE_POSITION, tied_key, 90, build::EIGHTH));
      tied_key = -1;
    }
    add(build::control(0, 7, 90 + seed % 30));
    for (int i = 0; i < 7; ++i) {
      add(build::note(i * build::EIGHTH, 48 + (seed + 5 * i) % 36, 64 + 2 * (i % 16),
                      build::EIGHTH - 4));
      if (i == 3) add(build::bend(i * build::EIGHTH + 12, (seed * 97) % 4096 - 2048));
    }
    add(build::aftertouch(7 * build::EIGHTH, seed % 100));
    if (b % 2 == 0) {
      tied_key = 60 + seed % 12;
      add(build::note(7 * build::EIGHTH + 24, tied_key, 80, build::TIE_SHORT));
    } else {
      add(build::note(7 * build::EIGHTH + 24, 60 + seed % 12, 80, 12));
    }
  }
  return bytes;
}

// Music in every stream, count events each.
Bytes songs_file(std::size_t count) {
  std::map<StreamSlot, Bytes> streams;
  for (StreamSlot s = 0; s < sngdump::STREAM_SLOT_COUNT; ++s) streams[s] = music(s, count);
  return sngdump::support::SongBuilder().streams(streams).bytes();
}

// count events for stream slot s of tempo-full.sng. Song tracks: events of
// every kind as in played.sng, played to the end of the stream, but with a
// call of pattern bar 1 in 15 % of the bars only. The tempo track: bars of
// 4/4 with 14 tempos each, some 900 a song. A pattern fills its stream with
// one bar of 967 drum notes, their positions spread over 0..507 out of
// order: a calling bar of 4/4 plays those before 384 and cuts the rest.
Bytes tempo_full_music(StreamSlot s, std::size_t count) {
  namespace build = sngdump::support::build;
  const bool pattern = s >= sngdump::FIRST_PATTERN_SLOT;
  const bool tempo_track = !pattern && sngdump::slot_track(s) == 16;
  const auto seed = static_cast<std::size_t>(s) * count;
  if (!pattern && !tempo_track) {
    Bytes bytes = mixed_events(count, seed, false);
    for (std::size_t i = 0; i < count; ++i) {
      // Every tenth event is a bar event that calls with the (H) mark; all
      // but 15 % of them call nothing (mark 0, meter 4/4).
      const std::size_t e = seed + i;
      if (e % 10 == 0 && (e / 10 * 7 + static_cast<std::size_t>(s)) % 20 >= 3) {
        bytes[i * sngdump::EVENT_SIZE + 3] = build::METER_4_4;
      }
    }
    return bytes;
  }
  Bytes bytes;
  const auto add = [&](const EventBytes& e) {
    if (bytes.size() < count * sngdump::EVENT_SIZE) bytes.insert(bytes.end(), e.begin(), e.end());
  };
  const int per_bar = tempo_track ? 14 : static_cast<int>(count) - 1;
  for (int b = 0; bytes.size() < count * sngdump::EVENT_SIZE; ++b) {
    add(build::bar(b + 1, build::METER_4_4));
    const int bar_seed = static_cast<int>(s) * 31 + b * 7;
    for (int i = 0; i < per_bar; ++i) {
      if (tempo_track) {
        add(build::tempo(90 + (bar_seed + i) % 60, i * 4 * build::BEAT / per_bar));
      } else {
        add(build::note((i * 197 + bar_seed) % 508, 36 + (bar_seed + i) % 12, 100 - 8 * (i % 4),
                        24));
      }
    }
  }
  return bytes;
}

// tempo-full.sng: count events in every stream.
Bytes tempo_full_file(std::size_t count) {
  std::map<StreamSlot, Bytes> streams;
  for (StreamSlot s = 0; s < sngdump::STREAM_SLOT_COUNT; ++s) {
    streams[s] = tempo_full_music(s, count);
  }
  return sngdump::support::SongBuilder().streams(streams).bytes();
}

// 65535 units of tempo events; entries alternate between 0 (even slots) and
// 65535 (odd slots), so that every even slot's extent is all of them.
Bytes tempo_storm_file() {
  namespace build = sngdump::support::build;
  sngdump::support::SongBuilder song;
  for (StreamSlot s = 0; s <= sngdump::END_MARK_SLOT; ++s) {
    song.entry(s, s % 2 == 0 && s != sngdump::END_MARK_SLOT ? 0 : 0xFFFF);
  }
  Bytes tempos;
  for (int i = 0; i < 0xFFFF * 4; ++i) {
    const EventBytes e = build::tempo(30 + i % 256, i % 384);
    tempos.insert(tempos.end(), e.begin(), e.end());
  }
  return song.append(tempos).bytes();
}

// Song 0's tracks 1 to 16 each call pattern 0 from bars 1 to 512; the
// pattern is one bar of 510 notes.
Bytes bar_storm_file() {
  namespace build = sngdump::support::build;
  Bytes calls;
  for (int b = 1; b <= 512; ++b) {
    const EventBytes e = build::bar(b, build::METER_4_4, build::PATTERN, 0);
    calls.insert(calls.end(), e.begin(), e.end());
  }
  Bytes notes;
  const EventBytes first = build::bar(1, build::METER_4_4);
  notes.insert(notes.end(), first.begin(), first.end());
  for (int i = 0; i < 510; ++i) {
    const EventBytes e = build::note(i * 384 / 510, 36 + i % 48, 100, 24);
    notes.insert(notes.end(), e.begin(), e.end());
  }
  std::map<StreamSlot, Bytes> streams;
  for (int t = 0; t < 16; ++t) streams[sngdump::song_track_slot(0, t)] = calls;
  streams[sngdump::FIRST_PATTERN_SLOT] = notes;
  return sngdump::support::SongBuilder().streams(streams).bytes();
}

// Song 0 full: 16 tracks of 512 bars with 30 notes each, a tempo at each
// bar, and a drum pattern that slot 9 calls every fourth bar.
Bytes full_song_file() {
  namespace build = sngdump::support::build;
  constexpr int BARS = 512;
  sngdump::support::SongBuilder song;
  song.name(0, "Full Song");
  std::map<StreamSlot, Bytes> streams;
  const auto add = [](Bytes& bytes, const EventBytes& e) {
    bytes.insert(bytes.end(), e.begin(), e.end());
  };
  for (int t = 0; t < 16; ++t) {
    song.setup(0, t,
               sngdump::support::SetupFields{.program = static_cast<std::uint8_t>(8 * t),
                                             .volume = 100,
                                             .pan = 15,
                                             .ctrlfilter = 0x80,
                                             .channel = static_cast<std::uint8_t>(t)});
    Bytes& bytes = streams[sngdump::song_track_slot(0, t)];
    int tied_key = -1;
    for (int b = 0; b < BARS; ++b) {
      const bool calls = t == 9 && b % 4 == 0;
      add(bytes,
          build::bar(b + 1, build::METER_4_4, calls ? build::PATTERN : build::NO_PATTERN, 0));
      int notes = 30;
      if (tied_key >= 0) {
        add(bytes, build::note(sngdump::TIE_POSITION, tied_key, 90, build::EIGHTH));
        tied_key = -1;
        --notes;
      }
      const int seed = t * 31 + b * 7;
      for (int i = 0; i < notes - 1; ++i) {
        // Sixteenths with a chord on each beat.
        const int position = i < 16 ? i * build::SIXTEENTH : (i - 16) % 4 * build::BEAT;
        add(bytes, build::note(position, 36 + (seed + 5 * i) % 60, 40 + 2 * ((seed + i) % 40),
                               i < 16 ? build::SIXTEENTH - 2 : build::BEAT + 12 * (i % 3)));
      }
      if (b % 2 == 0) {
        tied_key = 60 + seed % 12;
        add(bytes, build::note(3 * build::BEAT + build::EIGHTH, tied_key, 80, build::TIE_SHORT));
      } else {
        add(bytes, build::note(3 * build::BEAT + build::EIGHTH, 60 + seed % 12, 80, 12));
      }
    }
  }
  Bytes& tempos = streams[sngdump::song_track_slot(0, 16)];
  for (int b = 0; b < BARS; ++b) {
    add(tempos, build::bar(b + 1, build::METER_4_4));
    add(tempos, build::tempo(100 + b % 40));
  }
  Bytes& drums = streams[sngdump::FIRST_PATTERN_SLOT];
  add(drums, build::bar(1, build::METER_4_4));
  for (int i = 0; i < 8; ++i) {
    add(drums, build::note(i * build::EIGHTH, i % 2 == 0 ? 36 : 42, 100, 24));
  }
  return song.streams(streams).bytes();
}

// Song 0's track 1 of one unit, and after it 50 MiB of events of every kind
// with no end of track: its listing runs on to the end of the file.
Bytes long_stream_file() {
  Bytes bytes = sngdump::support::SongBuilder()
                    .streams({{sngdump::song_track_slot(0, 0), mixed_events(4, 0, false)}})
                    .bytes();
  const std::size_t events = (50u << 20) / sngdump::EVENT_SIZE;
  for (std::size_t i = 0; i < events; ++i) {
    const EventBytes e = event_of_every_kind(i % 10 == 6 ? i + 1 : i);
    bytes.insert(bytes.end(), e.begin(), e.end());
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_bench_files DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const bool ok =
      sngdump::support::write_file(dir + "/realistic.sng", realistic_file()) &&
      sngdump::support::write_file(dir + "/worst.sng", worst_file(968)) &&
      sngdump::support::write_file(dir + "/worst-half.sng", worst_file(484)) &&
      sngdump::support::write_file(dir + "/played.sng", worst_file(968, false)) &&
      sngdump::support::write_file(dir + "/played-half.sng", worst_file(484, false)) &&
      sngdump::support::write_file(dir + "/pattern-storm.sng", pattern_storm_file()) &&
      sngdump::support::write_file(dir + "/songs.sng", songs_file(968)) &&
      sngdump::support::write_file(dir + "/songs-half.sng", songs_file(484)) &&
      sngdump::support::write_file(dir + "/tempo-full.sng", tempo_full_file(968)) &&
      sngdump::support::write_file(dir + "/tempo-full-half.sng", tempo_full_file(484)) &&
      sngdump::support::write_file(dir + "/library.sng", songs_file(960)) &&
      sngdump::support::write_file(dir + "/tempo-storm.sng", tempo_storm_file()) &&
      sngdump::support::write_file(dir + "/bar-storm.sng", bar_storm_file()) &&
      sngdump::support::write_file(dir + "/full-song.sng", full_song_file()) &&
      sngdump::support::write_file(dir + "/long-stream.sng", long_stream_file());
  if (!ok) {
    std::fprintf(stderr, "make_bench_files: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
