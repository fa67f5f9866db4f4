#include <sngdump/export/midi_export.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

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
// ByteCounter first for its length. A track is played again rather than
// kept: memory holds one window of a track's time order whatever the size of
// the song.

namespace {

constexpr std::uint8_t NOTE_OFF_VELOCITY = 64;
constexpr int BEND_CENTRE = 8192;

// The tempo a pattern file plays at when the pattern sets none.
constexpr int DEFAULT_TEMPO = 120;

// Events held at once while a track's or a conductor's events are put in
// time order: 4 MiB of played events, 3 MiB of conductor events (and as
// much again to sort them in). Only one of the two is held at a time.
constexpr std::size_t TRACK_ORDER_BUDGET = std::size_t{1} << 18;
constexpr std::size_t CONDUCTOR_ORDER_BUDGET = std::size_t{1} << 18;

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

// The note-offs of a track that wait for their tick, in the order they go
// out: by tick, then in the order their notes began. A note-on ends the note
// of its key that still sounds, so at most one waits for each key.
class WaitingOffs {
 public:
  WaitingOffs() { place_.fill(-1); }

  bool empty() const { return size_ == 0; }

  // The earliest waiting note-off: its key and tick.
  int first_key() const { return heap_[0]; }
  Ticks first_time() const { return time_[static_cast<std::size_t>(heap_[0])]; }

  // A note of key that began as the order-th note ends at time. No note-off
  // of key waits: the note-on of this note ended the one before.
  void add(int key, Ticks time, std::uint64_t order) {
    const auto k = static_cast<std::size_t>(key);
    time_[k] = time;
    order_[k] = order;
    place_[k] = size_;
    heap_[static_cast<std::size_t>(size_)] = key;
    rise(size_++);
  }

  // The note of key, if it still sounds after time, ends at time.
  void end_by(int key, Ticks time) {
    const auto k = static_cast<std::size_t>(key);
    if (place_[k] < 0 || time_[k] <= time) return;
    time_[k] = time;
    rise(place_[k]);
  }

  // Takes the earliest waiting note-off away.
  void take_first() {
    const int key = heap_[0];
    place_[static_cast<std::size_t>(key)] = -1;
    if (--size_ == 0) return;
    heap_[0] = heap_[static_cast<std::size_t>(size_)];
    place_[static_cast<std::size_t>(heap_[0])] = 0;
    sink(0);
  }

 private:
  bool before(int a, int b) const {
    const auto ka = static_cast<std::size_t>(a);
    const auto kb = static_cast<std::size_t>(b);
    return time_[ka] != time_[kb] ? time_[ka] < time_[kb] : order_[ka] < order_[kb];
  }
  void swap_places(int i, int j) {
    std::swap(heap_[static_cast<std::size_t>(i)], heap_[static_cast<std::size_t>(j)]);
    place_[static_cast<std::size_t>(heap_[static_cast<std::size_t>(i)])] = i;
    place_[static_cast<std::size_t>(heap_[static_cast<std::size_t>(j)])] = j;
  }
  void rise(int i) {
    while (i > 0 && before(heap_[static_cast<std::size_t>(i)],
                           heap_[static_cast<std::size_t>((i - 1) / 2)])) {
      swap_places(i, (i - 1) / 2);
      i = (i - 1) / 2;
    }
  }
  void sink(int i) {
    while (true) {
      int least = i;
      for (const int child : {2 * i + 1, 2 * i + 2}) {
        if (child < size_ && before(heap_[static_cast<std::size_t>(child)],
                                    heap_[static_cast<std::size_t>(least)])) {
          least = child;
        }
      }
      if (least == i) return;
      swap_places(i, least);
      i = least;
    }
  }

