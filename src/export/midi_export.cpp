#include <sngdump/export/midi_export.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include <sngdump/export/played_song.h>
#include <sngdump/export/waiting_offs.h>
#include <sngdump/format/digits.h>
#include <sngdump/midi/midi_writer.h>
#include <sngdump/songfile/midi_conventions.h>
#include <sngdump/songfile/program_number.h>
#include <sngdump/songfile/song_directory.h>
#include <sngdump/songtime/time_order.h>

namespace sngdump {

// A song's file is written in two passes over its tracks. The first plays
// each track in its own order to find what it leaves out and where it ends:
// the conductor, which comes first, ends at the latest of them. The second
// plays each again, puts its events in time order and writes its chunk
// straight into the sink, which holds the chunk until its length is put
// before it; a chunk too large for the sink's buffer is written into a
// ChunkBuffer, and copied out after its length, or, larger than that holds,
// into a ByteCounter first for its length. A track is played again rather than
// kept: memory holds one window of a track's time order whatever the size of
// the song.

namespace {

constexpr std::uint8_t NOTE_OFF_VELOCITY = 64;
constexpr int BEND_CENTRE = 8192;

// What a played event leaves out or changes, into counts.
void count_event(const PlayedEvent& e, MidiCounts& counts) {
  switch (e.kind) {
    case PlayedKind::aftertouch:
      if (!fits_data_byte(e.event.aftertouch())) ++counts.values_clamped;
      break;
    case PlayedKind::program:
      if (!program_code_number(e.event.program_code())) ++counts.programs_without_name;
      break;
    case PlayedKind::control:
      if (!carried_as_control_change(e.event.controller())) {
        ++counts.controllers_left_out;
      } else if (!fits_data_byte(e.event.controller_value())) {
        ++counts.values_clamped;
      }
      break;
    default:
      break;
  }
}

// True for a played event that its track writes a message for.
bool has_message(const PlayedEvent& e) {
  switch (e.kind) {
    case PlayedKind::note:
    case PlayedKind::bend:
    case PlayedKind::aftertouch:
      return true;
    case PlayedKind::program:
      return program_code_number(e.event.program_code()).has_value();
    case PlayedKind::control:
      return carried_as_control_change(e.event.controller());
    case PlayedKind::tempo:  // in the conductor track
    case PlayedKind::bar:    // shapes time only
      break;
  }
  return false;
}

// A time as the tick of a MIDI event; song times are never negative.
std::uint32_t tick(Ticks t) {
  return static_cast<std::uint32_t>(std::max<Ticks>(t, 0));
}

// The name a song's conductor track shows: the song's name with every byte
// outside printable ASCII as '?'.
std::string printable_name(std::span<const std::uint8_t> stored) {
  std::string name;
  for (const std::uint8_t byte : stored) name.push_back(printable_char(byte));
  return name;
}

// "PATTERN p", the name of pattern p's tracks.
std::string pattern_name(int p) {
  return "PATTERN " + std::to_string(p);
}

// The messages of one track chunk as the track plays: its name, a song
// track's setup at tick 0, then its events a tick at a time, with the
// note-offs that fall due before the events of each tick.
template <typename Sink>
class TrackMessages {
 public:
  TrackMessages(Sink& sink, std::uint8_t channel) : track_(sink), channel_(channel) {}

  void name(std::string_view name) { track_.meta_text(0, META_TRACK_NAME, name); }

  // The setup of a song track: program, volume, pan.
  void setup(const TrackSetup& setup) {
    program(0, setup_program_number(setup.program(), setup.ctrlfilter()));
    control(0, CC_VOLUME, data_byte(setup.volume()));
    if (const std::optional<std::uint8_t> pan = pan_controller_value(setup.pan())) {
      control(0, CC_PAN, *pan);
    }
  }

