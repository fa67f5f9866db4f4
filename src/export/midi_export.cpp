#include <sngdump/export/midi_export.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include <sngdump/midi/midi_writer.h>
#include <sngdump/songfile/program_number.h>
#include <sngdump/songfile/song_directory.h>

namespace sngdump {

namespace {

// The slot of a song's tempo track, which gets no track of its own.
constexpr int TEMPO_SLOT = TRACK_SLOTS_PER_SONG - 1;

// Controllers 120..127 are channel mode messages and the rest no controllers:
// the exports leave them out.
constexpr int FIRST_CONTROLLER_LEFT_OUT = 120;

constexpr int MIDI_VALUE_MAX = 127;
constexpr std::uint8_t NOTE_OFF_VELOCITY = 64;
constexpr int BEND_CENTRE = 8192;
constexpr int MIDI_PROGRAMS_PER_BANK = 128;

// Pan bytes 0..30 run from hard left to hard right; 15 is the centre.
constexpr int PAN_RIGHTMOST = 30;

// The tempo a pattern file plays at when the pattern sets none.
constexpr int DEFAULT_TEMPO = 120;

// Microseconds per beat of a tempo: 60,000,000 / tempo rounded, halves up.
std::uint32_t microseconds_per_beat(int tempo) {
  return static_cast<std::uint32_t>((120'000'000 + tempo) / (2 * tempo));
}

std::uint8_t clamp_value(int value, std::int64_t& clamped) {
  if (value < 0 || value > MIDI_VALUE_MAX) {
    ++clamped;
    return static_cast<std::uint8_t>(value < 0 ? 0 : MIDI_VALUE_MAX);
  }
  return static_cast<std::uint8_t>(value);
}

// A time as the tick of a MIDI event; song times are never negative.
std::uint32_t tick(Ticks t) {
  return static_cast<std::uint32_t>(std::max<Ticks>(t, 0));
}

// The name a song's conductor track shows: the song's name with every byte
// outside printable ASCII as '?'.
std::string printable_name(std::span<const std::uint8_t> stored) {
  std::string name;
  for (const std::uint8_t byte : stored) {
    name.push_back(byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?');
  }
  return name;
}

// One event of the conductor track. At one tick: the track name, time
// signatures, tempos by slot and then track order, markers by slot.
struct ConductorItem {
  enum Kind : std::uint8_t { name, time_signature, tempo, marker };
  Ticks time = 0;
  Kind kind = name;
  int slot = 0;
  std::size_t order = 0;
  std::uint32_t tempo_microseconds = 0;
  int beats_per_minute = 0;
  Meter meter;
  std::string text;
};

// The conductor track of a song or pattern, from its timed streams.
class Conductor {
 public:
  void add_name(std::string text) {
    add({0, ConductorItem::name, 0, 0, 0, 0, {}, std::move(text)});
  }

  // A time signature at tick 0 and at every bar start where the meter changes.
  void add_time_signatures(const BarGrid* reference) {
    if (reference == nullptr) {
      add({0, ConductorItem::time_signature, 0, 0, 0, 0, DEFAULT_METER, {}});
      return;
    }
    const std::vector<Bar>& bars = reference->bars();
    for (std::size_t b = 0; b < bars.size(); ++b) {
      if (b == 0 || !(bars[b].meter == bars[b - 1].meter)) {
        add({bars[b].start, ConductorItem::time_signature, 0, b, 0, 0, bars[b].meter, {}});
      }
    }
  }

  void add_tempos(const TimedStream& timed, int slot) {
    for (const TimedEvent& e : timed.events) {
      if (e.kind != PlayedKind::tempo) continue;
      add_tempo(e.time, slot, e.event.tempo());
    }
  }

  void add_tempo(Ticks time, int slot, int tempo) {
    add({time, ConductorItem::tempo, slot, order_++, microseconds_per_beat(tempo), tempo, {}, {}});
    ++tempos_;
  }

  // "TRACK n PATnn" at each bar where slot n - 1 calls a pattern, "(H)" after
  // the number for mark 3.
  void add_markers(const TimedStream& timed, int slot) {
    for (const PatternCall& call : pattern_calls(timed)) {
      char text[32];
      std::snprintf(text, sizeof text, "TRACK %d PAT%02d%s", slot + 1, call.pattern,
                    call.mark == 3 ? "(H)" : "");
      add({call.time, ConductorItem::marker, slot, order_++, 0, 0, {}, text});
    }
  }

  int tempo_count() const { return tempos_; }

  // The items in the order they are written.
  const std::vector<ConductorItem>& sorted() {
    std::stable_sort(items_.begin(), items_.end(),
                     [](const ConductorItem& a, const ConductorItem& b) {
                       if (a.time != b.time) return a.time < b.time;
                       if (a.kind != b.kind) return a.kind < b.kind;
                       if (a.slot != b.slot) return a.slot < b.slot;
                       return a.order < b.order;
                     });
    return items_;
  }

  // Writes the conductor track, ending at end or at its last event if later.
  MidiBytes write(Ticks end) {
    TrackEventWriter track;
    for (const ConductorItem& item : sorted()) {
      const std::uint32_t at = tick(item.time);
      switch (item.kind) {
        case ConductorItem::name:
          track.meta_text(at, META_TRACK_NAME, item.text);
          break;
        case ConductorItem::time_signature:
          track.time_signature(at, item.meter.numerator, item.meter.denominator);
          break;
        case ConductorItem::tempo:
          track.set_tempo(at, item.tempo_microseconds);
          break;
        case ConductorItem::marker:
          track.meta_text(at, META_MARKER, item.text);
          break;
      }
    }
    track.end_of_track(std::max(track.last_tick(), tick(end)));
    return track.data();
  }

 private:
  void add(ConductorItem item) { items_.push_back(std::move(item)); }

  std::vector<ConductorItem> items_;
  std::size_t order_ = 0;
  int tempos_ = 0;
};

// One channel message of a track, or a note-off waiting for its tick.
struct Message {
  Ticks time = 0;
  std::uint8_t status = 0;
  std::uint8_t data1 = 0;
  std::uint8_t data2 = 0;
  bool two_data_bytes = true;
};

// Turns a played track into its channel messages and writes them.
class TrackMessages {
 public:
  TrackMessages(std::uint8_t channel, MidiCounts& counts) : channel_(channel), counts_(counts) {}

  // The setup of a song track at tick 0: bank select, program, volume, pan.
  void setup(const TrackSetup& setup) {
    program(0, setup_program_number(setup.program(), setup.ctrlfilter()));
    control(0, CC_VOLUME, clamp_value(setup.volume(), counts_.values_clamped));
    if (setup.pan() <= PAN_RIGHTMOST) {
      // round(pan * 127 / 30), halves up: 15, the centre, gives 64.
      control(0, CC_PAN,
              static_cast<std::uint8_t>((setup.pan() * MIDI_VALUE_MAX * 2 + PAN_RIGHTMOST) /
                                        (2 * PAN_RIGHTMOST)));
    }
  }

  void play(const TrackPlay& play) {
    messages_.reserve(messages_.size() + play.events.size());
    for (const PlayedEvent& e : play.events) {
      const SequenceEvent& event = e.event;
      switch (e.kind) {
        case PlayedKind::note: {
          const std::uint8_t key = event.note_number();
          push(e.time, MIDI_NOTE_ON, key, sounding_velocity(event));
          if (e.end > e.time) {
            offs_.push_back({e.end, status(MIDI_NOTE_OFF), key, NOTE_OFF_VELOCITY});
            last_time_ = std::max(last_time_, e.end);
          } else {
            push(e.time, MIDI_NOTE_OFF, key, NOTE_OFF_VELOCITY);
          }
          break;
        }
        case PlayedKind::bend: {
          const int wheel = event.bend() + BEND_CENTRE;
          push(e.time, MIDI_PITCH_WHEEL, static_cast<std::uint8_t>(wheel & 0x7F),
               static_cast<std::uint8_t>((wheel >> 7) & 0x7F));
          break;
        }
        case PlayedKind::aftertouch:
          push1(e.time, MIDI_CHANNEL_PRESSURE,
                clamp_value(event.aftertouch(), counts_.values_clamped));
          break;
        case PlayedKind::program:
          if (const std::optional<ProgramNumber> n = program_code_number(event.program_code())) {
            program(e.time, *n);
          } else {
            ++counts_.programs_without_name;
          }
          break;
        case PlayedKind::control:
          if (event.controller() >= FIRST_CONTROLLER_LEFT_OUT) {
            ++counts_.controllers_left_out;
          } else {
            control(e.time, event.controller(),
                    clamp_value(event.controller_value(), counts_.values_clamped));
          }
          break;
        case PlayedKind::tempo:  // in the conductor track
        case PlayedKind::bar:    // shapes time only
          break;
      }
    }
  }

  // The end of the track: the end of the last bar of its stream, or its
  // last message if later.
  Ticks end(const BarGrid& grid) const { return std::max(grid.end(), last_time_); }

  // Writes the track: its name, the messages with the waiting note-offs put
  // first at equal ticks, and the end of track at end or later.
  MidiBytes write(std::string_view name, Ticks end) {
    // Note-offs by tick, then in the order their notes began.
    std::stable_sort(offs_.begin(), offs_.end(),
                     [](const Message& a, const Message& b) { return a.time < b.time; });
    TrackEventWriter track;
    track.meta_text(0, META_TRACK_NAME, name);
    std::size_t off = 0;
    const auto write_message = [&track](const Message& m) {
      if (m.two_data_bytes) {
        track.channel_message(tick(m.time), m.status, m.data1, m.data2);
      } else {
        track.channel_message(tick(m.time), m.status, m.data1);
      }
    };
    for (const Message& m : messages_) {
      while (off < offs_.size() && offs_[off].time <= m.time) write_message(offs_[off++]);
      write_message(m);
    }
    while (off < offs_.size()) write_message(offs_[off++]);
    track.end_of_track(std::max(track.last_tick(), tick(end)));
    return track.data();
  }

 private:
  std::uint8_t status(std::uint8_t kind) const {
    return static_cast<std::uint8_t>(kind | channel_);
  }

  void push(Ticks time, std::uint8_t kind, std::uint8_t data1, std::uint8_t data2) {
    messages_.push_back({time, status(kind), data1, data2, true});
    last_time_ = std::max(last_time_, time);
  }
  void push1(Ticks time, std::uint8_t kind, std::uint8_t data1) {
    messages_.push_back({time, status(kind), data1, 0, false});
    last_time_ = std::max(last_time_, time);
  }
  void control(Ticks time, std::uint8_t controller, std::uint8_t value) {
    push(time, MIDI_CONTROL_CHANGE, controller, value);
  }
  // Program n by its name: bank select MSB n div 128, LSB 0, program
  // change n mod 128.
  void program(Ticks time, ProgramNumber n) {
    control(time, CC_BANK_SELECT_MSB, static_cast<std::uint8_t>(n / MIDI_PROGRAMS_PER_BANK));
    control(time, CC_BANK_SELECT_LSB, 0);
    push1(time, MIDI_PROGRAM_CHANGE, static_cast<std::uint8_t>(n % MIDI_PROGRAMS_PER_BANK));
  }

  std::uint8_t channel_;
  MidiCounts& counts_;
  std::vector<Message> messages_;
  std::vector<Message> offs_;
  Ticks last_time_ = 0;
};

void add_play_counts(PlayCounts& into, const PlayCounts& from) {
  into.pattern_events_past_bar += from.pattern_events_past_bar;
  into.pattern_tempo_events += from.pattern_tempo_events;
  into.pattern_events_over_limit += from.pattern_events_over_limit;
}

// The events of the tempo track that the export leaves out: all but its
// tempo and bar events.
std::int64_t tempo_track_events_left_out(const TimedStream& timed) {
  std::int64_t left_out = 0;
  for (const TimedEvent& e : timed.events) {
    if (e.kind != PlayedKind::tempo && e.kind != PlayedKind::bar) ++left_out;
  }
  return left_out;
}

// The streams of song k's used slots 0..16 and of the patterns they call
// that the end of the file cuts short.
std::int64_t streams_cut_short(const SongImage& image, int k) {
  std::int64_t cut = 0;
  std::array<bool, PATTERN_COUNT> called{};
  for (int t = 0; t < TRACK_SLOTS_PER_SONG; ++t) {
    const StreamSlot s = song_track_slot(k, t);
    if (!image.slot_is_used(s)) continue;
    const Stream stream = image.stream(s);
    if (stream.end == StreamEnd::end_of_file) ++cut;
    if (t == TEMPO_SLOT) continue;  // calls no patterns
    for (std::size_t i = 0; i < stream.size(); ++i) {
      const SequenceEvent event = stream.event(i);
      if (event.is_bar() && calls_pattern(event)) called[event.pattern_number()] = true;
    }
  }
  for (int p = 0; p < PATTERN_COUNT; ++p) {
    const StreamSlot s = FIRST_PATTERN_SLOT + p;
    if (called[static_cast<std::size_t>(p)] && image.slot_is_used(s) &&
        image.stream(s).end == StreamEnd::end_of_file) {
      ++cut;
    }
  }
  return cut;
}

// The timed streams of a song's used slots.
using SongStreams = std::array<std::optional<TimedStream>, TRACK_SLOTS_PER_SONG>;

SongStreams time_song(const SongImage& image, int k) {
  SongStreams streams;
  for (int t = 0; t < TRACK_SLOTS_PER_SONG; ++t) {
    const StreamSlot s = song_track_slot(k, t);
    if (image.slot_is_used(s)) streams[static_cast<std::size_t>(t)] = time_stream(image.stream(s));
  }
  return streams;
}

// The grid that a song's time signatures follow: the tempo track's when it
// opens a bar, else that of the lowest used slot that does; none gives 4/4.
const BarGrid* reference_grid(const SongStreams& streams) {
  const auto& tempo_track = streams[TEMPO_SLOT];
  if (tempo_track && tempo_track->grid.opened_any()) return &tempo_track->grid;
  for (const auto& timed : streams) {
    if (timed && timed->grid.opened_any()) return &timed->grid;
  }
  return nullptr;
}

// Everything the conductor track of a song holds.
Conductor song_conductor(const SongImage& image, int k, const SongStreams& streams) {
  Conductor conductor;
  conductor.add_name(printable_name(image.directory().songs[static_cast<std::size_t>(k)].name()));
  conductor.add_time_signatures(reference_grid(streams));
  for (int t = 0; t < TRACK_SLOTS_PER_SONG; ++t) {
    const auto& timed = streams[static_cast<std::size_t>(t)];
    if (!timed) continue;
    conductor.add_tempos(*timed, t);
    if (t != TEMPO_SLOT) conductor.add_markers(*timed, t);
  }
  return conductor;
}

void write_file(std::span<const MidiBytes> tracks, OutputSink& out) {
  MidiBytes bytes;
  write_header_chunk(bytes, SMF_FORMAT_MULTI_TRACK, static_cast<std::uint16_t>(tracks.size()),
                     MIDI_DIVISION);
  for (const MidiBytes& data : tracks) {
    write_track_chunk(bytes, data);
    out.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    bytes.clear();
  }
}

// A song's tracks with the conductor still to be written in front of them.
struct SongTracks {
  std::vector<MidiBytes> tracks;  // tracks[0] is left for the conductor
  Conductor conductor;
  Ticks latest_end = 0;  // the latest end of track of the song's tracks
  MidiCounts counts;
};

SongTracks song_tracks(const SongImage& image, PatternBank& bank, int k) {
  SongTracks song;
  const SongStreams streams = time_song(image, k);
  const SongRecord& record = image.directory().songs[static_cast<std::size_t>(k)];
  song.tracks.resize(1);
  // The song's tracks share one limit of played pattern events.
  std::int64_t pattern_events_left = DEFAULT_PATTERN_EVENT_LIMIT;
  for (int t = 0; t < SETUPS_PER_SONG; ++t) {
    const auto& timed = streams[static_cast<std::size_t>(t)];
    if (!timed) continue;
    const TrackSetup setup = record.setup(t);
    TrackMessages messages(static_cast<std::uint8_t>(setup.channel() & 0x0Fu), song.counts);
    messages.setup(setup);
    Ticks end = 0;
    {
      // The played events go once their messages are made.
      const TrackPlay play = play_track(*timed, &bank, pattern_events_left);
      pattern_events_left -= play.pattern_events;
      add_play_counts(song.counts.play, play.counts);
      messages.play(play);
      end = messages.end(timed->grid);
    }
    song.latest_end = std::max(song.latest_end, end);
    char name[16];
    std::snprintf(name, sizeof name, "TRACK %d", t + 1);
    song.tracks.push_back(messages.write(name, end));
  }
  if (const auto& tempo_track = streams[TEMPO_SLOT]) {
    song.counts.tempo_track_events_left_out += tempo_track_events_left_out(*tempo_track);
  }
  song.conductor = song_conductor(image, k, streams);
  song.counts.streams_cut_short = streams_cut_short(image, k);
  return song;
}

// The length of a song in bars: that of its longest used stream.
int song_bars(const SongImage& image, int k) {
  int bars = 0;
  for (const auto& timed : time_song(image, k)) {
    if (timed) bars = std::max(bars, timed->bars());
  }
  return bars;
}

}  // namespace

bool MidiCounts::any() const {
  return !describe_counts(*this).empty();
}

std::string describe_counts(const MidiCounts& counts) {
  struct Part {
    std::int64_t count;
    const char* one;   // what 1 of them is called
    const char* many;  // and any other number of them
  };
  const Part parts[] = {
      {counts.streams_cut_short, "stream cut short by the end of the file",
       "streams cut short by the end of the file"},
      {counts.controllers_left_out, "controller above 119 left out",
       "controllers above 119 left out"},
      {counts.values_clamped, "value clamped", "values clamped"},
      {counts.programs_without_name, "program with no name left out",
       "programs with no name left out"},
      {counts.tempo_track_events_left_out, "tempo track event left out",
       "tempo track events left out"},
      {counts.play.pattern_events_past_bar, "pattern event past the bar left out",
       "pattern events past the bar left out"},
      {counts.play.pattern_tempo_events, "pattern tempo event left out",
       "pattern tempo events left out"},
      {counts.play.pattern_events_over_limit, "pattern event over the limit left out",
       "pattern events over the limit left out"},
  };
  std::string line;
  for (const Part& part : parts) {
    if (part.count == 0) continue;
    if (!line.empty()) line += ", ";
    line += std::to_string(part.count) + " " + (part.count == 1 ? part.one : part.many);
  }
  return line;
}

MidiCounts write_song_midi(const SongImage& image, PatternBank& bank, int k, OutputSink& out) {
  SongTracks song = song_tracks(image, bank, k);
  song.tracks[0] = song.conductor.write(song.latest_end);
  write_file(song.tracks, out);
  return song.counts;
}

MidiCounts write_pattern_midi(const SongImage& image, int p, int channel, OutputSink& out) {
  MidiCounts counts;
  const TimedStream timed = time_stream(image.stream(FIRST_PATTERN_SLOT + p));
  if (timed.stream.end == StreamEnd::end_of_file) counts.streams_cut_short = 1;
  char name[16];
  std::snprintf(name, sizeof name, "PATTERN %d", p);

  TrackMessages messages(static_cast<std::uint8_t>((channel - 1) & 0x0F), counts);
  const TrackPlay play = play_track(timed, nullptr);
  messages.play(play);
  const Ticks end = messages.end(timed.grid);

  Conductor conductor;
  conductor.add_name(name);
  conductor.add_time_signatures(&timed.grid);
  conductor.add_tempos(timed, 0);
  if (conductor.tempo_count() == 0) conductor.add_tempo(0, 0, DEFAULT_TEMPO);
  const MidiBytes tracks[] = {conductor.write(end), messages.write(name, end)};
  write_file(tracks, out);
  return counts;
}

SongSummary summarize_song(const SongImage& image, PatternBank& bank, int k) {
  SongSummary summary;
  summary.number = k;
  summary.name = printable_name(image.directory().songs[static_cast<std::size_t>(k)].name());
  for (int t = 0; t < TRACK_SLOTS_PER_SONG; ++t) {
    const StreamSlot s = song_track_slot(k, t);
    if (!image.slot_is_used(s)) continue;
    if (t != TEMPO_SLOT) ++summary.tracks;
  }
  SongTracks song = song_tracks(image, bank, k);
  summary.bars = song_bars(image, k);
  summary.streams_cut_short = song.counts.streams_cut_short;
  // The playing time of the file: 120 beats a minute until the first tempo
  // event, as players take it, up to the end of the conductor track.
  Ticks end = song.latest_end;
  Ticks at = 0;
  std::uint32_t microseconds = microseconds_per_beat(DEFAULT_TEMPO);
  double seconds = 0;
  for (const ConductorItem& item : song.conductor.sorted()) {
    end = std::max(end, item.time);
    if (item.kind != ConductorItem::tempo) continue;
    if (summary.first_tempo == 0) summary.first_tempo = item.beats_per_minute;
    seconds += static_cast<double>(item.time - at) * microseconds;
    at = item.time;
    microseconds = item.tempo_microseconds;
  }
  seconds += static_cast<double>(end - at) * microseconds;
  summary.seconds = seconds / 1e6 / MIDI_DIVISION;
  return summary;
}

int pattern_bars(const SongImage& image, int p) {
  return time_stream(image.stream(FIRST_PATTERN_SLOT + p)).bars();
}

}  // namespace sngdump
