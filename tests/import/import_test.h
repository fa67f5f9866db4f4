// What the import tests share: running the import on a MIDI file built in
// the test, and slots' events as 4-byte groups in hex, readable on failure.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <sngdump/import/midi_import.h>
#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/sequence_event.h>
#include <sngdump/songfile/track_setup.h>

#include "cli/import_messages.h"
#include "midi_builder.h"

namespace sngdump::import_test {

using support::MidiFileBuilder;
using support::MidiFileBytes;
using support::MidiTrackBuilder;

// Meter codes.
inline constexpr std::uint8_t M2_4 = 17, M3_4 = 18, M4_4 = 19, M5_4 = 20, M6_4 = 21, M8_4 = 23,
                              M9_4 = 24;
inline constexpr std::uint8_t M1_4 = 16, M3_8 = 34, M5_8 = 36, M6_8 = 37, M12_8 = 43, M1_16 = 48,
                              M2_16 = 49, M3_16 = 50, M7_16 = 54, M8_16 = 55, M9_16 = 56,
                              M16_16 = 63;

inline constexpr std::uint16_t TIE = 510;

inline SequenceEvent bar(std::uint16_t index, std::uint8_t meter = M4_4) {
  return SequenceEvent::bar(index, meter);
}
inline SequenceEvent note(std::uint16_t position, std::uint8_t velocity, std::uint16_t length,
                          std::uint8_t key) {
  return SequenceEvent::note(position, velocity, length, key);
}
inline SequenceEvent end() {
  return SequenceEvent::end_track();
}

// Events as "00601300 ..." : four bytes a group, in file order.
inline std::string hex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char DIGITS[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0 && i % EVENT_SIZE == 0) text += ' ';
    text += DIGITS[bytes[i] >> 4];
    text += DIGITS[bytes[i] & 0x0F];
  }
  return text;
}
inline std::string hex(std::initializer_list<SequenceEvent> events) {
  std::vector<std::uint8_t> bytes;
  for (const SequenceEvent& e : events) bytes.insert(bytes.end(), e.bytes.begin(), e.bytes.end());
  return hex(bytes);
}

inline ImportResult run(const MidiFileBytes& file, LongSong long_song = LongSong::refuse,
                        const char* file_name = "song.mid") {
  ImportOptions options;
  options.file_name = file_name;
  options.long_song = long_song;
  return import_midi(file, options);
}

// The songs made; a failure when the file was refused.
inline std::vector<ImportedSong> songs(const MidiFileBytes& file,
                                       LongSong long_song = LongSong::refuse) {
  ImportResult result = run(file, long_song);
  if (result.fault != ImportFault::none) {
    ADD_FAILURE() << "refused: " << static_cast<int>(result.fault) << ", "
                  << cli::midi_read_error_text(result.midi_error);
  }
  return std::move(result.songs);
}

// The one song made of a file.
inline ImportedSong song(const MidiFileBytes& file) {
  std::vector<ImportedSong> made = songs(file);
  if (made.size() != 1) {
    ADD_FAILURE() << made.size() << " songs made";
    return {};
  }
  return std::move(made.front());
}

// A slot's events in hex.
inline std::string slot(const ImportedSong& song, int s) {
  return hex(song.song.streams[static_cast<std::size_t>(s)]);
}

// The setup of slot s in the song's record.
inline TrackSetupFields setup(const ImportedSong& song, int s) {
  const std::size_t at = SONG_SETUPS_OFFSET + static_cast<std::size_t>(s) * SETUP_SIZE;
  return TrackSetupFields::of(TrackSetup(
      std::span<const std::uint8_t, SETUP_SIZE>(song.song.record.data() + at, SETUP_SIZE)));
}

// The setup import gives a part with nothing in its opening, on a channel.
inline TrackSetupFields default_setup(std::uint8_t channel) {
  TrackSetupFields fields;
  fields.program = 0;  // A11
  fields.volume = 100;
  fields.pan = 31;
  fields.ctrlfilter = 0x8F;
  fields.channel = channel;
  return fields;
}

inline void PrintTo(const TrackSetupFields& f, std::ostream* os) {
  *os << "{program " << int{f.program} << ", volume " << int{f.volume} << ", pan " << int{f.pan}
      << ", ctrlfilter " << int{f.ctrlfilter} << ", channel " << int{f.channel} << ", ...}";
}

}  // namespace sngdump::import_test