  // The events of tick t, in track order. A note-on ends the note of its key
  // that still sounds: one before this tick goes off first, one at this tick
  // goes off at once.
  template <typename Events>
  void play_tick(Ticks t, const Events& events) {
    if (const PlayedEvent* e = events.only()) {
      if (e->kind == PlayedKind::note) offs_.end_by(e->event.note_number(), t);
      write_offs_until(t);
      play(t, *e);
      return;
    }
    events.for_each([&](const PlayedEvent& e) {
      if (e.kind != PlayedKind::note) return;
      const int key = e.event.note_number();
      ++note_ons_[static_cast<std::size_t>(key)];
      offs_.end_by(key, t);
    });
    write_offs_until(t);
    events.for_each([&](const PlayedEvent& e) { play(t, e); });
  }

  // Writes the note-offs still waiting and the end of track, at the end of
  // the stream's last bar or after the last event; returns that tick.
  std::uint32_t end(const BarGrid& grid) {
    while (!offs_.empty()) write_first_off();
    const std::uint32_t at = std::max(track_.last_tick(), tick(grid.end()));
    track_.end_of_track(at);
    return at;
  }

 private:
  std::uint8_t status(std::uint8_t kind) const {
    return static_cast<std::uint8_t>(kind | channel_);
  }
  void control(Ticks t, std::uint8_t controller, std::uint8_t value) {
    track_.channel_message(tick(t), status(MIDI_CONTROL_CHANGE), controller, value);
  }
  // Program n by its name: bank select MSB, LSB 0, program change.
  void program(Ticks t, ProgramNumber n) {
    const MidiProgram midi = midi_program(n);
    control(t, CC_BANK_SELECT_MSB, midi.bank);
    control(t, CC_BANK_SELECT_LSB, 0);
    track_.channel_message(tick(t), status(MIDI_PROGRAM_CHANGE), midi.program);
  }
  void note_off(Ticks t, int key) {
    track_.channel_message(tick(t), status(MIDI_NOTE_OFF), static_cast<std::uint8_t>(key),
                           NOTE_OFF_VELOCITY);
  }
  void write_first_off() {
    note_off(offs_.first_time(), offs_.first_key());
    offs_.take_first();
  }
  void write_offs_until(Ticks t) {
    while (!offs_.empty() && offs_.first_time() <= t) write_first_off();
  }

  void play(Ticks t, const PlayedEvent& e) {
    const SequenceEvent& event = e.event;
    switch (e.kind) {
      case PlayedKind::note: {
        const int key = event.note_number();
        track_.channel_message(tick(t), status(MIDI_NOTE_ON), static_cast<std::uint8_t>(key),
                               sounding_velocity(event));
        // A later note-on of the key at this tick ends this one at once.
        int& later = note_ons_[static_cast<std::size_t>(key)];
        if (later > 0) --later;
        if (later > 0 || e.end <= t) {
          note_off(t, key);
        } else {
          offs_.add(key, e.end, notes_++);
        }
        break;
      }
      case PlayedKind::bend: {
        const int wheel = event.bend() + BEND_CENTRE;
        track_.channel_message(tick(t), status(MIDI_PITCH_WHEEL),
                               static_cast<std::uint8_t>(wheel & 0x7F),
                               static_cast<std::uint8_t>((wheel >> 7) & 0x7F));
        break;
      }
      case PlayedKind::aftertouch:
        track_.channel_message(tick(t), status(MIDI_CHANNEL_PRESSURE),
                               data_byte(event.aftertouch()));
        break;
      case PlayedKind::program:
        // A code that names no program is left out.
        if (const std::optional<ProgramNumber> n = program_code_number(event.program_code())) {
          program(t, *n);
        }
        break;
      case PlayedKind::control:
        if (carried_as_control_change(event.controller())) {
          control(t, event.controller(), data_byte(event.controller_value()));
        }
        break;
      case PlayedKind::tempo:  // in the conductor track
      case PlayedKind::bar:    // shapes time only
        break;
    }
  }

