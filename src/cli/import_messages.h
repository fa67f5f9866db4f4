// The words of midi2sng's messages about a MIDI file: why it is not read,
// and what the import left out or changed.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <sngdump/import/import_counts.h>
#include <sngdump/midi/midi_reader.h>

namespace sngdump::cli {

// What is wrong with a MIDI file, in a few words ("division 0").
std::string midi_read_fault_text(const MidiReadError& error);

// Where and what: "track 2, byte 40: ..." or, for an error of the header or
// outside a track, "byte 8: ...".
std::string midi_read_error_text(const MidiReadError& error);

// The text of a count: "3 tempos clamped", "1 tempo clamped" (the noun in
// the singular for 1).
std::string import_count_text(ImportCount kind, std::uint64_t n);

// The texts of the counts that are not 0, in order, joined by ", ".
std::string import_counts_text(const ImportCounts& counts);

// What a song written says, in order, joined by ", ": that it replaces the
// song of the base named replaced (its name up to a NUL, without its padding
// blanks; no song when null), that its name was cut to 10 characters, and
// its counts. Empty when there is nothing to say.
std::string imported_song_text(const std::span<const std::uint8_t>* replaced, bool name_cut,
                               const ImportCounts& counts);

}  // namespace sngdump::cli