  std::array<int, KEYS> heap_{};    // keys, the earliest first
  std::array<int, KEYS> place_{};   // where each key is in heap_, -1 when none waits
  std::array<Ticks, KEYS> time_{};  // by key
  std::array<std::uint64_t, KEYS> order_{};
  int size_ = 0;
};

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

// The streams of a song's used slots 0..16, each read once.
using SongStreams = std::array<std::optional<Stream>, TRACK_SLOTS_PER_SONG>;

SongStreams song_streams(const SongImage& image, int k) {
  SongStreams streams;
  for (int t = 0; t < TRACK_SLOTS_PER_SONG; ++t) {
    const StreamSlot s = song_track_slot(k, t);
    if (image.slot_is_used(s)) streams[static_cast<std::size_t>(t)] = image.stream(s);
  }
  return streams;
}

// Room kept from track to track for the events of a track in time order.
using HeldEvents = TimeOrderRoom<PlayedEvent>;

// Writes the events of one track chunk: its name, the setup when given, what
// player plays in time order, the end of track; returns where it ends.
template <typename Sink>
std::uint32_t write_track_events(Sink& sink, const TrackPlayer& player, std::string_view name,
                                 const TrackSetup* setup, std::uint8_t channel, HeldEvents& held) {
  TrackMessages<Sink> messages(sink, channel);
  messages.name(name);
  if (setup != nullptr) messages.setup(*setup);
  // Only events with messages need be put in order.
  const auto events = [&](auto&& emit) {
    player.play([&](const PlayedEvent& e) {
      if (has_message(e)) emit(e);
    });
  };
  in_time_order<PlayedEvent>(
      events, [&](Ticks t, const auto& at_t) { messages.play_tick(t, at_t); }, held,
      TRACK_ORDER_BUDGET);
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

// One event of a conductor track. At one tick they go out in the order of
// their kinds, then by slot, then in the order of their track.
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

// Emits a marker at the start of each bar where the song track of slot, whose
// grid is given, calls a pattern.
template <typename Emit>
void emit_markers(const Stream& stream, const BarGrid& grid, int slot, Emit& emit) {
  GridWalk walk(grid);
  PatternCallRun calls;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    const SequenceEvent event = stream.event(i);
    if (!event.is_bar()) continue;
    const EventTime at = walk.step(event);
    if (const auto call = calls.take(event, i, grid.bar(at.bar), at.bar)) {
      emit(ConductorEvent{.time = call->time,
                          .kind = ConductorEvent::Kind::marker,
                          .slot = static_cast<std::uint8_t>(slot),
                          .pattern = call->pattern,
                          .mark = call->mark});
    }
  }
}

// The events of a song's conductor track, in their order at one tick.
class SongConductor {
 public:
  explicit SongConductor(const SongStreams& streams) : streams_(streams) {
    // Each slot's grid, and whether it has tempos or calls, from one pass.
    for (int t = 0; t < TRACK_SLOTS_PER_SONG; ++t) {
      const std::optional<Stream>& stream = streams_[static_cast<std::size_t>(t)];
      if (!stream) continue;
      Slot& slot = slots_[static_cast<std::size_t>(t)];
      StreamClock clock;
      for (std::size_t i = 0; i < stream->size(); ++i) {
        const SequenceEvent event = stream->event(i);
        clock.step(event);
        const PlayedKind kind = played_kind(event);
        if (kind == PlayedKind::tempo) ++slot.tempos;
        if (t != TEMPO_TRACK_SLOT && kind == PlayedKind::bar && calls_pattern(event)) ++slot.calls;
      }
      slot.grid = clock.grid();
    }
    // The grid that the time signatures follow: the tempo track's when it
    // opens a bar, else that of the lowest used slot that does; none gives
    // 4/4.
    for (const int t : {TEMPO_TRACK_SLOT, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) {
      const Slot& slot = slots_[static_cast<std::size_t>(t)];
      if (streams_[static_cast<std::size_t>(t)] && slot.grid.opened_any()) {
        reference_ = &slot.grid;
        break;
      }
    }
  }

  // The fewest bytes its events take: a tempo and a marker each take more
  // than a delta time and three bytes.
  std::uint64_t least_size() const {
    std::uint64_t events = 0;
    for (const Slot& slot : slots_) events += slot.tempos + slot.calls;
    return events * LEAST_META_SIZE;
  }

  template <typename Emit>
  void events(Emit&& emit) const {
    emit(ConductorEvent{.kind = ConductorEvent::Kind::name});
    emit_time_signatures(reference_, emit);
    for (int t = 0; t < TRACK_SLOTS_PER_SONG; ++t) {
      const Slot& slot = slots_[static_cast<std::size_t>(t)];
      if (slot.tempos > 0) emit_tempos(*streams_[static_cast<std::size_t>(t)], slot.grid, t, emit);
    }
    for (int t = 0; t < TEMPO_TRACK_SLOT; ++t) {
      const Slot& slot = slots_[static_cast<std::size_t>(t)];
      if (slot.calls > 0) emit_markers(*streams_[static_cast<std::size_t>(t)], slot.grid, t, emit);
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

// The events of the conductor track of a pattern exported on its own: its
// own grid and tempos, and 120 at tick 0 when it sets none.
class PatternConductor {
 public:
  PatternConductor(const Stream& stream, const BarGrid& grid) : stream_(stream), grid_(grid) {}

  template <typename Emit>
  void events(Emit&& emit) const {
    emit(ConductorEvent{.kind = ConductorEvent::Kind::name});
    emit_time_signatures(&grid_, emit);
    if (emit_tempos(stream_, grid_, 0, emit) == 0) {
      emit(ConductorEvent{.kind = ConductorEvent::Kind::tempo, .tempo = DEFAULT_TEMPO});
    }
  }

 private:
  const Stream& stream_;
  const BarGrid& grid_;
};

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

// Writes a track chunk whose events write(sink) writes, sink an OutputSink
// or a ByteCounter, and take least_size bytes at least: straight into out's
// buffer, the chunk's length put before them once they are written; or,
// when they do not fit there, counted first and then written.
template <typename Write>
void write_track_chunk(OutputSink& out, std::uint64_t least_size, Write&& write) {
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
  ByteCounter counter;
  write(counter);
  auto* const at = reinterpret_cast<std::uint8_t*>(out.reserve(TRACK_CHUNK_HEAD_SIZE));
  out.commit(static_cast<std::size_t>(
      put_track_chunk_head(at, static_cast<std::uint32_t>(counter.count())) - at));
  write(out);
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

// The patterns that a song's tracks call.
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

// A player kept from the first pass of a track to the second holds at most
// this much; a larger one is made again.
constexpr std::size_t KEPT_PLAYER_MEMORY = 64 * 1024;

// A song track as the first pass found it.
struct PlannedTrack {
  int slot = 0;
  TrackScan scan;
  std::int64_t pattern_events_left = 0;  // of the song's limit, when it starts
  std::optional<TrackPlayer> player;     // when it holds little
};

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

// The player of a song's track of slot t.
TrackPlayer song_track_player(const Song& song, int t, std::int64_t pattern_events_left) {
  return TrackPlayer(*song.streams[static_cast<std::size_t>(t)], &song.bank, pattern_events_left);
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
// out in counts. The tracks share one limit of played pattern events, taken
// in slot order.
std::vector<PlannedTrack> plan_song_tracks(const Song& song, MidiCounts& counts) {
  std::vector<PlannedTrack> tracks;
  std::int64_t pattern_events_left = DEFAULT_PATTERN_EVENT_LIMIT;
  for (int t = 0; t < TEMPO_TRACK_SLOT; ++t) {
    if (!song.streams[static_cast<std::size_t>(t)]) continue;
    if (!fits_data_byte(song.record.setup(t).volume())) ++counts.values_clamped;
    TrackPlayer player = song_track_player(song, t, pattern_events_left);
    PlaySummary summary;
    const TrackScan scan = scan_track(player, counts, summary);
    tracks.push_back({t, scan, pattern_events_left, std::nullopt});
    if (player.memory() <= KEPT_PLAYER_MEMORY) tracks.back().player = std::move(player);
    add_play_counts(counts.play, summary.counts);
    pattern_events_left -= summary.pattern_events;
  }
  return tracks;
}

std::uint32_t latest_end(const std::vector<PlannedTrack>& tracks) {
  std::uint32_t end = 0;
  for (const PlannedTrack& track : tracks) end = std::max(end, track.scan.end);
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
  const std::vector<PlannedTrack> tracks = plan_song_tracks(song, counts);
  count_song_streams(image, song, counts);

  write_header(out, 1 + tracks.size());
  {
    const SongConductor conductor(song.streams);
    const std::string name = song_name(image, k);
    const std::uint32_t end = latest_end(tracks);
    TimeOrderRoom<ConductorEvent> held;
    write_track_chunk(out, conductor.least_size(), [&](auto& sink) {
      write_conductor_events(sink, conductor, name, end, held);
    });
  }
  HeldEvents held;
  for (const PlannedTrack& track : tracks) {
    std::optional<TrackPlayer> made;
    const TrackPlayer& player =
        track.player ? *track.player
                     : made.emplace(song_track_player(song, track.slot, track.pattern_events_left));
    write_track_chunk(out, track.scan.least_size,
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
  {
    const PatternConductor conductor(stream, player.grid());
    TimeOrderRoom<ConductorEvent> held;
    write_track_chunk(out, scan.tempo_events * LEAST_META_SIZE, [&](auto& sink) {
      write_conductor_events(sink, conductor, name, scan.end, held);
    });
  }
  HeldEvents held;
  write_track_chunk(out, scan.least_size, [&](auto& sink) {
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
  const std::uint32_t tracks_end = latest_end(plan_song_tracks(song, counts));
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
