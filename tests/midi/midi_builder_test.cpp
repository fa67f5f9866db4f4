// The test MIDI file builder writes the bytes its callers ask for.
#include "midi_builder.h"

#include <gtest/gtest.h>

namespace sngdump::support {
namespace {

TEST(MidiBuilder, TracksWithAndWithoutRunningStatus) {
  MidiTrackBuilder plain;
  // Times are absolute ticks and the builder writes the differences: the end at 200 follows an
  // event at 0, and 200 = 1 * 128 + 72 is stored as 0x81 0x48.
  plain.note_on(0, 0, 60, 100).note_on(0, 0, 64, 100).end(200);
  EXPECT_EQ(plain.bytes(), (MidiFileBytes{0x00, 0x90, 60, 100, 0x00, 0x90, 64, 100,  //
                                          0x81, 0x48, 0xFF, 0x2F, 0x00}));

  // Running status goes on over a meta event; a note-on of velocity 0 stays one.
  MidiTrackBuilder running(true);
  // The note-off has another status byte, 0x81, so it is written out even with running status on.
  // Its release velocity of 64 is the builder's own.
  running.note_on(0, 1, 60, 100).name(0, "A").note_on(96, 1, 60, 0).note_off(96, 1, 62);
  EXPECT_EQ(running.bytes(), (MidiFileBytes{0x00, 0x91, 60, 100, 0x00, 0xFF, 0x03, 0x01, 'A',  //
                                            0x60, 60, 0, 0x00, 0x81, 62, 64}));
}

TEST(MidiBuilder, HeaderChunksAndWrapper) {
  const MidiFileBytes foreign = {1, 2, 3};
  // A header length of 8 adds two zero bytes after the division. The track count stays 1, since
  // the foreign chunk is not counted.
  const MidiFileBytes file = MidiFileBuilder(0, 480)
                                 .header_length(8)
                                 .chunk("XFIH", foreign)
                                 .track(MidiTrackBuilder().end(0))
                                 .bytes();
  EXPECT_EQ(file,
            (MidiFileBytes{'M', 'T', 'h', 'd', 0,   0,   0, 8, 0,    0,    0,    1,   0x01, 0xE0,
                           0,   0,   'X', 'F', 'I', 'H', 0, 0, 0,    3,    1,    2,   3,  //
                           'M', 'T', 'r', 'k', 0,   0,   0, 4, 0x00, 0xFF, 0x2F, 0x00}));

  const MidiFileBytes odd = {'M', 'T', 'h'};
  const MidiFileBytes wrapped = rmid(odd, riff_chunk("INFO", foreign));
  // The RIFF size is 4 for the form plus 12 for each chunk, 28 in all. Each chunk states its
  // length as 3, and the zero that pads it to an even size counts only in the RIFF size.
  EXPECT_EQ(wrapped, (MidiFileBytes{'R', 'I', 'F', 'F', 28, 0, 0, 0, 'R', 'M', 'I', 'D',  //
                                    'I', 'N', 'F', 'O', 3,  0, 0, 0, 1,   2,   3,   0,    //
                                    'd', 'a', 't', 'a', 3,  0, 0, 0, 'M', 'T', 'h', 0}));
}

}  // namespace
}  // namespace sngdump::support
