// A song or a pattern of a song file as a Standard MIDI File of format 1,
// division 96: a conductor track with the name, time signatures, tempos and
// pattern markers, then one track for each used track slot 0..15 with its
// setup at tick 0 and its events as they sound.
#pragma once

#include <cstdint>
#include <string>

#include <sngdump/io/output_sink.h>
#include <sngdump/songfile/meter.h>
#include <sngdump/songfile/song_image.h>
#include <sngdump/songtime/song_time.h>

namespace sngdump {

// Ticks to the quarter-note beat in the exported files: those of the song file.
inline constexpr std::uint16_t MIDI_DIVISION = TICKS_PER_BEAT;

// The default channel of a pattern exported on its own, counted from 1.
inline constexpr int DEFAULT_PATTERN_CHANNEL = 10;

// What a song's export left out or changed; the programs say it in one line
// when not all 0.
struct MidiCounts {
  // Streams of the song's track slots 0..16 and of the patterns they call
  // that end because the file ends before their extent does.
  std::int64_t streams_cut_short = 0;
  std::int64_t controllers_left_out = 0;   // controllers 120..255
  std::int64_t values_clamped = 0;         // controller values, volumes, aftertouch
  std::int64_t programs_without_name = 0;  // program event codes that name no program
  std::int64_t tempo_track_events_left_out = 0;
  PlayCounts play{};  // pattern events past the bar, tempos, limit
  // Patterns called whose streams hold more than the events that songs play
  // of a pattern (PatternBank::MAX_PATTERN_EVENTS).
  std::int64_t patterns_cut = 0;

  // True when any count is not 0.
  bool any() const;

  friend bool operator==(const MidiCounts&, const MidiCounts&) = default;
};

// Writes the MIDI file of song k (0..9, not empty) to out.
MidiCounts write_song_midi(const SongImage& image, PatternBank& bank, int k, OutputSink& out);

// Writes the MIDI file of pattern p (0..99, in use) on its own, on channel
// 1..16, to out.
MidiCounts write_pattern_midi(const SongImage& image, int p, int channel, OutputSink& out);

// One line of the song table of sng2midi --list.
struct SongSummary {
  int number = 0;
  std::string name;                    // as the MIDI track name shows it
  int tracks = 0;                      // used track slots 0..15
  int bars = 0;                        // bars of its longest used stream
  int first_tempo = 0;                 // beats per minute of the first tempo event, 0 when none
  double seconds = 0;                  // playing time at the song's tempos (120 before the first)
  std::int64_t streams_cut_short = 0;  // as MidiCounts counts them
};

SongSummary summarize_song(const SongImage& image, PatternBank& bank, int k);

// The length of pattern p (0..99) in bars.
int pattern_bars(const SongImage& image, int p);

}  // namespace sngdump
