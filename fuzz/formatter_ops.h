// How an input of the formatter fuzz target names the calls it makes: a run of
// records, each an operation byte (taken modulo the number of operations) and
// seven 16-bit little-endian words; a record cut short reads zeros for the
// missing bytes. An "int" argument is two words, the first the low half. The
// whole input also serves as the bytes of the dumps and as a song file.
//
// The byte count of a dump is its count word, word 0, read through dump_count:
// the word itself, any 16-bit count, when the record's last word is
// FULL_DUMP_TAG; the word modulo SHORT_DUMP_COUNTS otherwise. A dump of the
// whole 16-bit range writes some 200 KB of text and costs as much as a hundred
// other inputs, so these come only from records that ask for them: those of
// the seed corpus and what the fuzzer makes of them; random bytes hardly ever
// spell the tag, while the mutations' favourite words (runs of 0xFF, small
// negative numbers) would ask for long dumps all the time. The short counts
// hold every shape of a last line and, from a file position near the end of
// an input of a few KB, every way that a dump can run past the end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace sngdump::fuzz {

enum class FormatterOp : std::uint8_t {
  // Event value formatters: note, offset / ticks, flag (int) / code.
  note_letter,
  is_sharp,
  note_name,
  note_name_octave,
  time_string,
  position_string,
  length_string,
  meter_string,
  program_code_name,
  // Setup value formatters, int arguments.
  setup_program_name,
  pan_string,
  send_levels_string,
  send_levels_from_nibbles,
  // Vocabulary formatters, 16-bit arguments in order.
  multisound_name,
  fx_name,
  mod_source_name,
  wave_name,
  accomp_track_name,
  track_name,
  keyboard_mode_name,
  scan_mode_name,
  style_element_name,
  instrument_mode_name,
  mode_name,
  int_ext_name,
  low_high_name,
  on_off_string,
  sync_off_string,
  sign_char,
  ex_name,
  style_code_name,
  digit_pair_string,
  program_bytes_name,
  chord_type_name,
  tension_string,
  chord_string,
  // Printers: the event of words 0 and 1; the setup of words 0..5 for the
  // track of word 6; the keyboard part of int index words 0..1 and bytes of
  // words 2..3; dumps of dump_count(word 0) bytes, the file one from the int
  // position of words 1..2.
  event_line,
  list_track_setup,
  print_kbd_part,
  hex_dump_memory,
  hex_dump_file,
  // Song file model: the name field at the int position of words 0..1; the
  // header probe of 16, 32 or 88 bytes by word 0; the position of slot word 1
  // from the table of the input from offset word 0, with the int data start of
  // words 2..3.
  read_name_field,
  probe_header,
  stream_position,
  count
};

inline constexpr std::size_t OP_WORDS = 7;
inline constexpr std::size_t OP_RECORD_SIZE = 1 + 2 * OP_WORDS;

inline constexpr std::uint16_t SHORT_DUMP_COUNTS = 512;
inline constexpr std::size_t FULL_DUMP_TAG_WORD = OP_WORDS - 1;
inline constexpr std::uint16_t FULL_DUMP_TAG = 0x4C44;

// The byte count that a dump's count word asks for, given the record's last word.
inline constexpr std::uint16_t dump_count(std::uint16_t word, std::uint16_t tag) {
  return tag == FULL_DUMP_TAG ? word : static_cast<std::uint16_t>(word % SHORT_DUMP_COUNTS);
}

// Appends the record of one call; words beyond those given are 0.
inline void append_op(std::vector<std::uint8_t>& bytes, FormatterOp op,
                      std::initializer_list<long long> words = {}) {
  bytes.push_back(static_cast<std::uint8_t>(op));
  std::array<std::uint16_t, OP_WORDS> record{};
  std::size_t i = 0;
  for (const long long word : words) {
    if (i < OP_WORDS) record[i++] = static_cast<std::uint16_t>(word & 0xFFFF);
  }
  for (const std::uint16_t word : record) {
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
  }
}

// The two words of an int argument, low half first.
inline std::array<long long, 2> int_words(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  return {static_cast<long long>(bits & 0xFFFFu), static_cast<long long>(bits >> 16)};
}

}  // namespace sngdump::fuzz
