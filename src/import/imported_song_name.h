// The name of a song made from a MIDI file, as a song record stores it: ten
// bytes of printable ASCII, padded with blanks (songfile/song_name.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <sngdump/midi/midi_reader.h>
#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/song_name.h>

namespace sngdump {

// The name of a song made from a MIDI file: the name given; else the first
// track name of its first track when that holds anything but blanks; else the
// file name without its folder and extension ("MIDI" for standard input, "-").
SongName imported_song_name(const std::optional<std::string>& given,
                            const MidiTrackInfo* first_track, std::string_view file_name);

// The name of piece i (from 0) of a song split into several: the song's own
// for the first; then the name without its padding, cut so that "#" and i + 1
// follow it within 10 bytes ("Long#2").
StoredName piece_name(const StoredName& name, std::size_t piece);

}  // namespace sngdump
