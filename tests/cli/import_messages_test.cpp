// The words of midi2sng's messages: each count in the singular and the
// plural, in the order a line names them, and each reason a MIDI file is
// not read.
#include "cli/import_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sngdump::cli {
namespace {

// The table drives two checks at once. Each phrase is tested alone through import_count_text, and
// the same phrases are joined in table order to build the whole line that import_counts_text must
// give. A phrase that changes therefore needs editing in one row only.
TEST(ImportMessages, EachCountInTheSingularAndThePluralInItsPlace) {
  struct Case {
    ImportCount kind;
    const char* one;
    const char* two;
  };
  // The rows stand in the order of the ImportCount enumerators, and the loop below relies on it. A
  // new kind goes in at the row that matches its value, not just at the end of the list.
  const std::vector<Case> cases = {
      {ImportCount::tracks_missing, "1 track missing", "2 tracks missing"},
      {ImportCount::parts_joined_by_channel, "1 part joined by channel",
       "2 parts joined by channel"},
      {ImportCount::events_after_last_bar, "1 event after bar 512 left out",
       "2 events after bar 512 left out"},
      {ImportCount::notes_split, "1 note split", "2 notes split"},
      {ImportCount::notes_shortened, "1 note shortened", "2 notes shortened"},
      {ImportCount::notes_cut_short, "1 note cut short by a later note of the same key",
       "2 notes cut short by a later note of the same key"},
      {ImportCount::doubled_notes_merged, "1 doubled note merged", "2 doubled notes merged"},
      {ImportCount::tempos_rounded, "1 tempo rounded", "2 tempos rounded"},
      {ImportCount::tempos_clamped, "1 tempo clamped", "2 tempos clamped"},
      {ImportCount::tempos_left_out, "1 tempo left out", "2 tempos left out"},
      {ImportCount::time_signatures_moved, "1 time signature moved to a bar start",
       "2 time signatures moved to a bar start"},
      {ImportCount::time_signatures_left_out, "1 time signature left out",
       "2 time signatures left out"},
      {ImportCount::controllers_left_out, "1 controller 107 and 120..127 left out",
       "2 controllers 107 and 120..127 left out"},
      {ImportCount::bank_selects_read_as_0, "1 bank select read as 0", "2 bank selects read as 0"},
      {ImportCount::programs_without_name, "1 program with no name left out",
       "2 programs with no name left out"},
      {ImportCount::sysex_left_out, "1 sysex event left out", "2 sysex events left out"},
      {ImportCount::text_left_out, "1 text event left out", "2 text events left out"},
      {ImportCount::meta_left_out, "1 meta event left out", "2 meta events left out"},
      {ImportCount::other_left_out, "1 other MIDI event left out", "2 other MIDI events left out"},
  };
  // ASSERT rather than EXPECT: with a row too few or too many, the joined lines below could not
  // match, so the test stops here with the plain cause.
  ASSERT_EQ(cases.size(), IMPORT_COUNT_KINDS);
  ImportCounts ones;
  ImportCounts twos;
  std::string joined_ones;
  std::string joined_twos;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.one);
    // Ties the row number to the enumerator's value: tempos_rounded is row 7, so its value must be
    // 7. This makes table order and enum order the same thing when the lines are joined.
    EXPECT_EQ(static_cast<std::size_t>(c.kind), k);
    EXPECT_EQ(import_count_text(c.kind, 1), c.one);
    EXPECT_EQ(import_count_text(c.kind, 2), c.two);
    // Each pass sets one kind, so after the loop every kind is 1 in ones and 2 in twos, and no
    // phrase is missing from the full lines.
    ones[c.kind] = 1;
    twos[c.kind] = 2;
    // The separator goes before every phrase but the first, so the expected line neither starts
    // nor ends with a comma.
    if (k > 0) {
      joined_ones += ", ";
      joined_twos += ", ";
    }
    joined_ones += c.one;
    joined_twos += c.two;
  }
  EXPECT_EQ(import_counts_text(ones), joined_ones);
  EXPECT_EQ(import_counts_text(twos), joined_twos);
  // Zero takes the plural. Asked for a single kind, the function still words a count of 0; the
  // line of all counts drops it, as the empty result below shows.
  EXPECT_EQ(import_count_text(ImportCount::other_left_out, 0), "0 other MIDI events left out");
  EXPECT_TRUE(ImportCounts{}.none());
  EXPECT_EQ(import_counts_text(ImportCounts{}), "");
  // Adding goes kind by kind: 1 from ones and 2 from twos give 3. The sum is a copy, so ones keeps
  // its counts.
  ImportCounts sum = ones;
  sum += twos;
  EXPECT_EQ(sum[ImportCount::doubled_notes_merged], 3u);
}

