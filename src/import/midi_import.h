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
// is becomes two or more (import/import_meter.h, import/bar_layout.h). The
// channel messages of the tracks make parts, one per track slot 0..15
// (import/part_plan.h); slot 16 holds the bars and the tempos. A part's
// messages at time 0 before its first note give its setup (program, volume,
// pan: import/part_setup.h); the rest become events: notes (paired first in
// first out within their track and channel, import/note_pairing.h; twins
// merged, overlaps of one key ended, import/part_notes.h; stored as tied
// chains over bar lines, import/stream_writer.h), bends, aftertouch,
// controllers and programs (by name, from the bank selects before them).
// Tempos go to slot 16. What has no place in a song file is left out and
// counted (import/import_counts.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <sngdump/import/bar_layout.h>
#include <sngdump/import/import_counts.h>
#include <sngdump/midi/midi_reader.h>
#include <sngdump/songfile/song_to_write.h>

namespace sngdump {

struct ImportOptions {
  // The song's name as given (--name); else the first track's name or the
  // MIDI file's name.
  std::optional<std::string> name;
  // The MIDI file's name as given; "-" (standard input) gives the name "MIDI".
  std::string file_name;
  LongSong long_song = LongSong::refuse;
};

// One song made: what to write, and what was counted for it.
struct ImportedSong {
  SongToWrite song;
  ImportCounts counts;
  // True on a song's first piece when its name had more than 10 characters.
  bool name_cut = false;
};

// Why a MIDI file made no song.
enum class ImportFault : std::uint8_t {
  none,
  midi_file,        // the file is not read: midi_error says where and why
  too_many_bars,    // more than 512 bars, and neither cut nor split asked for
  too_many_songs,   // split, it would need more songs than a song file holds
  too_many_events,  // its events alone need more than 65535 paragraphs
};

// What the import looked at on its way, for tests that its work grows as the
// file does and no faster.
struct ImportWork {
  // Parts looked at in finding the partners of parts without a note-on.
  std::uint64_t partner_candidates = 0;
  // Notes looked at at the ends of tracks.
  std::uint64_t notes_at_track_ends = 0;
  // Tracks' notes merged into another looked at as that one was stored.
  std::uint64_t merged_notes_at_frees = 0;
};

struct ImportResult {
  ImportFault fault = ImportFault::none;
  // Where and why the MIDI file was refused (midi_file).
  MidiReadError midi_error;
  // The song's bars (too_many_bars, too_many_songs).
  std::uint64_t bars = 0;
  // The songs a split would make (too_many_songs).
  std::uint64_t songs_needed = 0;
  // The songs made, in order: one, or the pieces of a split song; none
  // when the file was refused.
  std::vector<ImportedSong> songs;
  // What it took (not when the MIDI file was not read).
  ImportWork work;
};

// Makes the song (or songs) of the MIDI file held in bytes.
ImportResult import_midi(std::span<const std::uint8_t> bytes, const ImportOptions& options);

}  // namespace sngdump
