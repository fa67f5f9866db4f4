// Songs and patterns as whole MIDI files, compared byte for byte with files
// written out by hand.
#include <sngdump/export/midi_export.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "song_builder.h"
#include <sngdump/songtime/bar_grid.h>

namespace sngdump {
namespace {

using support::Bytes;
using support::EventBytes;
using support::SetupFields;
using support::SongBuilder;
using namespace support::build;

// The file built so far, read as the exports read it.
struct Exported {
  explicit Exported(const SongBuilder& builder) {
    file = builder.open();
    EXPECT_EQ(SongImage::read(*file, image), SongFileFault::none);
  }
  std::unique_ptr<SongFile> file;
  SongImage image;
};

Bytes song_midi(const SongBuilder& builder, int k, MidiCounts* counts = nullptr) {
  Exported exported(builder);
  PatternBank bank(exported.image);
  std::string text;
  {
    OutputSink out(text);
    const MidiCounts got = write_song_midi(exported.image, bank, k, out);
    if (counts != nullptr) *counts = got;
  }
  return Bytes(text.begin(), text.end());
}

Bytes pattern_midi(const SongBuilder& builder, int p, int channel) {
  Exported exported(builder);
  std::string text;
  {
    OutputSink out(text);
    write_pattern_midi(exported.image, p, channel, out);
  }
  return Bytes(text.begin(), text.end());
}

// "MThd" with format 1, the track count and division 96.
Bytes header(std::uint8_t tracks) {
  return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, tracks, 0, 96};
}

// A track chunk around its events.
Bytes chunk(const Bytes& data) {
  Bytes out;
  out.reserve(8 + data.size());
  for (const char c : {'M', 'T', 'r', 'k'}) out.push_back(static_cast<std::uint8_t>(c));
  out.push_back(0);
  out.push_back(0);
  out.push_back(static_cast<std::uint8_t>(data.size() >> 8));
  out.push_back(static_cast<std::uint8_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// The bytes of a MIDI file in hexadecimal, a chunk to a line, so that a
// failure shows where two files differ.
std::string hex(const Bytes& bytes) {
  static constexpr char DIGITS[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0 && bytes[i] == 'M' && i + 3 < bytes.size() && bytes[i + 1] == 'T') text += '\n';
    text += DIGITS[bytes[i] >> 4];
    text += DIGITS[bytes[i] & 15];
    text += ' ';
  }
  return text;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Song 0, named "Tiny" and a byte outside printable ASCII, padded with blanks;
// its track 1 with program 5 of the bank of bit 7, volume 100, the
// centre, channel byte 2 (MIDI channel 3, shown as Channel:3 by the listing).
SongBuilder tiny_song(std::initializer_list<EventBytes> track,
                      std::initializer_list<EventBytes> tempo_track) {
  SongBuilder song;
  song.name(0, "Tiny\x01   ");
  song.setup(0, 0,
             SetupFields{.program = 5, .volume = 100, .pan = 15, .ctrlfilter = 0x80, .channel = 2});
  song.streams(
      {{song_track_slot(0, 0), stream(track)}, {song_track_slot(0, 16), stream(tempo_track)}});
  return song;
}

// The setup of tiny_song's track at tick 0, after its name.
const Bytes TINY_SETUP = {0x00, 0xB2, 0x00, 0x00,   // A16 (byte 5, bit 7 set) is program 5:
                          0x00, 0xB2, 0x20, 0x00,   // bank select MSB 0, LSB 0
                          0x00, 0xC2, 0x05,         // and program change 5
                          0x00, 0xB2, 0x07, 0x64,   // volume 100
                          0x00, 0xB2, 0x0A, 0x40};  // pan 15 gives 64

const Bytes TRACK_1_NAME = {0x00, 0xFF, 0x03, 0x07, 'T', 'R', 'A', 'C', 'K', ' ', '1'};

TEST(MidiExport, ATinySongByteForByte) {
  const SongBuilder song =
      tiny_song({bar(1, METER_4_4), note(at(1), 60, 100, BEAT)}, {bar(1, METER_4_4), tempo(120)});
  const Bytes conductor = {0x00, 0xFF, 0x03, 0x05, 'T',  'i',  'n',  'y',
                           '?',  // name, 0x01 as '?', no padding
                           0x00, 0xFF, 0x58, 0x04, 4,    2,    24,   8,  // 4/4
                           0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,     // 500,000 us a beat
                           0x83, 0x00, 0xFF, 0x2F, 0x00};                // end at bar 1's end
  const Bytes track = concat({TRACK_1_NAME,
                              TINY_SETUP,
                              {0x00, 0x92, 60, 100,              // note on
                               0x60, 0x82, 60, 64,               // note off 96 ticks later
                               0x82, 0x20, 0xFF, 0x2F, 0x00}});  // end of bar 1 at 384
  EXPECT_EQ(hex(song_midi(song, 0)), hex(concat({header(2), chunk(conductor), chunk(track)})));
}

TEST(MidiExport, ProgramsGoOutByTheNumberOfTheirName) {
  // Bank select MSB n div 128, LSB 0, program change n mod 128 for the
  // number n of the program's name, whatever bits name it.
  struct Case {
    const char* name;
    std::uint8_t program;
    std::uint8_t ctrlfilter;
    std::uint8_t msb;
    std::uint8_t number;
  };
  const Case setups[] = {
      {"A11", 0, 0x80, 0, 0},         {"A88", 63, 0x80, 0, 63}, {"B17", 70, 0x80, 0, 70},
      {"Dr1", 128, 0x80, 2, 0},       {"Dr6", 133, 0x80, 2, 5}, {"C11", 134, 0x80, 1, 0},
      {"C11 again", 198, 0x80, 1, 0}, {"D11", 0, 0x0F, 1, 64},  {"D88", 127, 0x00, 1, 127},
      {"Dr7", 64, 0x00, 2, 6},        {"Dr8", 65, 0x7F, 2, 7},
  };
  for (const Case& c : setups) {
    SCOPED_TRACE(c.name);
    SongBuilder song;
    song.setup(0, 0,
               SetupFields{.program = c.program,
                           .volume = 1,
                           .pan = 99,
                           .ctrlfilter = c.ctrlfilter,
                           .channel = 0});
    song.streams({{song_track_slot(0, 0), stream({})}});
    const Bytes track =
        concat({TRACK_1_NAME, {0x00,     0xB0, 0x00, c.msb, 0x00, 0xB0, 0x20, 0x00, 0x00, 0xC0,
                               c.number, 0x00, 0xB0, 0x07,  0x01, 0x83, 0x00, 0xFF, 0x2F, 0x00}});
    const Bytes file = song_midi(song, 0);
    EXPECT_EQ(hex(Bytes(file.end() - static_cast<std::ptrdiff_t>(track.size()), file.end())),
              hex(track));
  }

  // Program events: a code of every bank, and the codes that name none.
  const SongBuilder song = tiny_song({program(0, 0x0005), program(1, 0x0047), program(2, 0x0108),
                                      program(3, 0x017F), program(4, 0x0207), program(5, 0x8000),
                                      program(5, 0x0240), program(5, 0x0300), program(5, 0x7FFF)},
                                     {});
  MidiCounts counts;
  const Bytes file = song_midi(song, 0, &counts);
  const auto named = [](std::uint8_t delta, std::uint8_t msb, std::uint8_t number) {
    return Bytes{delta, 0xB2, 0x00, msb, 0x00, 0xB2, 0x20, 0x00, 0x00, 0xC2, number};
  };
  const Bytes events = concat({named(0, 0, 5),    // A16
                               named(1, 0, 71),   // B18: 64 + 7
                               named(1, 1, 8),    // C21: 128 + 8
                               named(1, 1, 127),  // D88: 192 + 63
                               named(1, 2, 7),    // Dr8: 256 + 7
                               {0x82, 0x7C, 0xFF, 0x2F, 0x00}});
  const Bytes track = concat({TRACK_1_NAME, TINY_SETUP, events});
  EXPECT_EQ(hex(Bytes(file.end() - static_cast<std::ptrdiff_t>(track.size()), file.end())),
            hex(track));
  EXPECT_EQ(counts, (MidiCounts{.programs_without_name = 4}));
}

TEST(MidiExport, EventsOfATrackInTimeOrder) {
  // Stored out of time order; a note that ends where the next of its key
  // starts goes off first; one of no length goes off at once; a later note-on
  // ends a note of the same key that still sounds; velocity 0 plays as 1.
  const SongBuilder song =
      tiny_song({bar(1, METER_4_4), note(at(2), 62, 80, BEAT), note(at(1), 60, 100, BEAT),
                 note(at(2), 60, 0, 0), note(at(2), 64, 90, 2 * BEAT), note(at(3), 64, 90, EIGHTH),
                 bend(at(4), -8192), aftertouch(at(4), 300), program(at(4), 0x4285),
                 program(at(4), 0x8001), control(at(4), 121, 5), control(at(4), 10, 200)},
                {tempo(60)});
  MidiCounts counts;
  const Bytes file = song_midi(song, 0, &counts);
  const Bytes track = concat(
      {TRACK_1_NAME, TINY_SETUP, {0x00, 0x92, 60,   100,   // 0: C4 on
                                  0x60, 0x82, 60,   64,    // 96: C4 off before the notes of beat 2
                                  0x00, 0x92, 62,   80,    // 96: D4
                                  0x00, 0x92, 60,   1,     // 96: C4 of no length, velocity 0 as 1
                                  0x00, 0x82, 60,   64,    //     and off at once
                                  0x00, 0x92, 64,   90,    // 96: E4 for two beats...
                                  0x60, 0x82, 62,   64,    // 192: D4 off
                                  0x00, 0x82, 64,   64,    // 192: E4 ended by the next E4
                                  0x00, 0x92, 64,   90,    // 192: E4 for an eighth
                                  0x30, 0x82, 64,   64,    // 240: off
                                  0x30, 0xE2, 0x00, 0x00,  // 288: pitch wheel 0
                                  0x00, 0xD2, 127,         // 288: aftertouch 300 clamped
                                  0x00, 0xB2, 0x00, 0x02,  // 288: code 0x4285 names Dr6, 261:
                                  0x00, 0xB2, 0x20, 0x00,  //      bank 2, program 5; 0x8001
                                  0x00, 0xC2, 0x05,        //      names none and is left out
                                  0x00, 0xB2, 10,   127,   // 288: controller 10, 200 clamped
                                  0x60, 0xFF, 0x2F, 0x00}});                    // 384: end of bar 1
  const Bytes conductor = {0x00, 0xFF, 0x03, 0x05, 'T',  'i',  'n',  'y', '?',  //
                           0x00, 0xFF, 0x58, 0x04, 4,    2,    24,   8,         //
                           0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,            // 60 a minute
                           0x83, 0x00, 0xFF, 0x2F, 0x00};
  EXPECT_EQ(hex(file), hex(concat({header(2), chunk(conductor), chunk(track)})));
  EXPECT_EQ(
      counts,
      (MidiCounts{.controllers_left_out = 1, .values_clamped = 2, .programs_without_name = 1}));
}

TEST(MidiExport, APatternOnItsOwn) {
  // Pattern 3: two bars of 3/4, a tie joined across them, no tempo of its own.
  SongBuilder song;
  song.streams(
      {{FIRST_PATTERN_SLOT + 3, stream({bar(1, METER_3_4), note(at(3), 36, 100, TIE_SHORT),
                                        bar(2, METER_3_4), note(TIE_POSITION, 36, 100, EIGHTH)})}});
  const Bytes conductor = {0x00, 0xFF, 0x03, 0x09, 'P',  'A',  'T',  'T', 'E', 'R', 'N',
                           ' ',  '3',  0x00, 0xFF, 0x58, 0x04, 3,    2,   24,  8,  // 3/4
                           0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // 120 when it sets none
                           0x84, 0x40, 0xFF, 0x2F, 0x00};             // 576: end of bar 2
  const Bytes track = {0x00, 0xFF, 0x03, 0x09, 'P',  'A',  'T',  'T', 'E',
                       'R',  'N',  ' ',  '3',  0x81, 0x40, 0x9F, 36,  100,  // 192 on channel 16
                       0x81, 0x10, 0x8F, 36,   64,  // 336: the continuation's end in bar 2
                       0x81, 0x70, 0xFF, 0x2F, 0x00};
  EXPECT_EQ(hex(pattern_midi(song, 3, 16)),
            hex(concat({header(2), chunk(conductor), chunk(track)})));
}

TEST(MidiExport, ConductorOfASongWithPatternsAndMeters) {
  // No tempo track: the lowest used slot that opens a bar gives the time
  // signatures. Track 2 calls pattern 4 in bars 1 and 2 ("(H)" in bar 2);
  // pattern 4 has a tempo that the song leaves out.
  SongBuilder song;
  song.name(1, "ABCDEFGHIJ");
  song.setup(1, 0, SetupFields{.pan = 255, .ctrlfilter = 0x0F, .channel = 0});
  song.setup(1, 1, SetupFields{.program = 200, .volume = 127, .pan = 31, .channel = 9});
  song.streams(
      {{song_track_slot(1, 0), stream({tempo(100), note(0, 60, 100, 10)})},
       {song_track_slot(1, 1),
        stream({bar(1, METER_4_4, PATTERN, 4), bar(2, METER_6_8, PATTERN_H, 4)})},
       {FIRST_PATTERN_SLOT + 4, stream({bar(1, METER_4_4), tempo(200), note(0, 42, 64, 12)})}});
  MidiCounts counts;
  const Bytes file = song_midi(song, 1, &counts);
  const Bytes conductor = {0x00, 0xFF, 0x03, 0x0A, 'A',  'B',  'C',  'D',  'E',  'F',  'G',
                           'H',  'I',  'J',  0x00, 0xFF, 0x58, 0x04, 4,    2,    24,   8,  // 0: 4/4
                           0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0,  // 0: 100 a minute
                           0x00, 0xFF, 0x06, 0x0D, 'T',  'R',  'A',  'C',  'K',  ' ',  '2',
                           ' ',  'P',  'A',  'T',  '0',  '4',  0x83, 0x00, 0xFF, 0x58, 0x04,
                           6,    3,    24,   8,  // 384: 6/8
                           0x00, 0xFF, 0x06, 0x10, 'T',  'R',  'A',  'C',  'K',  ' ',  '2',
                           ' ',  'P',  'A',  'T',  '0',  '4',  '(',  'H',  ')',  0x82, 0x20,
                           0xFF, 0x2F, 0x00};  // 672: end of track 2
  const Bytes track1 = {0x00, 0xFF, 0x03, 0x07, 'T',  'R',  'A',  'C',
                        'K',  ' ',  '1',  0x00, 0xB0, 0x00, 0x01,  // byte 1, bit 7 clear: D12,
                        0x00, 0xB0, 0x20, 0x00,                    // 193: bank 1
                        0x00, 0xC0, 0x41,                          // program 65
                        0x00, 0xB0, 0x07, 0x7F,         // volume 127; pan OFF sends no pan
                        0x00, 0x90, 60,   100,          //
                        0x0A, 0x80, 60,   64,           //
                        0x82, 0x76, 0xFF, 0x2F, 0x00};  // end of bar 0 of 4/4
  const Bytes track2 = {0x00, 0xFF, 0x03, 0x07, 'T',  'R',  'A',  'C',
                        'K',  ' ',  '2',  0x00, 0xB9, 0x00, 0x01,  // byte 200, bit 7 set: C13,
                        0x00, 0xB9, 0x20, 0x00,                    // 130: bank 1
                        0x00, 0xC9, 0x02,                          // program 2
                        0x00, 0xB9, 0x07, 0x7F,                    // pan PRG sends no pan
                        0x00, 0x99, 42,   64,                      // pattern bar 0 in bar 1
                        0x0C, 0x89, 42,   64,                      //
                        0x82, 0x74, 0x99, 42,   64,                // 384: and again in bar 2
                        0x0C, 0x89, 42,   64,                      //
                        0x82, 0x14, 0xFF, 0x2F, 0x00};             // 672: end of the 6/8 bar
  EXPECT_EQ(hex(file), hex(concat({header(3), chunk(conductor), chunk(track1), chunk(track2)})));
  EXPECT_EQ(counts, (MidiCounts{.play = {.pattern_tempo_events = 2}}));
}

// The tick at which each track chunk of a file the export wrote ends: its
// delta times summed (every event has its status byte).
std::vector<std::uint32_t> track_ends(const Bytes& file) {
  std::vector<std::uint32_t> ends;
  std::size_t at = 14;  // after the header chunk
  while (at + 8 <= file.size()) {
    const std::size_t length = std::size_t{file[at + 4]} << 24 | std::size_t{file[at + 5]} << 16 |
                               std::size_t{file[at + 6]} << 8 | file[at + 7];
    std::size_t i = at + 8;
    const std::size_t end = i + length;
    std::uint32_t tick = 0;
    const auto vlq = [&] {
      std::uint32_t value = 0;
      while (file[i] & 0x80) value = value << 7 | (file[i++] & 0x7Fu);
      return value << 7 | file[i++];
    };
    while (i < end) {
      tick += vlq();
      const std::uint8_t status = file[i++];
      if (status == 0xFF) {
        ++i;  // the type
        i += vlq();
      } else {
        i += (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
      }
    }
    ends.push_back(tick);
    at = end;
  }
  return ends;
}

TEST(MidiExport, TheTracksEndAtTheirLastMessageAndTheConductorAtTheLatest) {
  // A note held past the last bar's end makes the track longer, unless a
  // later note-on of its key, its own or a pattern's, ends it first.
  struct Case {
    const char* what;
    std::initializer_list<EventBytes> track;
    std::uint32_t end;
  };
  const Case cases[] = {
      {"held past the bar", {bar(1, METER_4_4), note(0, 60, 100, 500)}, 500},
      {"ended by its key",
       {bar(1, METER_4_4), note(0, 60, 100, 500), note(BEAT, 60, 100, 10)},
       384},
      {"ended by a pattern's note", {bar(1, METER_4_4, PATTERN, 0), note(0, 60, 100, 500)}, 384},
      {"another key goes on",
       {bar(1, METER_4_4), note(0, 60, 100, 500), note(BEAT, 61, 100, 10)},
       500},
      {"its key at the same tick, stored first",
       {bar(1, METER_4_4), note(0, 60, 100, 10), note(0, 60, 100, 500)},
       500},
      {"a tie chain past the end",
       {bar(1, METER_4_4), note(0, 60, 100, TIE_SHORT), bar(2, METER_4_4),
        note(TIE_POSITION, 60, 100, 450)},
       834},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SongBuilder song;
    song.streams({{song_track_slot(0, 0), stream(c.track)},
                  {FIRST_PATTERN_SLOT, stream({bar(1, METER_4_4), note(BEAT, 60, 100, 10)})}});
    EXPECT_EQ(track_ends(song_midi(song, 0)), (std::vector<std::uint32_t>{c.end, c.end}));
  }
}

TEST(MidiExport, ACalledPatternLongerThanASongPlaysIsCounted) {
  Bytes pattern = support::events({bar(1, METER_4_4)});
  for (std::size_t i = 0; i < PatternBank::MAX_PATTERN_EVENTS; ++i) {
    const EventBytes e = note(0, 40, 100, 1);
    pattern.insert(pattern.end(), e.begin(), e.end());
  }
  SongBuilder song;
  song.streams({{song_track_slot(0, 0),
                 stream({bar(1, METER_4_4, PATTERN, 0), bar(2, METER_4_4, PATTERN, 0)})},
                {FIRST_PATTERN_SLOT, pattern}});
  MidiCounts counts;
  song_midi(song, 0, &counts);
  EXPECT_EQ(counts, (MidiCounts{.patterns_cut = 1}));
}

TEST(MidiExport, ATrackLongerThanTheSinksBufferIsTheSameInAFile) {
  // A track chunk of about 160 KB, which is kept in memory until its length
  // is known; and one of about 4.9 MB, beyond the 4 MiB kept, which is
  // written again once counted: a bar of 1200 notes called from 512 bars. Each is
  // the same in a file as in memory, and its chunk's length leads to the
  // next chunk.
  Bytes notes = support::events({bar(1, METER_4_4)});
  for (int i = 0; i < 20000; ++i) {
    const EventBytes e = note(i % 384, 36 + i % 60, 100, 1 + i % 200);
    notes.insert(notes.end(), e.begin(), e.end());
  }
  Bytes calls;
  Bytes pattern = support::events({bar(1, METER_4_4)});
  for (int b = 1; b <= 512; ++b) {
    const EventBytes e = bar(b, METER_4_4, PATTERN, 0);
    calls.insert(calls.end(), e.begin(), e.end());
  }
  for (int i = 0; i < 1200; ++i) {
    const EventBytes e = note(i * 384 / 1200, 36 + i % 60, 100, 1 + i % 100);
    pattern.insert(pattern.end(), e.begin(), e.end());
  }
  struct Case {
    const char* what;
    std::map<StreamSlot, Bytes> streams;
    std::size_t least_size;
    std::vector<std::uint32_t> ends;
  };
  const Case cases[] = {
      {"kept",
       {{song_track_slot(0, 0), notes}, {song_track_slot(0, 1), stream({note(0, 1, 2, 3)})}},
       150000,
       {583, 583, 384}},
      {"counted",
       {{song_track_slot(0, 0), calls},
        {song_track_slot(0, 1), stream({note(0, 1, 2, 3)})},
        {FIRST_PATTERN_SLOT, pattern}},
       std::size_t{4} << 20,
       {512 * 384, 512 * 384, 384}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SongBuilder song;
    song.streams(c.streams);
    const Bytes in_memory = song_midi(song, 0);
    ASSERT_GT(in_memory.size(), c.least_size);
    EXPECT_EQ(track_ends(in_memory), c.ends);

    Exported exported(song);
    PatternBank bank(exported.image);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
      OutputSink out(::fileno(file));
      write_song_midi(exported.image, bank, 0, out);
      ASSERT_TRUE(out.flush());
    }
    Bytes in_file(in_memory.size() + 1);
    std::rewind(file);
    in_file.resize(std::fread(in_file.data(), 1, in_file.size(), file));
    std::fclose(file);
    EXPECT_TRUE(in_file == in_memory);
  }
}

}  // namespace
}  // namespace sngdump