TEST(ImportMessages, WhereAndWhyAMidiFileIsNotRead) {
  struct Case {
    // Filled by position: the fault, the track, the byte, a value and four chunk characters. Track
    // 0 leaves the track out of the text, so {chunk_head_cut_short, 2, 40} starts "track 2, byte
    // 40" but {division_zero, 0, 12} starts "byte 12".
    MidiReadError error;
    const char* text;
  };
  // The value is worded to suit the fault: 4 is a plain length in header_too_short, while 0x3C is
  // printed as two hex digits. Faults that do not use it pass 0. In a chunk name, a byte that
  // cannot be printed shows as '?', so 'W', 'A', 'V', 0x01 reads "WAV?". The rows are not counted
  // against the enum, so a new fault needs its row added by hand.
  const std::vector<Case> cases = {
      {{MidiReadFault::riff_cut_short, 0, 7, 0, {}}, "byte 7: RIFF file cut short"},
      {{MidiReadFault::riff_not_rmid, 0, 8, 0, {'W', 'A', 'V', 0x01}},
       "byte 8: RIFF file of form \"WAV?\", not RMID"},
      {{MidiReadFault::rmid_without_data, 0, 24, 0, {}},
       "byte 24: RMID file without a whole data chunk"},
      {{MidiReadFault::not_a_midi_file, 0, 0, 0, {}}, "byte 0: not a MIDI file: no MThd chunk"},
      {{MidiReadFault::header_cut_short, 0, 2, 0, {}}, "byte 2: header chunk cut short"},
      {{MidiReadFault::header_too_short, 0, 4, 4, {}},
       "byte 4: header chunk of 4 bytes, fewer than 6"},
      {{MidiReadFault::format_not_read, 0, 8, 2, {}},
       "byte 8: format 2 is not read, only formats 0 and 1"},
      {{MidiReadFault::smpte_division, 0, 12, 0, {}}, "byte 12: SMPTE time division is not read"},
      {{MidiReadFault::division_zero, 0, 12, 0, {}}, "byte 12: division 0"},
      {{MidiReadFault::chunk_head_cut_short, 2, 40, 0, {}},
       "track 2, byte 40: chunk head cut short"},
      {{MidiReadFault::track_cut_short, 1, 25, 0, {}}, "track 1, byte 25: track chunk cut short"},
      {{MidiReadFault::chunk_cut_short, 0, 24, 0, {'X', 'F', 'I', 'H'}},
       "byte 24: chunk \"XFIH\" cut short"},
      {{MidiReadFault::event_past_track_end, 2, 30, 0, {}},
       "track 2, byte 30: event runs past the end of its track"},
      {{MidiReadFault::data_byte_without_status, 1, 23, 0x3C, {}},
       "track 1, byte 23: data byte 0x3C with no running status"},
      {{MidiReadFault::status_byte_in_message, 1, 25, 0x80, {}},
       "track 1, byte 25: data byte 0x80 of a channel message above 0x7F"},
      {{MidiReadFault::quantity_too_long, 1, 25, 0, {}},
       "track 1, byte 25: variable-length quantity longer than 4 bytes"},
      {{MidiReadFault::not_a_track_event, 3, 99, 0xF4, {}},
       "track 3, byte 99: status byte 0xF4 is not a track event"},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the two texts it prints are enough to
  // tell which row failed.
  for (const Case& c : cases) {
    EXPECT_EQ(midi_read_error_text(c.error), c.text);
  }
}

}  // namespace
}  // namespace sngdump::cli
