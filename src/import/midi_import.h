// A song of the song file from the bytes of one Standard MIDI File.
//
// import_midi reads a MIDI file (midi/midi_reader.h) and makes its song: the
// song record (the blank record with the song's name and a setup for each
// used track slot) and the events of its 17 track slots, as a song file
// writer takes them (songfile/song_to_write.h). A song longer than the 512
// bars a song file numbers is refused, cut to its first 512 bars, or split
// into several songs of 512 bars, as the caller asks; each song made comes
// with the counts of what was left out or changed on the way. The import
// prints nothing and writes nothing.
//
// How it goes, in the song file's terms: every event's time is its MIDI time
// in song ticks (96 to the quarter note, rounded to the nearest tick, halves
// up). The time signatures give the bars (4/4 before the first; one inside a
// bar takes effect at the next bar); a bar the song file cannot store as it
// is becomes two or more (import/import_meter.h). The channel messages of the
// tracks make parts, one per track slot 0..15 (import/part_plan.h); slot 16
// holds the bars and the tempos. A part's messages at time 0 before its first
// note give its setup (program, volume, pan); the rest become events: notes
// (paired first in first out within their track and channel, twins merged,
// overlaps of one key ended, stored as tied chains over bar lines), bends,
// aftertouch, controllers and programs (by name, from the bank selects before
// them). Tempos go to slot 16. What has no place in a song file is left out
// and counted.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sngdump/midi/midi_reader.h>
#include <sngdump/songfile/song_to_write.h>

namespace sngdump {

// The bars a song file numbers per song.
inline constexpr std::uint32_t SONG_BARS_MAX = 512;

// What to do with a song of more than 512 bars.
enum class LongSong : std::uint8_t {
  REFUSE,  // the import refuses it
  CUT,     // keep bars 0..511; what lies after is left out and counted
  SPLIT,   // songs of 512 bars each, named "Name#2", "Name#3", ...
};

struct ImportOptions {
  // The song's name as given (--name); else the first track's name or the
  // MIDI file's name.
  std::optional<std::string> name;
  // The MIDI file's name as given; "-" (standard input) gives the name "MIDI".
  std::string file_name;
  LongSong long_song = LongSong::REFUSE;
};

// What the import counts per song, in the order a message names them.
enum class ImportCount : std::uint8_t {
  TRACKS_MISSING,
  EVENTS_AFTER_LAST_BAR,
  NOTES_SPLIT,
  NOTES_SHORTENED,
  TEMPOS_CLAMPED,
  TEMPOS_LEFT_OUT,
  TIME_SIGNATURES_LEFT_OUT,
  CONTROLLERS_LEFT_OUT,
  BANK_SELECTS_READ_AS_0,
  PROGRAMS_WITHOUT_NAME,
  SYSEX_LEFT_OUT,
  META_LEFT_OUT,
  OTHER_LEFT_OUT,
};
inline constexpr std::size_t IMPORT_COUNT_KINDS = 13;

// The text of a count: "3 tempos clamped", "1 tempo clamped" (the noun in
// the singular for 1).
std::string import_count_text(ImportCount kind, std::uint64_t n);

struct ImportCounts {
  std::array<std::uint64_t, IMPORT_COUNT_KINDS> values{};

  std::uint64_t& operator[](ImportCount kind) { return values[static_cast<std::size_t>(kind)]; }
  std::uint64_t operator[](ImportCount kind) const {
    return values[static_cast<std::size_t>(kind)];
  }
  // True when every count is 0.
  bool none() const;
  // The texts of the counts that are not 0, in order, joined by ", ".
  std::string summary() const;

  friend bool operator==(const ImportCounts&, const ImportCounts&) = default;
};

// One song made: what to write, and what was counted for it.
struct ImportedSong {
  SongToWrite song;
  ImportCounts counts;
};

// Why a MIDI file made no song.
struct ImportRefusal {
  enum class Reason : std::uint8_t {
    MIDI_FILE,        // the file is not read: midi_error says where and why
    TOO_MANY_BARS,    // more than 512 bars, and neither cut nor split asked for
    TOO_MANY_SONGS,   // split, it would need more songs than a song file holds
    TOO_MANY_EVENTS,  // its events alone need more than 65535 paragraphs
  };
  Reason reason = Reason::MIDI_FILE;
  MidiReadError midi_error;
  // The song's bars (TOO_MANY_BARS, TOO_MANY_SONGS).
  std::uint64_t bars = 0;
  // The songs a split would make (TOO_MANY_SONGS).
  std::uint64_t songs = 0;
};

struct ImportResult {
  // The songs made, in order: one, or the pieces of a split song.
  std::vector<ImportedSong> songs;
  // Set when no song was made.
  std::optional<ImportRefusal> refusal;
};

// Makes the song (or songs) of the MIDI file held in bytes.
ImportResult import_midi(std::span<const std::uint8_t> bytes, const ImportOptions& options);

}  // namespace sngdump