  TrackEventWriter<Sink> track_;
  std::uint8_t channel_;
  WaitingOffs offs_;
  std::array<int, KEYS> note_ons_{};  // note-ons of each key at this tick, this one's on
  std::uint64_t notes_ = 0;
};

// Writes the events of one track chunk: its name, the setup when given, what
// player plays in time order, the end of track; returns where it ends.
template <typename Sink>
std::uint32_t write_track_events(Sink& sink, const TrackPlayer& player, std::string_view name,
                                 const TrackSetup* setup, std::uint8_t channel, HeldEvents& held) {
  TrackMessages<Sink> messages(sink, channel);
  messages.name(name);
  if (setup != nullptr) messages.setup(*setup);
  // Only events with messages need be put in order.
  play_in_time_order(
      player, has_message, [&](Ticks t, const auto& at_t) { messages.play_tick(t, at_t); }, held);
  return messages.end(player.grid());
}

// The fewest bytes a track's channel messages take: a delta time and a
// status byte and a data byte at least; and a meta event: a delta time, its
// status and type bytes and its length.
constexpr std::uint64_t LEAST_MESSAGE_SIZE = 3;
constexpr std::uint64_t LEAST_META_SIZE = 4;

// A track as the first pass finds it.
struct TrackScan {
  std::uint32_t end = 0;
  std::uint64_t least_size = 0;    // the fewest bytes its events take
  std::uint64_t tempo_events = 0;  // which go to the conductor
};

// The first pass over a track: what its events leave out, into counts, how
// it played, into summary, and where it ends: at the end of its stream's
// last bar, or at its last message if later. That is its latest event or
// the note-off of a note that began last of its key (in time order, then
// track order): a note-on ends the note of its key that still sounds, so the
// note-off of any other note comes at or before a later note-on.
TrackScan scan_track(const TrackPlayer& player, MidiCounts& counts, PlaySummary& summary) {
  TrackScan scan;
  Ticks last = 0;
  std::array<Ticks, KEYS> began;
  began.fill(-1);
  std::array<Ticks, KEYS> ended{};
  summary = player.play([&](const PlayedEvent& e) {
    count_event(e, counts);
    if (e.kind == PlayedKind::tempo) ++scan.tempo_events;
    if (!has_message(e)) return;
    scan.least_size += LEAST_MESSAGE_SIZE;
    last = std::max(last, e.time);
    if (e.kind != PlayedKind::note) return;
    scan.least_size += LEAST_MESSAGE_SIZE;  // its note-off
    const auto key = static_cast<std::size_t>(e.event.note_number());
    if (e.time >= began[key]) {
      began[key] = e.time;
      ended[key] = e.end;
    }
  });
  for (std::size_t key = 0; key < KEYS; ++key) {
    if (began[key] >= 0) last = std::max(last, ended[key]);
  }
  scan.end = std::max(tick(last), tick(player.grid().end()));
  return scan;
}

// Writes the events of a conductor track named name, ending at end or at its
// last event if later.
template <typename Sink, typename Conductor>
void write_conductor_events(Sink& sink, const Conductor& conductor, std::string_view name,
                            std::uint32_t end, TimeOrderRoom<ConductorEvent>& held) {
  TrackEventWriter<Sink> track(sink);
  const auto write = [&](const ConductorEvent& e) {
    const std::uint32_t at = tick(e.time);
    switch (e.kind) {
      case ConductorEvent::Kind::name:
        track.meta_text(at, META_TRACK_NAME, name);
        break;
      case ConductorEvent::Kind::time_signature:
        track.time_signature(at, e.numerator, e.denominator);
        break;
      case ConductorEvent::Kind::tempo:
        track.set_tempo(at, microseconds_per_beat(e.tempo));
        break;
      case ConductorEvent::Kind::marker: {
        // "TRACK n PATnn", "(H)" after the number for mark 3.
        char text[32];
        const TrackName calling = midi_track_name(e.slot);
        char* text_end = std::copy_n(calling.text.data(), calling.size, text);
        text_end = std::copy_n(" PAT", 4, text_end);
        text_end = write_decimal(text_end, e.pattern, 2);
        if (e.mark == 3) text_end = std::copy_n("(H)", 3, text_end);
        track.meta_text(at, META_MARKER,
                        std::string_view(text, static_cast<std::size_t>(text_end - text)));
        break;
      }
    }
  };
  in_time_order<ConductorEvent>([&](auto&& emit) { conductor.events(emit); },
                                [&](Ticks, const auto& at_t) { at_t.for_each(write); }, held,
                                CONDUCTOR_ORDER_BUDGET);
  track.end_of_track(std::max(track.last_tick(), end));
}

// The most bytes of one track chunk kept in memory while its length is
// found: as much as a window of a track's time order holds.
constexpr std::size_t CHUNK_BUFFER_LIMIT = std::size_t{4} << 20;

// Writes a track chunk whose events write(sink) writes, sink an OutputSink,
// a ChunkBuffer or a ByteCounter, and take least_size bytes at least:
// straight into out's buffer, the chunk's length put before them once they
// are written; or, when they do not fit there, into buffer, and copied out
// after the chunk's head; or, when they do not fit there either, counted
// first and then written.
template <typename Write>
void write_track_chunk(OutputSink& out, ChunkBuffer& buffer, std::uint64_t least_size,
                       Write&& write) {
  if (least_size < OutputSink::HOLD_ROOM - TRACK_CHUNK_HEAD_SIZE) {
    out.hold(TRACK_CHUNK_HEAD_SIZE);
    write(out);
    std::size_t length = 0;
    if (char* const head = out.release(length)) {
      put_track_chunk_head(reinterpret_cast<std::uint8_t*>(head),
                           static_cast<std::uint32_t>(length));
      return;
    }
  }
  std::uint64_t length = 0;
  bool kept = false;
  if (least_size <= CHUNK_BUFFER_LIMIT) {
    buffer.clear();
    write(buffer);
    length = buffer.count();
    kept = buffer.whole();
  } else {
    ByteCounter counter;
    write(counter);
    length = counter.count();
  }
  auto* const at = reinterpret_cast<std::uint8_t*>(out.reserve(TRACK_CHUNK_HEAD_SIZE));
  out.commit(
      static_cast<std::size_t>(put_track_chunk_head(at, static_cast<std::uint32_t>(length)) - at));
  if (kept) {
    out.write(buffer.bytes());
  } else {
    write(out);
  }
}

void write_header(OutputSink& out, std::size_t tracks) {
  auto* const at = reinterpret_cast<std::uint8_t*>(out.reserve(HEADER_CHUNK_SIZE));
  out.commit(
      static_cast<std::size_t>(put_header_chunk(at, SMF_FORMAT_MULTI_TRACK,
                                                static_cast<std::uint16_t>(tracks), MIDI_DIVISION) -
                               at));
}

void add_play_counts(PlayCounts& into, const PlayCounts& from) {
  into.pattern_events_past_bar += from.pattern_events_past_bar;
  into.pattern_tempo_events += from.pattern_tempo_events;
  into.pattern_events_over_limit += from.pattern_events_over_limit;
}

// One song: its record, the streams of its used slots, the patterns they
// call.
struct Song {
  const SongRecord& record;
  SongStreams streams;
  PatternBank& bank;
};

// What a song's export counts of its streams: those the end of the file
// cuts short (of its used slots 0..16 and of the patterns they call), the
// events of its tempo track that are neither tempos nor bars, and the called
// patterns cut to their first PatternBank::MAX_PATTERN_EVENTS events.
void count_song_streams(const SongImage& image, const Song& song, MidiCounts& counts) {
  for (int t = 0; t < TRACK_SLOTS_PER_SONG; ++t) {
    const std::optional<Stream>& stream = song.streams[static_cast<std::size_t>(t)];
    if (!stream) continue;
    if (stream->end == StreamEnd::end_of_file) ++counts.streams_cut_short;
    if (t != TEMPO_TRACK_SLOT) continue;
    for (std::size_t i = 0; i < stream->size(); ++i) {
      const PlayedKind kind = played_kind(stream->event(i));
      if (kind != PlayedKind::tempo && kind != PlayedKind::bar)
        ++counts.tempo_track_events_left_out;
    }
  }
  const std::array<bool, PATTERN_COUNT> called = called_patterns(song.streams);
  for (int p = 0; p < PATTERN_COUNT; ++p) {
    if (!called[static_cast<std::size_t>(p)] || !image.slot_is_used(FIRST_PATTERN_SLOT + p)) {
      continue;
    }
    const PatternBank::Pattern& pattern = song.bank.pattern(p);
    if (pattern.stream.end == StreamEnd::end_of_file) ++counts.streams_cut_short;
    if (pattern.cut) ++counts.patterns_cut;
  }
}

// Plays a song's track of slot t into sink.
template <typename Sink>
void write_song_track(Sink& sink, const Song& song, int t, const TrackPlayer& player,
                      HeldEvents& held) {
  const TrackSetup setup = song.record.setup(t);
  write_track_events(sink, player, midi_track_name(t).view(), &setup,
                     static_cast<std::uint8_t>(setup.channel() & 0x0Fu), held);
}

// The first pass over a song's tracks: each one's end, and what they leave
// out in counts.
struct SongPlan {
  std::vector<PlannedTrack> tracks;
  std::vector<TrackScan> scans;  // of each track
};

SongPlan plan_song(const Song& song, MidiCounts& counts) {
  SongPlan plan;
  plan.tracks = plan_song_tracks(song.streams, song.bank, [&](int t, const TrackPlayer& player) {
    if (!fits_data_byte(song.record.setup(t).volume())) ++counts.values_clamped;
    PlaySummary summary;
    plan.scans.push_back(scan_track(player, counts, summary));
    add_play_counts(counts.play, summary.counts);
    return summary;
  });
  return plan;
}

std::uint32_t latest_end(const SongPlan& plan) {
  std::uint32_t end = 0;
  for (const TrackScan& scan : plan.scans) end = std::max(end, scan.end);
  return end;
}

std::string song_name(const SongImage& image, int k) {
  return printable_name(image.directory().songs[static_cast<std::size_t>(k)].unpadded_name());
}

}  // namespace

bool MidiCounts::any() const {
  return streams_cut_short != 0 || controllers_left_out != 0 || values_clamped != 0 ||
         programs_without_name != 0 || tempo_track_events_left_out != 0 ||
         play.pattern_events_past_bar != 0 || play.pattern_tempo_events != 0 ||
         play.pattern_events_over_limit != 0 || patterns_cut != 0;
}

MidiCounts write_song_midi(const SongImage& image, PatternBank& bank, int k, OutputSink& out) {
  const Song song{image.directory().songs[static_cast<std::size_t>(k)], song_streams(image, k),
                  bank};
  MidiCounts counts;
  const SongPlan plan = plan_song(song, counts);
  count_song_streams(image, song, counts);

  write_header(out, 1 + plan.tracks.size());
  ChunkBuffer buffer(CHUNK_BUFFER_LIMIT);
  {
    const SongConductor conductor(song.streams);
    const std::string name = song_name(image, k);
    const std::uint32_t end = latest_end(plan);
    TimeOrderRoom<ConductorEvent> held;
    write_track_chunk(out, buffer, conductor.tempos_and_calls() * LEAST_META_SIZE, [&](auto& sink) {
      write_conductor_events(sink, conductor, name, end, held);
    });
  }
  HeldEvents held;
  for (std::size_t i = 0; i < plan.tracks.size(); ++i) {
    const PlannedTrack& track = plan.tracks[i];
    std::optional<TrackPlayer> made;
    const TrackPlayer& player = planned_player(track, song.streams, song.bank, made);
    write_track_chunk(out, buffer, plan.scans[i].least_size,
                      [&](auto& sink) { write_song_track(sink, song, track.slot, player, held); });
  }
  return counts;
}

MidiCounts write_pattern_midi(const SongImage& image, int p, int channel, OutputSink& out) {
  MidiCounts counts;
  const Stream stream = image.stream(FIRST_PATTERN_SLOT + p);
  if (stream.end == StreamEnd::end_of_file) counts.streams_cut_short = 1;
  const TrackPlayer player(stream, nullptr);
  const std::string name = pattern_name(p);
  const auto track_channel = static_cast<std::uint8_t>((channel - 1) & 0x0F);
  PlaySummary summary;
  const TrackScan scan = scan_track(player, counts, summary);

  write_header(out, 2);
  ChunkBuffer buffer(CHUNK_BUFFER_LIMIT);
  {
    const PatternConductor conductor(stream, player.grid());
    TimeOrderRoom<ConductorEvent> held;
    write_track_chunk(out, buffer, scan.tempo_events * LEAST_META_SIZE, [&](auto& sink) {
      write_conductor_events(sink, conductor, name, scan.end, held);
    });
  }
  HeldEvents held;
  write_track_chunk(out, buffer, scan.least_size, [&](auto& sink) {
    write_track_events(sink, player, name, nullptr, track_channel, held);
  });
  return counts;
}

SongSummary summarize_song(const SongImage& image, PatternBank& bank, int k) {
  SongSummary summary;
  summary.number = k;
  summary.name = song_name(image, k);
  for (int t = 0; t < TRACK_SLOTS_PER_SONG; ++t) {
    const StreamSlot s = song_track_slot(k, t);
    if (!image.slot_is_used(s)) continue;
    if (t != TEMPO_TRACK_SLOT) ++summary.tracks;
    summary.bars = std::max(summary.bars, stream_grid(image.stream(s)).last() + 1);
  }
  const Song song{image.directory().songs[static_cast<std::size_t>(k)], song_streams(image, k),
                  bank};
  MidiCounts counts;
  // Where the tracks end, from the first pass of the export.
  const std::uint32_t tracks_end = latest_end(plan_song(song, counts));
  count_song_streams(image, song, counts);
  summary.streams_cut_short = counts.streams_cut_short;

  // The playing time of the file: 120 beats a minute until the first tempo
  // event, as players take it, up to the end of the conductor track.
  auto end = static_cast<Ticks>(tracks_end);
  Ticks at = 0;
  std::uint32_t microseconds = microseconds_per_beat(DEFAULT_TEMPO);
  double seconds = 0;
  TimeOrderRoom<ConductorEvent> conductor_held;
  const SongConductor conductor(song.streams);
  in_time_order<ConductorEvent>([&](auto&& emit) { conductor.events(emit); },
                                [&](Ticks t, const auto& at_t) {
                                  end = std::max(end, t);
                                  at_t.for_each([&](const ConductorEvent& e) {
                                    if (e.kind != ConductorEvent::Kind::tempo) return;
                                    if (summary.first_tempo == 0) summary.first_tempo = e.tempo;
                                    seconds += static_cast<double>(e.time - at) * microseconds;
                                    at = e.time;
                                    microseconds = microseconds_per_beat(e.tempo);
                                  });
                                },
                                conductor_held, CONDUCTOR_ORDER_BUDGET);
  seconds += static_cast<double>(end - at) * microseconds;
  summary.seconds = seconds / 1e6 / MIDI_DIVISION;
  return summary;
}

int pattern_bars(const SongImage& image, int p) {
  return stream_grid(image.stream(FIRST_PATTERN_SLOT + p)).last() + 1;
}

}  // namespace sngdump
