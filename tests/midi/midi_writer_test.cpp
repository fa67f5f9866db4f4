// The pieces of a Standard MIDI File, byte for byte at their boundaries.
#include <sngdump/midi/midi_writer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace sngdump {
namespace {

TEST(MidiWriter, VariableLengthQuantitiesAtTheirBoundaries) {
  struct Case {
    std::uint32_t value;
    MidiBytes bytes;
  };
  // 442,880 ticks: 512 bars of 9/4 with a note of 511 ticks from position
  // 511 in the last bar reaches 442,368 + 1,022, the latest time a song has.
  const std::vector<Case> cases = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x81, 0x00}},
      {16383, {0xFF, 0x7F}},
      {16384, {0x81, 0x80, 0x00}},
      {443390, {0x9B, 0x87, 0x7E}},
      {2097151, {0xFF, 0xFF, 0x7F}},
      {2097152, {0x81, 0x80, 0x80, 0x00}},
      {VLQ_MAX, {0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    MidiBytes out;
    write_vlq(out, c.value);
    EXPECT_EQ(out, c.bytes);
  }
}

TEST(MidiWriter, ChunksCountTheBytesAfterTheirHead) {
  MidiBytes out;
  write_header_chunk(out, SMF_FORMAT_MULTI_TRACK, 3, 96);
  EXPECT_EQ(out, (MidiBytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 3, 0, 96}));

  for (const std::size_t size : {std::size_t{0}, std::size_t{4}, std::size_t{0x12345}}) {
    SCOPED_TRACE(size);
    const MidiBytes data(size, 0xAB);
    MidiBytes chunk;
    write_track_chunk(chunk, data);
    const MidiBytes head = {'M',
                            'T',
                            'r',
                            'k',
                            static_cast<std::uint8_t>(size >> 24),
                            static_cast<std::uint8_t>(size >> 16),
                            static_cast<std::uint8_t>(size >> 8),
                            static_cast<std::uint8_t>(size)};
    ASSERT_EQ(chunk.size(), 8 + size);
    EXPECT_EQ(MidiBytes(chunk.begin(), chunk.begin() + 8), head);
    EXPECT_EQ(MidiBytes(chunk.begin() + 8, chunk.end()), data);
  }
}

TEST(MidiWriter, TrackEventsCarryDeltaTimes) {
  TrackEventWriter track;
  track.meta_text(0, META_TRACK_NAME, "A");
  track.time_signature(0, 6, 8);
  track.set_tempo(0, 500000);
  track.channel_message(127, MIDI_NOTE_ON | 9, 36, 100);
  track.channel_message(255, MIDI_PROGRAM_CHANGE | 9, 0x85);  // data bytes keep 7 bits
  track.channel_message(16638, MIDI_NOTE_OFF | 9, 36, 64);
  track.end_of_track(16638);
  EXPECT_EQ(track.data(), (MidiBytes{0x00, 0xFF, 0x03, 0x01, 'A',                  //
                                     0x00, 0xFF, 0x58, 0x04, 6,    3,    24,   8,  //
                                     0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,     //
                                     0x7F, 0x99, 36,   100,                        //
                                     0x81, 0x00, 0xC9, 0x05,                       //
                                     0xFF, 0x7F, 0x89, 36,   64,                   //
                                     0x00, 0xFF, 0x2F, 0x00}));
  EXPECT_EQ(track.last_tick(), 16638u);
}

}  // namespace
}  // namespace sngdump
