/*
 * Turns the reader's error record and the import's counters into English text. An error goes
 * through midi_read_error_text, which puts the position in front of the wording chosen by
 * midi_read_fault_text. Counts go through import_counts_text, which asks import_count_text for
 * each one that is not zero, and imported_song_text hands the joined result to song_written_text.
 * The functions keep no state between calls and return their text instead of printing it.
 */
#include "cli/import_messages.h"

#include <array>
#include <cstdio>

#include "cli/messages.h"
#include <sngdump/midi/smf.h>
#include <sngdump/songfile/layout.h>
#include <sngdump/songfile/midi_conventions.h>

namespace sngdump::cli {

namespace {

// Keeps only the low eight bits, so 0x1F0 gives "0xF0". The result is therefore four characters
// and a NUL, which fits the buffer.
std::string hex(std::uint32_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(byte & 0xFFu));
  return text;
}

// A chunk type as text, its bytes outside printable ASCII as '?'.
std::string tag_text(const std::array<std::uint8_t, CHUNK_TAG_SIZE>& tag) {
  std::string text;
  for (const std::uint8_t b : tag) text += printable_char(b);
  return text;
}

}  // namespace

// What error.value means depends on the fault: a length or a format number is written in decimal,
// an offending byte through hex(). Faults that quote a chunk type take it from error.tag instead.
std::string midi_read_fault_text(const MidiReadError& error) {
  const std::string value = std::to_string(error.value);
  switch (error.fault) {
    case MidiReadFault::none:
      return "";
    case MidiReadFault::riff_cut_short:
      return "RIFF file cut short";
    case MidiReadFault::riff_not_rmid:
      return "RIFF file of form \"" + tag_text(error.tag) + "\", not RMID";
    case MidiReadFault::rmid_without_data:
      return "RMID file without a whole data chunk";
    case MidiReadFault::not_a_midi_file:
      return "not a MIDI file: no " + std::string(HEADER_CHUNK_TAG) + " chunk";
    case MidiReadFault::header_cut_short:
      return "header chunk cut short";
    case MidiReadFault::header_too_short:
      return "header chunk of " + value + " bytes, fewer than " + std::to_string(HEADER_DATA_SIZE);
    case MidiReadFault::format_not_read:
      return "format " + value + " is not read, only formats " +
             std::to_string(SMF_FORMAT_SINGLE_TRACK) + " and " +
             std::to_string(SMF_FORMAT_MULTI_TRACK);
    case MidiReadFault::smpte_division:
      return "SMPTE time division is not read";
    case MidiReadFault::division_zero:
      return "division 0";
    case MidiReadFault::chunk_head_cut_short:
      return "chunk head cut short";
    case MidiReadFault::track_cut_short:
      return "track chunk cut short";
    case MidiReadFault::chunk_cut_short:
      return "chunk \"" + tag_text(error.tag) + "\" cut short";
    case MidiReadFault::event_past_track_end:
      return "event runs past the end of its track";
    case MidiReadFault::data_byte_without_status:
      return "data byte " + hex(error.value) + " with no running status";
    case MidiReadFault::status_byte_in_message:
      return "data byte " + hex(error.value) + " of a channel message above " + hex(MIDI_DATA_MAX);
    case MidiReadFault::quantity_too_long:
      return "variable-length quantity longer than " + std::to_string(VLQ_MAX_SIZE) + " bytes";
    case MidiReadFault::not_a_track_event:
      return "status byte " + hex(error.value) + " is not a track event";
  }
  // Reached only by a value that matches no case. Without a default label, compilers can warn when
  // a new fault has no case.
  return "";
}

std::string midi_read_error_text(const MidiReadError& error) {
  std::string where;
  // Track 0 stands for an error outside the tracks, so the prefix is dropped. A zero division at
  // byte 12 gives "byte 12: division 0"; an error in track 2 starts with "track 2, byte ".
  if (error.track != 0) where = "track " + std::to_string(error.track) + ", ";
  return where + "byte " + std::to_string(error.byte) + ": " + midi_read_fault_text(error);
}

std::string import_count_text(ImportCount kind, std::uint64_t n) {
  struct Text {
    const char* one;
    const char* many;
    // Starts with its own blank, since the noun is joined to it directly.
    const char* rest;
  };
  // The rows are found by the numeric value of ImportCount, so their order must follow the
  // enumerators. A kind added without a row still compiles, but leaves null pointers in the last
  // row.
  static constexpr std::array<Text, IMPORT_COUNT_KINDS> TEXTS = {{
      {"track", "tracks", " missing"},
      {"part", "parts", " joined by channel"},
      {"event", "events", " after bar 512 left out"},
      {"note", "notes", " split"},
      {"note", "notes", " shortened"},
      {"note", "notes", " cut short by a later note of the same key"},
      {"doubled note", "doubled notes", " merged"},
      {"tempo", "tempos", " rounded"},
      {"tempo", "tempos", " clamped"},
      {"tempo", "tempos", " left out"},
      {"time signature", "time signatures", " moved to a bar start"},
      {"time signature", "time signatures", " left out"},
      {"controller", "controllers", " 107 and 120..127 left out"},
      {"bank select", "bank selects", " read as 0"},
      {"program", "programs", " with no name left out"},
      {"sysex event", "sysex events", " left out"},
      {"text event", "text events", " left out"},
      {"meta event", "meta events", " left out"},
      {"other MIDI event", "other MIDI events", " left out"},
  }};
  // The index is not checked: kind must be below IMPORT_COUNT_KINDS, as the loop in
  // import_counts_text ensures.
  const Text& text = TEXTS[static_cast<std::size_t>(kind)];
  // Only 1 takes the singular; 0 would read "0 tracks missing".
  return std::to_string(n) + " " + (n == 1 ? text.one : text.many) + text.rest;
}

std::string imported_song_text(const std::span<const std::uint8_t>* replaced, bool name_cut,
                               const ImportCounts& counts) {
  return song_written_text(replaced, name_cut, import_counts_text(counts));
}

std::string import_counts_text(const ImportCounts& counts) {
  std::string text;
  for (std::size_t k = 0; k < IMPORT_COUNT_KINDS; ++k) {
    if (counts.values[k] == 0) continue;
    // Tests the text rather than k, so zero counts at the front leave no stray comma. With 3 at
    // index 8 and 1 at index 14, the result is "3 tempos clamped, 1 program with no name left
    // out".
    if (!text.empty()) text += ", ";
    text += import_count_text(static_cast<ImportCount>(k), counts.values[k]);
  }
  return text;
}

}  // namespace sngdump::cli
