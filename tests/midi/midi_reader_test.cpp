// Reading MIDI files: the events of each track as a cursor gives them, and
// every refusal with its track and byte.
#include <sngdump/midi/midi_reader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "midi_builder.h"

namespace sngdump {
namespace {

using support::MidiFileBuilder;
using support::MidiFileBytes;
using support::MidiTrackBuilder;

// Each event in hex as "tick: status data1 data2", or for meta and sysex
// events "tick: status data1 [data]" (data1 a meta event's type).
std::vector<std::string> events_of(const MidiFile& file, std::size_t track) {
  std::vector<std::string> out;
  // Each call of next puts the following event in the same e, so an event's text is finished
  // before the loop asks for another. The loop ends when next returns false.
  MidiTrackCursor cursor = file.cursor(track);
  MidiEvent e;
  while (cursor.next(e)) {
    char text[64];
    // Data bytes print as two hex digits with a leading zero, and the tick as a decimal number, so
    // a tempo event at tick 0 begins "0: FF 51".
    std::snprintf(text, sizeof text, "%llu: %02X %02X %02X",
                  static_cast<unsigned long long>(e.tick), e.status, e.data1, e.data2);
    std::string line = text;
    if (!e.is_channel()) {
      // The three characters cut are the space and the two digits of data2, which has no place in
      // a meta or sysex line. "0: FF 03 00" becomes "0: FF 03", and then " [4C656164]" follows it.
      // An event without data still gets its brackets, as in "FF 2F []".
      line.resize(line.size() - 3);
      line += " [";
      for (const std::uint8_t b : e.data) {
        std::snprintf(text, sizeof text, "%02X", b);
        line += text;
      }
      line += "]";
    }
    out.push_back(line);
  }
  return out;
}

// The reference returned points into read, so the caller keeps the MidiRead in a variable for as
// long as it uses the file. A temporary would be gone at the end of the statement.
const MidiFile& file_of(const MidiRead& read) {
  if (read.error.fault != MidiReadFault::none) {
    // ADD_FAILURE marks the test as failed but does not stop it, and the file is returned even
    // after a refusal. Tests that index the tracks therefore assert their number first.
    ADD_FAILURE() << "refused: track " << read.error.track << ", byte " << read.error.byte
                  << ": fault " << static_cast<int>(read.error.fault);
  }
  return read.file;
}

TEST(MidiReader, EventsOfATrackWithRunningStatusSysexAndMeta) {
  // The builder takes absolute ticks: the two events given 96 both come back at tick 96, the
  // second with a delta time of 0.
  MidiTrackBuilder track(true);
  track.name(0, "Lead")
      .note_on(0, 2, 60, 100)
      .tempo(0, 500000)
      .note_on(0, 2, 64, 90)  // running status after a meta event
      .note_on(96, 2, 60, 0)  // a note-on of velocity 0 is a note-off
      .sysex(96, std::vector<std::uint8_t>{0x7E, 0x7F, 0xF7})
      .note_on(192, 2, 64, 0)  // running status after a sysex event
      .program(192, 2, 5)
      .pressure(200, 2, 40)
      .bend(0x0FFFFFFF + 200, 2, 0x00, 0x40)  // the longest delta time
      .end(0x0FFFFFFF + 300)
      .raw({0x00, 0x90, 0x3C, 0x40});  // after the end of track: not read
  const MidiFileBytes bytes = MidiFileBuilder(1, 480).track(track).bytes();
  const auto read = MidiFile::read(bytes);
  const MidiFile& file = file_of(read);

  EXPECT_EQ(file.format(), 1);
  EXPECT_EQ(file.division(), 480);
  EXPECT_EQ(file.declared_tracks(), 1);
  ASSERT_EQ(file.tracks().size(), 1u);
  EXPECT_EQ(file.missing_tracks(), 0u);
  // The end is the tick of the end of track event: 268,435,455 + 300 = 268,435,755. That is more
  // than one delta time can hold, so it is reached only by adding up the deltas.
  EXPECT_EQ(file.tracks()[0].end_tick, 0x0FFFFFFFu + 300);
  // Eleven counts every kind of event, the name, the tempo, the sysex and the end of track
  // included, but not the note-on after the end of track.
  EXPECT_EQ(file.tracks()[0].events, 11u);
  // The end is the position just past the end of track event, and the four raw bytes after it are
  // the last of the file.
  EXPECT_EQ(file.tracks()[0].end, bytes.size() - 4);
  EXPECT_EQ(file.tracks()[0].channel_count, 1);
  EXPECT_EQ(file.tracks()[0].channels[0], 2);
  // One bit for each channel: channel 2 gives 1 << 2 = 4. The channel numbers count from 0, as in
  // the low half of a status byte.
  EXPECT_EQ(file.tracks()[0].note_on_channels, 1u << 2);
  ASSERT_TRUE(file.tracks()[0].has_name);
  EXPECT_EQ(std::string(file.tracks()[0].name.begin(), file.tracks()[0].name.end()), "Lead");
  // The note-ons of velocity 0 come out with status 82, not 92. Messages with one data byte, C2
  // and D2, show 00 as data2. The bend's tick is 200 + 268,435,455 = 268,435,655, and the tempo's
  // data 07A120 is 500,000.
  EXPECT_EQ(events_of(file, 0), (std::vector<std::string>{
                                    "0: FF 03 [4C656164]",
                                    "0: 92 3C 64",
                                    "0: FF 51 [07A120]",
                                    "0: 92 40 5A",
                                    "96: 82 3C 00",
                                    "96: F0 00 [7E7FF7]",
                                    "192: 82 40 00",
                                    "192: C2 05 00",
                                    "200: D2 28 00",
                                    "268435655: E2 00 40",
                                    "268435755: FF 2F []",
                                }));
}

TEST(MidiReader, ChunksTracksAndTheirEnds) {
  // Three bytes make a chunk of odd length. A Standard MIDI File does not pad its chunks, so the
  // next head starts right after the third byte, and a reader that skipped to an even position
  // would miss it.
  const MidiFileBytes foreign = {1, 2, 3};
  // A track without an end of track ends at its last event; one with no
  // events at 0. Chunks of other types are skipped; bytes after the declared
  // tracks are not looked at.
  const MidiFileBytes bytes = MidiFileBuilder(0, 96)
                                  .header_length(10)
                                  .chunk("XFIH", foreign)
                                  .track(MidiTrackBuilder().note(10, 20, 0, 60, 100))
                                  .chunk("XFKM", foreign)
                                  .track(MidiTrackBuilder())
                                  .declared_tracks(2)
                                  .raw(MidiFileBytes{'M', 'T', 'r', 'k', 0xFF})
                                  .bytes();
  // The bytes after the second track are an MTrk tag and a single byte, five where a chunk head
  // takes eight. If the reader went on past the declared count, it would refuse the file for a
  // head cut short.
  const auto read = MidiFile::read(bytes);
  const MidiFile& file = file_of(read);
  EXPECT_EQ(file.format(), 0);
  ASSERT_EQ(file.tracks().size(), 2u);
  EXPECT_EQ(file.tracks()[0].end_tick, 20u);
  EXPECT_EQ(file.tracks()[1].end_tick, 0u);
  EXPECT_EQ(file.tracks()[1].events, 0u);
  EXPECT_TRUE(events_of(file, 1).empty());

  // What a track holds: its channels in the order of their first message,
  // those with a note-on (a velocity of 0 is none), its first name, its
  // time signatures (of any length).
  const MidiFileBytes channels = MidiFileBuilder()
                                     .track(MidiTrackBuilder()
                                                .note_on(0, 5, 60, 0)
                                                .control(0, 3, 7, 100)
                                                .time_signature(0, 3, 2)
                                                .note_on(0, 3, 60, 1)
                                                .name(0, "First")
                                                .name(0, "Second")
                                                .meta(5, 0x58, {})
                                                .program(5, 5, 1))
                                     .bytes();
  const auto channels_read = MidiFile::read(channels);
  const MidiTrackInfo& info = file_of(channels_read).tracks()[0];
  // Channel 5 comes first through a note-on of velocity 0, which is a message even though it
  // starts no note. Its later program change does not list it a second time.
  EXPECT_EQ(info.channel_count, 2);
  EXPECT_EQ(info.channels[0], 5);
  EXPECT_EQ(info.channels[1], 3);
  // Only bit 3 is set, giving 8: channel 5 has no note-on with a velocity above 0, so it is listed
  // as a channel but not as one with notes.
  EXPECT_EQ(info.note_on_channels, 1u << 3);
  EXPECT_EQ(std::string(info.name.begin(), info.name.end()), "First");
  // One of the two is a meta event 0x58 with no data at all. The count goes by the event's type,
  // so it does not promise that a time signature can be read from it.
  EXPECT_EQ(info.time_signatures, 2u);
  EXPECT_FALSE(file.tracks()[1].has_name);
  EXPECT_EQ(file.tracks()[0].time_signatures, 0u);

  // The tick of a channel's first message, walked to: past sysex and meta
  // events and the messages of other channels; none for a channel the track
  // has no message on, nor in a track of none.
  const MidiFileBytes firsts = MidiFileBuilder()
                                   .track(MidiTrackBuilder()
                                              .control(0, 4, 7, 100)
                                              .sysex(7, std::vector<std::uint8_t>{0x43, 0xF7})
                                              .note_on(30, 9, 60, 0)
                                              .program(40, 4, 1)
                                              .tempo(100, 500000)
                                              .bend(200000, 2, 0, 64))
                                   .track(MidiTrackBuilder().name(0, "Empty"))
                                   .bytes();
  const auto firsts_read = MidiFile::read(firsts);
  const MidiFile& first_file = file_of(firsts_read);
  // An optional tick keeps "first message at tick 0" apart from "no message on this channel". The
  // track is an index from 0 here, while the errors of refused files count tracks from 1.
  struct FirstCase {
    std::size_t track;
    std::uint8_t channel;
    std::optional<std::uint64_t> tick;
  };
  // Channel 4 has messages at 0 and 40, and the first counts. Channel 9 has only a note-on of
  // velocity 0, at 30, which counts as a message too. Channel 2 is found at 200,000, behind the
  // sysex at 7 and the tempo at 100.
  for (const FirstCase& c : std::vector<FirstCase>{
           {0, 4, 0}, {0, 9, 30}, {0, 2, 200000}, {0, 1, std::nullopt}, {1, 4, std::nullopt}}) {
    SCOPED_TRACE(testing::Message() << "track " << c.track << ", channel " << int{c.channel});
    EXPECT_EQ(first_file.first_tick_of(c.track, c.channel), c.tick);
  }

  // A file that ends where a chunk would start has its missing tracks counted.
  const MidiFileBytes short_file = MidiFileBuilder(1, 96)
                                       .track(MidiTrackBuilder().end(0))
                                       .chunk("XFKM", foreign)
                                       .declared_tracks(4)
                                       .bytes();
  const auto short_read = MidiFile::read(short_file);
  // Missing tracks are no refusal: file_of would report one. Of four declared tracks one is there,
  // and the foreign chunk after it does not count as a track, so three are missing.
  EXPECT_EQ(file_of(short_read).tracks().size(), 1u);
  EXPECT_EQ(file_of(short_read).missing_tracks(), 3u);
}

TEST(MidiReader, RmidFilesAreReadFromTheirDataChunk) {
  const MidiFileBytes midi = MidiFileBuilder(1, 120).track(MidiTrackBuilder().end(7)).bytes();
  // RIFF pads a chunk of odd length with one byte that its size field does not count. With three
  // bytes of data, the chunk takes 8 + 3 + 1 = 12 bytes.
  const MidiFileBytes odd = {9, 9, 9};
  const MidiFileBytes wrapped = support::rmid(midi, support::riff_chunk("INFO", odd));
  const auto read = MidiFile::read(wrapped);
  // Once unwrapped, the file reads like a bare one, with the same division, end tick and events.
  // Only the positions in errors show the wrapping.
  const MidiFile& file = file_of(read);
  EXPECT_EQ(file.division(), 120);
  ASSERT_EQ(file.tracks().size(), 1u);
  EXPECT_EQ(file.tracks()[0].end_tick, 7u);
  EXPECT_EQ(events_of(file, 0), (std::vector<std::string>{"7: FF 2F []"}));
}

MidiFileBytes header(std::initializer_list<std::uint8_t> data) {
  // Only the tag is supplied. The caller gives the length field as well, so a case can cut it
  // short or make it disagree with the bytes that follow.
  MidiFileBytes bytes = {'M', 'T', 'h', 'd'};
  for (const std::uint8_t b : data) bytes.push_back(b);  // g++ 12 misjudges insert here
  return bytes;
}

// A format 1 file of 96 ticks with one track of the given data.
MidiFileBytes one_track(std::initializer_list<std::uint8_t> data) {
  // The data go in as given and no end of track is added, so a case can stop in the middle of an
  // event and have the chunk end right there.
  return MidiFileBuilder().track(MidiTrackBuilder().raw(data)).bytes();
}

// The first track's data starts at byte 22: 14 header bytes, 8 of chunk head.
constexpr std::uint64_t TRACK_DATA = 22;

TEST(MidiReader, RefusalsNameTheTrackAndTheByte) {
  const MidiFileBytes foreign = {1, 2, 3};
  // Its size goes into the expected positions below as good_track.size(), so these cases hold
  // whether or not the builder writes running status.
  const MidiFileBytes good_track = MidiTrackBuilder().note(0, 1, 0, 60, 100).end(1).bytes();
  // The RIFF size of 16 is 4 for "RMID" plus 12 for the INFO chunk with its pad byte. The file is
  // then 8 + 16 = 24 bytes long, and 24 is where the missing data chunk is reported.
  MidiFileBytes riff_without_data = {'R', 'I', 'F', 'F', 16, 0, 0, 0, 'R', 'M', 'I', 'D'};
  for (const std::uint8_t b : support::riff_chunk("INFO", foreign)) riff_without_data.push_back(b);
  struct Case {
    const char* name;
    MidiFileBytes bytes;
    // In the order of the initializers: the fault, the track counted from 1 (0 where no track is
    // concerned), the byte's position in the file, the value found there, and the four characters
    // of a chunk or form type. What a fault does not use stays zero.
    MidiReadError error;
  };
  // Where bytes run out, the position is the end of what is there: tag and three length bytes give
  // 7. Where a byte is wrong, it is that byte's own: after a delta at 22, a stray 3C is at 23. A
  // quantity is refused at its fourth byte if that still has bit 7 set, so 81 80 80 80 fails at 22
  // + 3. Inside an RMID file, 20 is added: 12 for the RIFF head and 8 for the data chunk's.
  const std::vector<Case> cases = {
      {"empty", {}, {MidiReadFault::not_a_midi_file, 0, 0, 0, {}}},
      {"other bytes", {'M', 'T', 'r', 'k', 0, 0}, {MidiReadFault::not_a_midi_file, 0, 0, 0, {}}},
      {"cut in the tag", {'M', 'T'}, {MidiReadFault::header_cut_short, 0, 2, 0, {}}},
      {"cut in the length", header({0, 0, 0}), {MidiReadFault::header_cut_short, 0, 7, 0, {}}},
      {"short header",
       header({0, 0, 0, 4, 0, 1, 0, 1}),
       {MidiReadFault::header_too_short, 0, 4, 4, {}}},
      {"cut header",
       header({0, 0, 0, 6, 0, 1, 0, 1}),
       {MidiReadFault::header_cut_short, 0, 12, 0, {}}},
      {"format 2", MidiFileBuilder(2, 96).bytes(), {MidiReadFault::format_not_read, 0, 8, 2, {}}},
      {"SMPTE", MidiFileBuilder(1, 0xE728).bytes(), {MidiReadFault::smpte_division, 0, 12, 0, {}}},
      {"division 0", MidiFileBuilder(1, 0).bytes(), {MidiReadFault::division_zero, 0, 12, 0, {}}},
      {"chunk head cut",
       support::cut(MidiFileBuilder().track(good_track).declared_tracks(2).raw(foreign).bytes(),
                    14 + 8 + good_track.size() + 3),
       {MidiReadFault::chunk_head_cut_short, 2, 14 + 8 + good_track.size() + 3, 0, {}}},
      {"track chunk cut",
       support::cut(MidiFileBuilder().track(good_track).bytes(), 25),
       {MidiReadFault::track_cut_short, 1, 25, 0, {}}},
      {"foreign chunk cut",
       support::cut(MidiFileBuilder().chunk("XFIH", foreign).declared_tracks(1).bytes(), 24),
       {MidiReadFault::chunk_cut_short, 0, 24, 0, {'X', 'F', 'I', 'H'}}},
      {"no running status",
       one_track({0x00, 0x3C, 0x40}),
       {MidiReadFault::data_byte_without_status, 1, TRACK_DATA + 1, 0x3C, {}}},
      {"system message",
       one_track({0x00, 0x90, 0x3C, 0x40, 0x00, 0xF4}),
       {MidiReadFault::not_a_track_event, 1, TRACK_DATA + 5, 0xF4, {}}},
      {"status in the data",
       one_track({0x00, 0x90, 0x3C, 0x80, 0x00}),
       {MidiReadFault::status_byte_in_message, 1, TRACK_DATA + 3, 0x80, {}}},
      {"five-byte delta",
       one_track({0x81, 0x80, 0x80, 0x80, 0x00, 0xFF, 0x2F, 0x00}),
       {MidiReadFault::quantity_too_long, 1, TRACK_DATA + 3, 0, {}}},
      {"five-byte meta length",
       one_track({0x00, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}),
       {MidiReadFault::quantity_too_long, 1, TRACK_DATA + 6, 0, {}}},
      {"sysex past the chunk",
       one_track({0x00, 0xF0, 0x05, 0x01, 0x02}),
       {MidiReadFault::event_past_track_end, 1, TRACK_DATA + 5, 0, {}}},
      {"meta without its type",
       one_track({0x00, 0xFF}),
       {MidiReadFault::event_past_track_end, 1, TRACK_DATA + 2, 0, {}}},
      {"message cut",
       one_track({0x00, 0x90, 0x3C}),
       {MidiReadFault::event_past_track_end, 1, TRACK_DATA + 3, 0, {}}},
      {"delta without an event",
       one_track({0x00, 0x90, 0x3C, 0x40, 0x81}),
       {MidiReadFault::event_past_track_end, 1, TRACK_DATA + 5, 0, {}}},
      // The end of the chunk, not of the file, is where the bytes are missing.
      {"cut event before another chunk",
       MidiFileBuilder().track(MidiTrackBuilder().raw({0x00, 0xC0})).chunk("XFIH", foreign).bytes(),
       {MidiReadFault::event_past_track_end, 1, TRACK_DATA + 2, 0, {}}},
      {"second track",
       MidiFileBuilder().track(good_track).track(MidiTrackBuilder().raw({0x00, 0xF8})).bytes(),
       {MidiReadFault::not_a_track_event, 2, TRACK_DATA + good_track.size() + 8 + 1, 0xF8, {}}},
      {"RIFF of another form",
       {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'},
       {MidiReadFault::riff_not_rmid, 0, 8, 0, {'W', 'A', 'V', 'E'}}},
      {"RIFF cut", {'R', 'I', 'F', 'F', 4, 0, 0}, {MidiReadFault::riff_cut_short, 0, 7, 0, {}}},
      {"RMID without data", riff_without_data, {MidiReadFault::rmid_without_data, 0, 24, 0, {}}},
      {"RMID data cut",
       support::cut(support::rmid(good_track), 30),
       {MidiReadFault::rmid_without_data, 0, 30, 0, {}}},
      // Positions count from the start of the RIFF file.
      {"error inside RMID",
       support::rmid(one_track({0x00, 0x3C})),
       {MidiReadFault::data_byte_without_status, 1, 20 + TRACK_DATA + 1, 0x3C, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MidiRead read = MidiFile::read(c.bytes);
    EXPECT_EQ(read.error, c.error);
    // A refusal leaves no tracks behind, not even good ones read before the fault, as in the case
    // whose second track is wrong.
    EXPECT_TRUE(read.file.tracks().empty());
  }
}

TEST(MidiReader, AHeadThatCannotBeginAFileIsRefusedAsTheWholeFile) {
  const MidiFileBytes midi = MidiFileBuilder().track(MidiTrackBuilder().end(0)).bytes();
  struct Case {
    const char* name;
    MidiFileBytes whole;
    bool can_begin;
  };
  // An empty head and "MTh" can begin a file because no byte of them contradicts a tag, though
  // reading them as whole files is refused. "Mx" is as short but already differs at its second
  // byte, and "MThe" at its fourth.
  const std::vector<Case> cases = {
      {"a MIDI file", midi, true},
      {"an RMID file", support::rmid(midi), true},
      {"a header cut in its tag", {'M', 'T', 'h'}, true},
      {"nothing", {}, true},
      {"zeros", MidiFileBytes(100, 0), false},
      {"a track chunk first", {'M', 'T', 'r', 'k', 0, 0, 0, 0}, false},
      {"one wrong byte of four", {'M', 'T', 'h', 'e', 0, 0, 0, 6, 0, 0, 0, 0, 0, 96}, false},
      {"a short file of other bytes", {'M', 'x'}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The min is needed because first must not be asked for more elements than the span has, and
    // several of these files may be shorter than a full head.
    const std::span<const std::uint8_t> head =
        std::span(c.whole).first(std::min(c.whole.size(), MIDI_FILE_HEAD_SIZE));
    EXPECT_EQ(can_begin_midi_file(head), c.can_begin);
    if (!c.can_begin) {
      const MidiReadError error = MidiFile::read(head).error;
      EXPECT_EQ(error.fault, MidiReadFault::not_a_midi_file);
      // The whole error is compared, not just the fault, so a caller that stops after the head
      // reports the same as one that reads everything.
      EXPECT_EQ(error, MidiFile::read(c.whole).error);
    }
  }
}

}  // namespace
}  // namespace sngdump
