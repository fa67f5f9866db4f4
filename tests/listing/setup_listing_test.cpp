// The four setup lines of a used track, on their own and inside a song's
// summary block.
#include <sngdump/listing/setup_listing.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "song_builder.h"
#include <sngdump/listing/song_listing.h>
#include <sngdump/songfile/song_directory.h>

namespace sngdump {
namespace {

using support::SetupFields;
using support::SongBuilder;

// The setup lines of track slot j of song 0 in a file that stores the given setup there.
std::string setup_lines(int j, const SetupFields& fields) {
  const auto file = SongBuilder().setup(0, j, fields).open();
  SongFileHeader header;
  SongDirectory directory;
  // Both calls work on the same open file, which carries a read position, so keep the header probe
  // ahead of the directory read.
  EXPECT_EQ(probe_header(file.get(), header), SongFileFault::none);
  EXPECT_EQ(read_song_directory(*file, directory), SongFileFault::none);
  std::string text;
  {
    // The braces end the sink before text is returned, so the result does not depend on when the
    // sink hands over what it was given.
    OutputSink out(text);
    // Calling list_track_setup directly gives the lines whether or not the song's table marks the
    // slot as used; the listing of a whole song prints them for used slots only.
    list_track_setup(out, j, directory.songs[0].setup(j));
  }
  return text;
}

TEST(ListTrackSetup, BlankSetupOfTheFirstSlot) {
  // Channel appears twice on purpose: the first line shows the stored byte plus 1, the last line
  // the byte as stored, here 2 and 1. A key is named with 60 as C4, so the blank range 0 to 127
  // reads C-1-G9.
  EXPECT_EQ(setup_lines(0, SetupFields{}),
            "TRACK 1\n"
            "Program:A12  Volume:127 Pan:CNT CD SendLevel:C=2  D=2 Channel:2\n"
            "ctrlfilter:143 Transpose:0 Detune:0\n"
            "Channel:1 Velocity:1-127 Keys:C-1-G9\n");
}

// Every field differs from the blank setup, so a field taken from the wrong
// byte, printed with the wrong sign or swapped with its partner shows.
TEST(ListTrackSetup, EachFieldShowsInItsPlace) {
  struct Case {
    const char* what;
    int j;
    SetupFields fields;
    const char* expected;
  };
  // Pan counts from a centre of 15, so 0 is L15 and 30 is R15, while 31 and 255 have names of
  // their own. Each half of send_levels is added to the character '0', high half for C: 0xAF
  // prints ':' for 10 and '?' for 15. Transpose and detune are signed, so 0xF4 is -12; the other
  // numbers are unsigned, and channel 255 prints 256 without wrapping. Key 255 is 21 * 12 + 3,
  // hence D#20. Fields left out of a row keep their blank values.
  const std::vector<Case> cases = {
      {"bank B, pan left, send digits past 9, negative transpose and detune",
       15,
       {.program = 70,
        .volume = 200,
        .transpose = 0xF4,
        .detune = 0x80,
        .pan = 0,
        .send_levels = 0xAF,
        .top_key = 96,
        .bottom_key = 36,
        .top_velocity = 120,
        .bottom_velocity = 10,
        .ctrlfilter = 0x8F,
        .channel = 15},
       "TRACK 16\n"
       "Program:B17  Volume:200 Pan:L15 CD SendLevel:C=:  D=? Channel:16\n"
       "ctrlfilter:143 Transpose:-12 Detune:-128\n"
       "Channel:15 Velocity:10-120 Keys:C2-C7\n"},
      {"drum kit with the bank bit clear, pan right, high bytes unsigned",
       4,
       {.program = 64,
        .volume = 0,
        .transpose = 0x7F,
        .detune = 0xFF,
        .pan = 30,
        .send_levels = 0x5A,
        .top_key = 255,
        .bottom_key = 127,
        .top_velocity = 255,
        .bottom_velocity = 128,
        .ctrlfilter = 0x0F,
        .channel = 255},
       "TRACK 5\n"
       "Program:Dr7  Volume:0 Pan:R15 CD SendLevel:C=5  D=: Channel:256\n"
       "ctrlfilter:15 Transpose:127 Detune:-1\n"
       "Channel:255 Velocity:128-255 Keys:G9-D#20\n"},
      {"drum kit with the bank bit set, pan program, reversed ranges as stored",
       7,
       {.program = 128,
        .pan = 31,
        .send_levels = 0x09,
        .top_key = 60,
        .bottom_key = 73,
        .top_velocity = 20,
        .bottom_velocity = 100,
        .ctrlfilter = 0x80,
        .channel = 0},
       "TRACK 8\n"
       "Program:Dr1  Volume:127 Pan:PRG CD SendLevel:C=0  D=9 Channel:1\n"
       "ctrlfilter:128 Transpose:0 Detune:0\n"
       "Channel:0 Velocity:100-20 Keys:C#5-C4\n"},
      {"bank C, pan off",
       1,
       {.program = 143, .pan = 255, .send_levels = 0xF0, .ctrlfilter = 0xFF},
       "TRACK 2\n"
       "Program:C22  Volume:127 Pan:OFF CD SendLevel:C=?  D=0 Channel:2\n"
       "ctrlfilter:255 Transpose:0 Detune:0\n"
       "Channel:1 Velocity:1-127 Keys:C-1-G9\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole block is compared as one string, so a change to any label, space or line order in
    // the setup lines has to be made in every expected text here.
    EXPECT_EQ(setup_lines(c.j, c.fields), c.expected);
  }
}

// Song 2 uses track slots 3 and 9, and slot 16; every other song is empty.
// The streams hold no bytes, so each lists only its heading.
TEST(ListTrackSetup, OnlyTheUsedTracksOfASongGetSetupLines) {
  // Song 2 owns entries 34 to 50, and a slot is used where its entry differs from the next. The
  // steps after entries 37, 43 and 50 therefore mark slots 3, 9 and 16, and each step of 1 moves
  // the next stream 16 bytes on, from 0E86 to 0E96 and 0EA6. Slot 3 keeps its blank setup, whose
  // program and channel depend on the slot, so a setup taken from the wrong track shows.
  const auto file = SongBuilder()
                        .entries(0, 37, 0x0100)
                        .entries(38, 43, 0x0101)
                        .entries(44, 50, 0x0102)
                        .entries(51, 270, 0x0103)
                        .name(2, "Verse")
                        .setup(2, 9,
                               {.program = 130,
                                .volume = 90,
                                .transpose = 0x03,
                                .detune = 0xFE,
                                .pan = 20,
                                .send_levels = 0x47,
                                .top_key = 84,
                                .bottom_key = 48,
                                .top_velocity = 110,
                                .bottom_velocity = 30,
                                .ctrlfilter = 0x80,
                                .channel = 9})
                        .open();
  std::string text;
  {
    OutputSink out(text);
    EXPECT_EQ(list_song_file(*file, "two.sng", out), SongFileFault::none);
  }

  const std::size_t summaries = text.find("song 0 '");
  // Fatal because substr would throw when given npos; the whole listing is printed to show what
  // came instead.
  ASSERT_NE(summaries, std::string::npos) << text;
  // Comparing everything to the end also proves what is absent: no setup lines for an empty song,
  // and none for slot 16, which has a stream heading but no setup. A used song's line keeps the
  // space where "(empty)" would stand.
  EXPECT_EQ(text.substr(summaries),
            "song 0 'New Song  ' at 3702 (empty)\n"
            "song 1 'New Song  ' at 3702 (empty)\n"
            "song 2 'Verse' at 3702 \n"
            "TRACK 4\n"
            "Program:A15  Volume:127 Pan:CNT CD SendLevel:C=2  D=2 Channel:5\n"
            "ctrlfilter:143 Transpose:0 Detune:0\n"
            "Channel:4 Velocity:1-127 Keys:C-1-G9\n"
            "TRACK 10\n"
            "Program:Dr3  Volume:90 Pan:R05 CD SendLevel:C=4  D=7 Channel:10\n"
            "ctrlfilter:128 Transpose:3 Detune:-2\n"
            "Channel:9 Velocity:30-110 Keys:C3-C6\n"
            "song 3 'New Song  ' at 3702 (empty)\n"
            "song 4 'New Song  ' at 3702 (empty)\n"
            "song 5 'New Song  ' at 3702 (empty)\n"
            "song 6 'New Song  ' at 3702 (empty)\n"
            "song 7 'New Song  ' at 3702 (empty)\n"
            "song 8 'New Song  ' at 3702 (empty)\n"
            "song 9 'New Song  ' at 3702 (empty)\n"
            "Song 2 track 4 at 0E86\n"
            "Song 2 track 10 at 0E96\n"
            "Song 2 track 17 at 0EA6\n");
}

}  // namespace
}  // namespace sngdump
